/*
 * Loads the master documents of one directory as JSON and gathers everything wrong with them as
 * lines of text, going on after each problem instead of stopping at the first. Load fills a
 * MasterSet, which two independent passes then read: CheckForms compares each document with the
 * tables of fields below, and CheckReferences checks ids, ranges and rules that span documents.
 * The second pass reads through helpers that put a default in place of a missing or wrongly typed
 * value, so it also runs on malformed documents. Separately, ScanWordKeys collects the word keys
 * used in sources and layouts, and WordText looks a word up.
 */
#include "SampleContentChecks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

namespace Tallowmere::Testing::MasterChecks {

using nlohmann::json;

// Load opens files with exactly these names, without an extension, and reports problems in this
// order. A document added here also needs an entry in kForms, since CheckForms walks that table
// and not this list.
const std::vector<std::string> kDocumentNames = {"Version", "Common",    "News",      "Cards",  "CardWord",
                                                 "Attacks", "Timelines", "SourcePos", "Debuff", "Character",
                                                 "Object",  "Help_ja",   "Help_en",   "Word"};

namespace {

// These stand in for an absent document or list. They live at namespace scope because MasterSet
// and List return references to them, which must stay valid after the call.
const json kNull;
const json kEmptyList = json::array();

// ---------------------------------------------------------------- forms

enum class Kind { Int, Number, Bool, Text, List, Record };

// Declared ahead because the two types refer to each other: a Record holds its Fields by value,
// and a Field points to the Record that its value or list elements must follow.
struct Record;
// One expected key. For a list, `element` is the kind of its items and `record` the form of items
// that are records, as in {"Frames", List, Record, &kFrame}. The order of members matters to the
// tables: an optional text has to spell out the two members it does not use to reach `required`.
struct Field {
    const char* name;
    Kind kind;
    Kind element = Kind::Int;       // for lists
    const Record* record = nullptr; // for records and lists of records
    bool required = true;
};
// The name only goes into messages, so two records may share one. A key that is not among the
// fields is reported as unknown, so a new key in a document has to be added here too.
struct Record {
    const char* name;
    std::vector<Field> fields;
};

// Records that others point to stand before them, because the tables take their addresses by name.
const Record kRow{"wrapper_pos", {{"x", Kind::List, Kind::Bool}}};
const Record kFrame{"st_Frame",
                    {{"PositionsJson", Kind::List, Kind::Record, &kRow},
                     {"Speed", Kind::Number},
                     // the grid is built from PositionsJson; a document may carry it, it is not read
                     {"Positions", Kind::List, Kind::List, nullptr, false}}};
// Serves both Timelines and SourcePos. The table settles only keys and types; that the rows of a
// grid are equally long and that FieldFilter lies in 0..2 is checked in CheckGrids.
const Record kTimeline{"st_Timeline",
                       {{"Name", Kind::Text},
                        {"AnchorX", Kind::Int},
                        {"AnchorY", Kind::Int},
                        {"Frames", Kind::List, Kind::Record, &kFrame},
                        {"Absolute", Kind::Bool},
                        {"Random", Kind::Bool},
                        {"FieldFilter", Kind::Int},
                        {"LeftmostEnemyField", Kind::Bool}}};
// Only types are checked here. The special values, such as -1 for ObjectId, 0 for DebuffId and
// "none" for Timeline, have their rules in CheckReferences.
const Record kAttack{"AttackDetail",
                     {{"AttackId", Kind::Int},
                      {"TurnLimit", Kind::Int},
                      {"Timeline", Kind::Text},
                      {"SourcePos", Kind::Text},
                      {"Freeze", Kind::Number},
                      {"Damage", Kind::Int},
                      {"FreezeDamage", Kind::Int},
                      {"AddDamageByAreaCount", Kind::Int},
                      {"Type", Kind::Int},
                      {"Cutin", Kind::Bool},
                      {"Penetration", Kind::Bool},
                      {"Ground", Kind::Bool},
                      {"AnimationName", Kind::Text},
                      {"Effect", Kind::Text},
                      {"EffectAnimation", Kind::Text},
                      {"DebuffId", Kind::Int},
                      {"DebuffPercent", Kind::Number},
                      {"ObjectId", Kind::Int},
                      {"Break", Kind::Bool},
                      {"Blow", Kind::Bool},
                      {"AddCard", Kind::Int},
                      {"NeedEnemyAreaX", Kind::Int}}};
const Record kDebuff{"DebuffDetail",
                     {{"DebuffId", Kind::Int},
                      {"Myself", Kind::Bool},
                      {"Type", Kind::Int},
                      {"Time", Kind::Number},
                      {"RecoverCard", Kind::Bool},
                      {"RecoverPercent", Kind::Number},
                      {"RecoverDamage", Kind::Int},
                      {"DamageInterval", Kind::Number},
                      {"Damage", Kind::Int},
                      {"DebuffAttackPercent", Kind::Number},
                      {"DebuffCardAttackPoint", Kind::Int},
                      {"CancelPercent", Kind::Number}}};
const Record kObject{"ObjectDetail",
                     {{"ObjectId", Kind::Int},
                      {"ObjectName", Kind::Text},
                      {"HP", Kind::Int},
                      {"HitAttack", Kind::Bool},
                      {"HitEnemyAttack", Kind::Bool},
                      {"Ride", Kind::Bool},
                      {"RideBreak", Kind::Bool},
                      {"DamageRefrection", Kind::Bool},
                      {"LifeTime", Kind::Int},
                      {"AttackId", Kind::Int},
                      {"Resource", Kind::Text}}};
// One row of a character's Params. CheckReferences further requires Lv to count up from 1 and Exp
// to start at 0 and rise with each row.
const Record kLevel{"st_LevelData",
                    {{"Lv", Kind::Int},
                     {"Exp", Kind::Int},
                     {"Hp", Kind::Int},
                     {"Atc", Kind::Int},
                     {"AtcCharge", Kind::Int},
                     {"AtcSpd", Kind::Number},
                     {"AtcBlaze", Kind::Number}}};
const Record kCharacter{"CharacterDetail",
                        {{"CharaId", Kind::Int},
                         {"CharaName", Kind::Text},
                         {"Attribute", Kind::Int},
                         {"ResourceId", Kind::Int},
                         {"Description", Kind::Text},
                         {"Params", Kind::List, Kind::Record, &kLevel}}};
const Record kCommon{"COMMON_PARAMS",
                     {{"MoveSpeed", Kind::Number},
                      {"MoveInterval", Kind::Number},
                      {"AttackMoveFreezeTime", Kind::Number},
                      {"TurnTime", Kind::Number},
                      {"MaxTurnCount", Kind::Int},
                      {"FieldResetTime_Crack", Kind::Number},
                      {"FieldResetTime_Break", Kind::Number},
                      {"FieldResetTime_Steal", Kind::Number},
                      {"CardSelectTime", Kind::Number},
                      {"ChargeTime", Kind::Number},
                      {"NormalAttackId", Kind::Int},
                      {"ChargeAttackId", Kind::Int},
                      {"MaxObjectCount", Kind::Int},
                      {"DebuffBlinkTime", Kind::Int},
                      {"WarningFPS", Kind::Number},
                      {"WarningSec", Kind::Number},
                      {"Recommends", Kind::List, Kind::Int},
                      {"GachaGold", Kind::List, Kind::Int},
                      {"ScrollSpdMac", Kind::Number},
                      {"ScrollSpdWin", Kind::Number},
                      {"ScrollSpdOther", Kind::Number},
                      {"MaintenanceStr", Kind::Text},
                      {"ProjectUpdated", Kind::Bool},
                      {"CardTotalCost", Kind::Int},
                      {"DeckCardMax", Kind::Int},
                      {"DeckLegendMax", Kind::Int},
                      {"DeckRareMaxBronze", Kind::Int},
                      {"DeckRareMaxSilver", Kind::Int},
                      {"DeckRareMaxGold", Kind::Int},
                      {"DeckRareMaxPlatinum", Kind::Int},
                      {"DeckRareMaxLegend", Kind::Int},
                      {"WaitingTime", Kind::Number},
                      {"WaitingRetryTimeMin", Kind::Number},
                      {"WaitingRetryTimeMax", Kind::Number},
                      {"HomeBannerEnabled", Kind::Bool},
                      {"HomeBannerUrl", Kind::Text},
                      {"HomeBannerImgUrl", Kind::Text},
                      {"DiscordUrl", Kind::Text},
                      {"TermsUrl", Kind::Text},
                      {"PolicyUrl", Kind::Text},
                      {"CompanyUrl", Kind::Text},
                      {"AboutRankBattleUrl", Kind::Text},
                      {"LawUrl", Kind::Text},
                      {"AuctionRuleUrl", Kind::Text},
                      {"AuctionUpdate", Kind::Number},
                      {"NoteText", Kind::Text},
                      {"Version_Web", Kind::Text},
                      {"Version_iOS", Kind::Text},
                      {"Version_Android", Kind::Text},
                      {"Store_iOS", Kind::Text},
                      {"Store_Android", Kind::Text}}};
const Record kVersion{"VERSION_PARAMS", {{"UpdateDate", Kind::Int}}};
const Record kCard{"CardDto",
                   {{"CardId", Kind::Int},
                    {"AttackId", Kind::Int},
                    {"Cost", Kind::Int},
                    {"CardType", Kind::Int},
                    {"Thumb", Kind::Text},
                    {"ThumbLarge", Kind::Text},
                    {"Rarity", Kind::Int},
                    {"Attribute", Kind::Int},
                    {"Limited", Kind::Bool},
                    // carried by some catalogues; the client takes names and descriptions from "CardWord"
                    {"Name", Kind::Text, Kind::Int, nullptr, false},
                    {"Description", Kind::Text, Kind::Int, nullptr, false}}};
// Shares its message name with kWordText, but the text sits under Name here and under Text there,
// which is why CheckLanguages is told the key to look at.
const Record kCardText{"SingleWord",
                       {{"Lang", Kind::Text}, {"Name", Kind::Text}, {"Description", Kind::Text}}};
const Record kCardWord{"CardWordDto", {{"Id", Kind::Int}, {"Data", Kind::List, Kind::Record, &kCardText}}};
const Record kWordText{"SingleWord", {{"Lang", Kind::Text}, {"Text", Kind::Text}}};
const Record kWord{"Word", {{"Name", Kind::Text}, {"Data", Kind::List, Kind::Record, &kWordText}}};
const Record kNews{"NewsDetail",
                   {{"NewsId", Kind::Int},
                    {"Priority", Kind::Int},
                    {"Date", Kind::Text},
                    {"Lang", Kind::Text},
                    {"Title", Kind::Text},
                    {"Url", Kind::Text}}};
const Record kHelp{"HelpDetail",
                   {{"Id", Kind::Int},
                    {"CategoryName", Kind::Text},
                    {"CategoryOrder", Kind::Int},
                    {"Summary", Kind::Text},
                    {"Description", Kind::Text},
                    {"Order", Kind::Int},
                    {"Images", Kind::Text}}};

// Object is a document that is itself one record, List a bare array of records, and Named an
// object whose single member holds the array, such as {"Characters": [...]}.
enum class Shape { Object, List, Named };
// `key` must be set for a Named document, because CheckForms uses it there without testing for
// null. The other shapes leave it null.
struct DocumentForm {
    const char* name;
    Shape shape;
    const Record* record;
    const char* key = nullptr; // of a named list
};
// The names have to match kDocumentNames letter for letter: a name that was not loaded looks up as
// null, and CheckForms passes over it. SourcePos keeps its records under the key "Timelines", just
// like Timelines itself.
const std::vector<DocumentForm> kForms = {
    {"Version", Shape::Object, &kVersion},
    {"Common", Shape::Object, &kCommon},
    {"News", Shape::List, &kNews},
    {"Cards", Shape::List, &kCard},
    {"CardWord", Shape::List, &kCardWord},
    {"Attacks", Shape::List, &kAttack},
    {"Timelines", Shape::Named, &kTimeline, "Timelines"},
    {"SourcePos", Shape::Named, &kTimeline, "Timelines"},
    {"Debuff", Shape::List, &kDebuff},
    {"Character", Shape::Named, &kCharacter, "Characters"},
    {"Object", Shape::List, &kObject},
    {"Help_ja", Shape::List, &kHelp},
    {"Help_en", Shape::List, &kHelp},
    {"Word", Shape::List, &kWord},
};

// Declared ahead because CheckRecord and CheckValue call each other. The recursion ends since no
// record in the tables leads back to itself.
void CheckRecord(const json& v, const Record& r, const std::string& path, Problems& out);

// Adds one line to `out` for each mismatch and returns nothing, so a single run shows them all.
// The path grows on the way down: a number in a grid row comes out as
// "Timelines.Timelines[0].Frames[1].PositionsJson[2].x[3]: expected true or false".
void CheckValue(const json& v, Kind kind, Kind element, const Record* record, const std::string& path,
                Problems& out) {
    switch (kind) {
    // A number written as 5.0 is a floating-point value to nlohmann and fails the first test. The
    // range is compared in 64 bits, before any narrowing: 3000000000 is an integer but lies above
    // 2147483647, so it gets the second message.
    case Kind::Int:
        if (!v.is_number_integer())
            out.push_back(path + ": expected an integer");
        else if (v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                 v.get<int64_t>() > std::numeric_limits<int32_t>::max())
            out.push_back(path + ": does not fit in 32 bits");
        return;
    // is_number also holds for integers, so 1 passes here as well as 1.5.
    case Kind::Number:
        if (!v.is_number()) out.push_back(path + ": expected a number");
        return;
    case Kind::Bool:
        if (!v.is_boolean()) out.push_back(path + ": expected true or false");
        return;
    case Kind::Text:
        if (!v.is_string()) out.push_back(path + ": expected a text");
        return;
    case Kind::List:
        if (!v.is_array()) {
            out.push_back(path + ": expected a list");
            return;
        }
        // `record` is handed on to the items, where it matters if they are records. An empty list
        // passes; where a list must not be empty, CheckReferences says so.
        for (size_t i = 0; i < v.size(); ++i)
            CheckValue(v[i], element, Kind::Int, record, path + "[" + std::to_string(i) + "]", out);
        return;
    // The pointer is followed without a test, so a table entry that uses Kind::Record, as its kind
    // or its element, must name a record.
    case Kind::Record:
        CheckRecord(v, *record, path, out);
        return;
    }
}

// Works in two directions: first from the form to the object, for missing keys and wrong values,
// then from the object back to the form, for keys the form does not know.
void CheckRecord(const json& v, const Record& r, const std::string& path, Problems& out) {
    if (!v.is_object()) {
        out.push_back(path + ": expected a " + r.name + " object");
        return;
    }
    // An optional field may be absent, but when it is present its value is checked like any other.
    for (const Field& f : r.fields) {
        auto it = v.find(f.name);
        if (it == v.end()) {
            if (f.required) out.push_back(path + ": missing " + f.name);
            continue;
        }
        CheckValue(*it, f.kind, f.element, f.record, path + "." + f.name, out);
    }
    // a misspelt key would be skipped by the reader and leave a zero value behind
    for (auto it = v.begin(); it != v.end(); ++it) {
        // Optional fields count as known too, so a card that carries Name is accepted.
        bool known =
            std::any_of(r.fields.begin(), r.fields.end(), [&](const Field& f) { return it.key() == f.name; });
        if (!known) out.push_back(path + ": unknown key " + it.key() + " in a " + r.name);
    }
}

// ---------------------------------------------------------------- references

// A list member of a record, by reference (json::value would copy it), or an empty list.
const json& List(const json& record, const char* key) {
    // find on a value that is not an object gives end(), so a malformed record simply reads as
    // having an empty list. The reference returned points into `record` and lives no longer than
    // it does.
    auto it = record.find(key);
    return it != record.end() && it->is_array() ? *it : kEmptyList;
}

// At("Cards", 3) gives "Cards[3]", counted from 0 like the paths of CheckForms.
std::string At(const std::string& doc, size_t index) {
    return doc + "[" + std::to_string(index) + "]";
}

// A missing or wrongly typed value reads as `otherwise`. Callers pick a default that suits their
// rule: ObjectId falls back to -1, meaning no object, so that a missing key, already reported by
// the forms, does not raise a second complaint about object 0.
int Int(const json& record, const char* key, int otherwise = 0) {
    auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : otherwise;
}
// Missing and empty texts look the same to the caller; telling them apart is left to CheckForms.
std::string Text(const json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Integers are converted, so 5 reads as 5.0.
double Number(const json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Keys of a document's records; a key that occurs twice is a problem (the first record would hide the other).
std::map<std::string, const json*> Index(const MasterSet& set, const std::string& doc, const char* key,
                                         Problems& out) {
    // Ids are held as text so that one kind of map serves numbers and names: a string is used as
    // it is, while the number 12 becomes "12" through dump. The pointers lead into `set`, which
    // has to outlive the index and stay unchanged.
    std::map<std::string, const json*> index;
    const json& records = set.Records(doc);
    for (size_t i = 0; i < records.size(); ++i) {
        const json& r = records[i];
        auto it = r.find(key);
        if (it == r.end()) continue; // reported by the forms
        std::string k = it->is_string() ? it->get<std::string>() : it->dump();
        // emplace leaves an existing entry alone, so the first record stays in the index and each
        // later one with the same key is reported under its own position.
        if (!index.emplace(k, &r).second) out.push_back(At(doc, i) + ": " + key + " " + k + " occurs twice");
    }
    return index;
}

// Checks one pattern: at least one frame, and in each frame a rectangular grid with at least one
// row and one column.
void CheckGrids(const json& timeline, const std::string& where, Problems& out) {
    const json& frames = List(timeline, "Frames");
    if (frames.empty()) out.push_back(where + ": no frames");
    for (size_t f = 0; f < frames.size(); ++f) {
        const json& rows = List(frames[f], "PositionsJson");
        std::string at = where + ".Frames[" + std::to_string(f) + "]";
        if (rows.empty()) out.push_back(at + ": a grid without rows");
        // The first row sets the width for the frame. With rows of 3, 3 and 2 cells, only
        // PositionsJson[2] is reported. Without rows the width stays 0, and the test below it
        // skips that case so that an empty grid is reported once.
        size_t width = rows.empty() ? 0 : List(rows[0], "x").size();
        if (!rows.empty() && width == 0) out.push_back(at + ": a grid without columns");
        for (size_t r = 1; r < rows.size(); ++r)
            if (List(rows[r], "x").size() != width)
                out.push_back(at + ".PositionsJson[" + std::to_string(r) +
                              "]: row length differs from the first");
        // A Speed of 0 is allowed.
        if (Number(frames[f], "Speed") < 0) out.push_back(at + ": negative Speed");
    }
    int filter = Int(timeline, "FieldFilter");
    if (filter < 0 || filter > 2)
        out.push_back(where + ": FieldFilter " + std::to_string(filter) + " is no filter");
}

// For sets with gaps, such as 1 to 5 and 9, where comparing with a lowest and highest value would
// not do.
bool OneOf(int v, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// Languages of a list of SingleWord records: every language once, "ja" and "en" present.
void CheckLanguages(const json& data, const std::string& where, const char* textKey, Problems& out) {
    // Counts each language first and judges afterwards. Two "ja" entries and nothing else give
    // both "language ja occurs 2 times" and "no en text". Other languages are accepted as long as
    // they occur once.
    std::map<std::string, int> seen;
    for (const json& w : data) {
        ++seen[Text(w, "Lang")];
        if (Text(w, textKey).empty()) out.push_back(where + ": empty " + textKey + " for " + Text(w, "Lang"));
    }
    for (auto& [lang, n] : seen)
        if (n > 1) out.push_back(where + ": language " + lang + " occurs " + std::to_string(n) + " times");
    for (const char* lang : {"ja", "en"})
        if (!seen.count(lang)) out.push_back(where + ": no " + lang + " text");
}

} // namespace

// Gives a null value for a document that was not loaded, so callers can test is_null or is_object
// instead of looking the name up first. The reference stays good only while the set does.
const json& MasterSet::operator[](const std::string& name) const {
    auto it = docs.find(name);
    return it == docs.end() ? kNull : it->second;
}

// Hides whether a document is a bare array or wraps its array in an object, so the reference
// checks can loop over either. A document that holds no list of records, such as Common, gives the
// empty list.
const json& MasterSet::Records(const std::string& name) const {
    const json& doc = (*this)[name];
    if (doc.is_array()) return doc;
    if (doc.is_object()) {
        // contains has to come first: operator[] on a const json must not be used with a key that
        // is absent.
        for (const char* key : {"Timelines", "Characters"})
            if (doc.contains(key) && doc[key].is_array()) return doc[key];
    }
    return kEmptyList;
}

// `ok` tells whether the file could be opened, which separates a missing file from an empty one,
// as both return an empty text. Binary mode keeps the bytes as they are, without any conversion of
// line ends.
std::string ReadFile(const std::filesystem::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A document that cannot be opened or parsed is left out of `docs` and noted in `problems`; the
// later passes then meet null or an empty list for it.
MasterSet Load(const std::filesystem::path& dir) {
    MasterSet set;
    for (const auto& name : kDocumentNames) {
        bool ok = false;
        std::string text = ReadFile(dir / name, ok);
        if (!ok) {
            set.problems.push_back(name + ": missing in " + dir.string());
            continue;
        }
        // rfind with position 0 tests only the start of the text. The mark is reported, but the
        // document is still parsed and can be checked further.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            set.problems.push_back(name + ": starts with a byte-order mark");
        // nlohmann refuses ill-formed UTF-8 as well as broken JSON
        json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded()) {
            set.problems.push_back(name + ": not UTF-8 JSON");
            continue;
        }
        set.docs.emplace(name, std::move(doc));
    }
    return set;
}

// Judges each document by its own form, without looking at any other. Problems found while loading
// are not repeated in the result; they stay in set.problems.
Problems CheckForms(const MasterSet& set) {
    Problems out;
    for (const DocumentForm& form : kForms) {
        const json& doc = set[form.name];
        if (doc.is_null()) continue; // reported by Load
        switch (form.shape) {
        case Shape::Object:
            CheckRecord(doc, *form.record, form.name, out);
            break;
        case Shape::List:
            if (!doc.is_array()) {
                out.push_back(std::string(form.name) + ": expected a JSON array of records");
                break;
            }
            for (size_t i = 0; i < doc.size(); ++i)
                CheckRecord(doc[i], *form.record, At(form.name, i), out);
            break;
        case Shape::Named:
            // The tests run from left to right, so the member is only looked up once it is known
            // to exist. Further keys beside the list are refused through the size test.
            if (!doc.is_object() || doc.size() != 1 || !doc.contains(form.key) || !doc[form.key].is_array()) {
                out.push_back(std::string(form.name) + ": expected {\"" + form.key + "\": [...]}");
                break;
            }
            // The path names the document and then the key, as in "SourcePos.Timelines[0]", since
            // the two can differ.
            for (size_t i = 0; i < doc[form.key].size(); ++i)
                CheckRecord(doc[form.key][i], *form.record, std::string(form.name) + "." + At(form.key, i),
                            out);
            break;
        }
    }
    return out;
}

// Builds the indexes first, because the rules below look ids up across documents. Types are left
// to CheckForms; a value of the wrong type counts here as the helper's default, so one mistake can
// show up in both lists.
Problems CheckReferences(const MasterSet& set) {
    Problems out;
    auto attacks = Index(set, "Attacks", "AttackId", out);
    auto timelines = Index(set, "Timelines", "Name", out);
    auto sourcePos = Index(set, "SourcePos", "Name", out);
    auto debuffs = Index(set, "Debuff", "DebuffId", out);
    auto objects = Index(set, "Object", "ObjectId", out);
    auto cards = Index(set, "Cards", "CardId", out);
    // These four are indexed only to have duplicate keys reported; nothing below looks a record up
    // in them.
    Index(set, "Character", "CharaId", out);
    Index(set, "Word", "Name", out);
    Index(set, "Help_ja", "Id", out);
    Index(set, "Help_en", "Id", out);
    // Turns the id into the same text that Index made of it: 12 is looked up as "12".
    auto has = [](const auto& index, int id) { return index.count(std::to_string(id)) > 0; };

    // cards and their texts
    const json& cardList = set.Records("Cards");
    for (size_t i = 0; i < cardList.size(); ++i) {
        const json& c = cardList[i];
        // The picture names follow from the id: card 12 needs "card_12" as Thumb and "card_12_l"
        // as ThumbLarge.
        std::string at = At("Cards", i), id = std::to_string(Int(c, "CardId"));
        if (!has(attacks, Int(c, "AttackId")))
            out.push_back(at + ": AttackId " + std::to_string(Int(c, "AttackId")) + " is no attack");
        if (Text(c, "Thumb") != "card_" + id) out.push_back(at + ": Thumb should be card_" + id);
        if (Text(c, "ThumbLarge") != "card_" + id + "_l")
            out.push_back(at + ": ThumbLarge should be card_" + id + "_l");
        if (Int(c, "CardType") < 1 || Int(c, "CardType") > 11) out.push_back(at + ": CardType outside 1..11");
        if (Int(c, "Rarity") < 1 || Int(c, "Rarity") > 5) out.push_back(at + ": Rarity outside 1..5");
        if (!OneOf(Int(c, "Attribute"), {1, 2, 3, 4, 5, 9}))
            out.push_back(at + ": Attribute is no CARD_ATTRIBUTE");
        if (Int(c, "Cost") < 1) out.push_back(at + ": Cost below 1");
    }
    // Counts the CardWord entries per card, including those whose Id is no card. The loop over the
    // cards afterwards finds 0 for a card that has none, because operator[] creates a missing
    // entry with that value.
    std::map<int, int> textsPerCard;
    const json& cardWords = set.Records("CardWord");
    for (size_t i = 0; i < cardWords.size(); ++i) {
        const json& w = cardWords[i];
        int id = Int(w, "Id");
        ++textsPerCard[id];
        if (!has(cards, id)) out.push_back(At("CardWord", i) + ": Id " + std::to_string(id) + " is no card");
        CheckLanguages(List(w, "Data"), At("CardWord", i), "Name", out);
    }
    for (const json& c : cardList) {
        int id = Int(c, "CardId"), n = textsPerCard[id];
        // a card without texts drops out of the catalogue, one with two entries appears twice
        if (n != 1)
            out.push_back("card " + std::to_string(id) + ": " + std::to_string(n) + " CardWord entries");
    }

    // attacks
    const json& attackList = set.Records("Attacks");
    for (size_t i = 0; i < attackList.size(); ++i) {
        const json& a = attackList[i];
        // The position alone is hard to find in a long document, so messages about attacks carry
        // the AttackId as well.
        std::string at = At("Attacks", i) + " (AttackId " + std::to_string(Int(a, "AttackId")) + ")";
        std::string timeline = Text(a, "Timeline");
        int type = Int(a, "Type");
        if (!OneOf(type, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9999})) out.push_back(at + ": Type is no ATTACK_TYPE");
        // "none" stands for an attack without a timeline. SourcePos has no such exception and must
        // name an entry of its document.
        if (timeline != "none" && !timelines.count(timeline))
            out.push_back(at + ": Timeline " + timeline + " is not in Timelines");
        if (!sourcePos.count(Text(a, "SourcePos")))
            out.push_back(at + ": SourcePos " + Text(a, "SourcePos") + " is not in SourcePos");
        // 0 means no status effect, so only ids above 0 are looked up and negative ones are
        // refused outright.
        int debuff = Int(a, "DebuffId");
        double percent = Number(a, "DebuffPercent");
        if (debuff < 0 || (debuff > 0 && !has(debuffs, debuff)))
            out.push_back(at + ": DebuffId " + std::to_string(debuff) + " is no status effect");
        if (percent < 0 || percent > 100) out.push_back(at + ": DebuffPercent outside 0..100");
        // Catches an effect that was set while its chance was left at 0; a missing DebuffPercent
        // reads as 0 too.
        if (debuff > 0 && percent <= 0) out.push_back(at + ": a status effect that can never land");
        // the attack preview treats any id other than -1 as an object, so "none" must be -1
        int object = Int(a, "ObjectId", -1);
        if (object != -1 && !has(objects, object))
            out.push_back(at + ": ObjectId " + std::to_string(object) + " is neither -1 nor an object");
        // Type and ObjectId must agree both ways: type 6 needs an object, and an attack of another
        // type must have -1.
        if (type == 6 && object == -1) out.push_back(at + ": an OBJECT attack without an object");
        if (type != 6 && object != -1) out.push_back(at + ": ObjectId on an attack that places nothing");
        // -1 is the lowest value allowed and also the default, so a missing key is left to the
        // forms.
        if (Int(a, "FreezeDamage", -1) < -1) out.push_back(at + ": FreezeDamage below -1");
        if (!Text(a, "Effect").empty()) {
            // the travel effect flies during frame 1 to the cells of frame 2
            auto t = timelines.find(timeline);
            // Frames count from 0, so reaching frame 2 takes three of them. An unknown timeline,
            // or "none" when no timeline has that name, counts as 0 frames and is reported as
            // well.
            size_t frames = t == timelines.end() ? 0 : List(*t->second, "Frames").size();
            if (frames < 3)
                out.push_back(at + ": travel effect " + Text(a, "Effect") +
                              " needs a hit timeline of 3 frames or more");
        }
    }
    const json& common = set["Common"];
    // Without this test a missing Common would read as zeros and empty texts and be blamed for ids
    // it never gave.
    if (common.is_object()) {
        for (const char* key : {"NormalAttackId", "ChargeAttackId"})
            if (!has(attacks, Int(common, key)))
                out.push_back(std::string("Common.") + key + ": " + std::to_string(Int(common, key)) +
                              " is no attack");
        // Every entry must be the id of a card. The type is tested before get<int>, so a text in
        // the list is reported instead of throwing.
        for (const char* key : {"Recommends", "GachaGold"})
            for (const json& id : List(common, key))
                if (!id.is_number_integer() || !has(cards, id.get<int>()))
                    out.push_back(std::string("Common.") + key + ": " + id.dump() + " is no card");
        // Equal limits are fine; only a minimum above the maximum is reported.
        if (Number(common, "WaitingRetryTimeMin") > Number(common, "WaitingRetryTimeMax"))
            out.push_back("Common: WaitingRetryTimeMin above WaitingRetryTimeMax");
    }

    // patterns
    for (const char* doc : {"Timelines", "SourcePos"}) {
        const json& list = set.Records(doc);
        for (size_t i = 0; i < list.size(); ++i)
            CheckGrids(list[i], At(doc, i) + " " + Text(list[i], "Name"), out);
    }

    // status effects, objects, characters
    const json& debuffList = set.Records("Debuff");
    for (size_t i = 0; i < debuffList.size(); ++i) {
        const json& d = debuffList[i];
        int type = Int(d, "Type");
        if (type < 0 || type > 6) out.push_back(At("Debuff", i) + ": Type is no DEBUFF_TYPE");
        // Both ends are allowed, so 0 and 100 pass.
        for (const char* key : {"RecoverPercent", "DebuffAttackPercent", "CancelPercent"})
            if (Number(d, key) < 0 || Number(d, key) > 100)
                out.push_back(At("Debuff", i) + ": " + key + " outside 0..100");
    }
    const json& objectList = set.Records("Object");
    for (size_t i = 0; i < objectList.size(); ++i) {
        const json& o = objectList[i];
        // -1 means that the object launches no attack, and it is also the default for a missing
        // key.
        int attack = Int(o, "AttackId", -1);
        // 0 would launch the not-found attack when the object breaks
        if (attack != -1 && !has(attacks, attack))
            out.push_back(At("Object", i) + ": AttackId " + std::to_string(attack) +
                          " is neither -1 nor an attack");
        if (Text(o, "Resource").empty())
            out.push_back(At("Object", i) + ": no Resource, the object cannot appear");
        if (Int(o, "HP") < 1) out.push_back(At("Object", i) + ": HP below 1");
    }
    const json& characterList = set.Records("Character");
    for (size_t i = 0; i < characterList.size(); ++i) {
        const json& c = characterList[i];
        std::string at = At("Character", i);
        // the character choice screen shows the characters with the ids 1 to N
        if (Int(c, "CharaId") != static_cast<int>(i) + 1)
            out.push_back(at + ": CharaId should be " + std::to_string(i + 1));
        if (!OneOf(Int(c, "Attribute"), {1, 2, 3, 4, 5, 9}))
            out.push_back(at + ": Attribute is no CARD_ATTRIBUTE");
        const json& levels = List(c, "Params");
        if (levels.empty()) out.push_back(at + ": no level table");
        // Levels follow the same pattern, with index 0 holding Lv 1. Exp must rise strictly, so 0,
        // 10, 10 is reported at Params[2].
        for (size_t l = 0; l < levels.size(); ++l) {
            std::string lat = at + ".Params[" + std::to_string(l) + "]";
            if (Int(levels[l], "Lv") != static_cast<int>(l) + 1)
                out.push_back(lat + ": Lv should be " + std::to_string(l + 1));
            if (l == 0 && Int(levels[l], "Exp") != 0)
                out.push_back(lat + ": the first level starts at Exp 0");
            if (l > 0 && Int(levels[l], "Exp") <= Int(levels[l - 1], "Exp"))
                out.push_back(lat + ": Exp does not rise");
            if (Int(levels[l], "Hp") < 1) out.push_back(lat + ": Hp below 1");
            if (Number(levels[l], "AtcSpd") <= 0 || Number(levels[l], "AtcBlaze") <= 0)
                out.push_back(lat + ": AtcSpd and AtcBlaze must be above 0");
        }
    }

    // words, news and help
    const json& words = set.Records("Word");
    for (size_t i = 0; i < words.size(); ++i)
        CheckLanguages(List(words[i], "Data"), At("Word", i) + " " + Text(words[i], "Name"), "Text", out);
    for (const char* doc : {"Help_ja", "Help_en"}) {
        const json& list = set.Records(doc);
        for (size_t i = 0; i < list.size(); ++i) {
            std::string desc = Text(list[i], "Description"), images = Text(list[i], "Images");
            // A description shows its pictures where its markers stand, so both counts must match.
            size_t markers = 0;
            for (size_t p = desc.find("<img>"); p != std::string::npos; p = desc.find("<img>", p + 5))
                ++markers;
            // Names are separated by line ends, so "a\nb" holds one line end and two pictures. An
            // empty text would also give 1 by that sum and is therefore handled apart; a line end
            // after the last name counts as one more picture.
            size_t pictures = images.empty() ? 0 : std::count(images.begin(), images.end(), '\n') + 1;
            if (markers != pictures)
                out.push_back(At(doc, i) + ": " + std::to_string(markers) + " <img> markers but " +
                              std::to_string(pictures) + " pictures");
        }
    }
    for (const json& n : set.Records("News"))
        if (Text(n, "Lang") != "ja" && Text(n, "Lang") != "en")
            out.push_back("News " + std::to_string(Int(n, "NewsId")) + ": Lang " + Text(n, "Lang") +
                          " is no language");
    return out;
}

// ---------------------------------------------------------------- word keys

namespace {

// The cast is needed because isalnum is undefined for negative values, which the bytes of UTF-8
// text take where char is signed.
bool IdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A text of nothing but spaces gives an empty string: `a` runs up to `b`, and the second loop then
// has nothing to do.
std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

// The text of a plain string literal ("a\"b" -> a"b), or nothing when the argument is anything else.
bool Literal(const std::string& arg, std::string& text) {
    // The size test keeps a lone quote from passing as both the opening and the closing one.
    if (arg.size() < 2 || arg.front() != '"' || arg.back() != '"') return false;
    text.clear();
    for (size_t i = 1; i + 1 < arg.size(); ++i) {
        if (arg[i] == '"') return false; // "a" "b" or "a" + x
        // Skips the backslash and keeps the character after it. The bound stops this short of the
        // closing quote. For "a\"b" the loop takes a, jumps from the backslash to the quote and
        // takes it, then takes b.
        if (arg[i] == '\\' && i + 2 < arg.size()) ++i;
        text += arg[i];
    }
    return true;
}

// The arguments of the call whose '(' is at `open`, split at the top-level commas.
std::vector<std::string> Arguments(std::string_view text, size_t open) {
    // Starting at `open` itself brings the depth to 1 with the first bracket, so commas of this
    // call are those at depth 1. In f(a, g(b, c)) the comma before c is at depth 2, and the result
    // is "a" and "g(b, c)".
    std::vector<std::string> args;
    int depth = 0;
    size_t start = open + 1;
    for (size_t i = open; i < text.size(); ++i) {
        char c = text[i];
        // Quoted text is passed over whole, so commas and brackets inside it neither split nor
        // nest. A backslash skips the next character, which keeps an escaped quote from ending the
        // text early.
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            // Back at depth 0 the call is closed and the last argument is stored. A call without
            // arguments therefore gives one empty string and not an empty list.
            if (--depth == 0) {
                args.push_back(Trim(text.substr(start, i - start)));
                return args;
            }
        }
        if (c == ',' && depth == 1) {
            args.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return {}; // unbalanced: not a call we can read
}

// Visits every value of the layout at any depth. An object whose type is LocalizeText contributes
// its Name and its name, where they are texts, and its members are searched further for nested
// ones.
void CollectLayoutKeys(const json& v, std::vector<std::string>& keys) {
    if (v.is_object()) {
        auto type = v.find("type");
        if (type != v.end() && type->is_string() && *type == "LocalizeText") {
            for (const char* key : {"Name", "name"}) {
                auto name = v.find(key);
                if (name != v.end() && name->is_string()) keys.push_back(*name);
            }
        }
        for (const auto& item : v.items())
            CollectLayoutKeys(item.value(), keys);
    } else if (v.is_array()) {
        for (const json& item : v)
            CollectLayoutKeys(item, keys);
    }
}

} // namespace

// Finds the keys by scanning the text, without parsing C++. Only keys written as a plain literal
// are found; calls that pass a variable, and declarations of the function, are skipped. The keys
// come in order of appearance, with repeats.
std::vector<std::string> WordKeysInSource(std::string_view text) {
    static const std::string_view name = "GetWordData";
    static const std::string_view withValue = "WithValue";
    std::vector<std::string> keys;
    for (size_t p = text.find(name); p != std::string_view::npos; p = text.find(name, p + 1)) {
        // Refuses a match that is only the tail of a longer name; the test after the suffix does
        // the same for names that go on.
        if (p > 0 && IdentifierChar(text[p - 1])) continue;
        size_t end = p + name.size();
        // The suffix has to be recognised before the next character is tested, since its W would
        // otherwise count as part of another name. It also decides which argument holds the key.
        bool valued = text.substr(end, withValue.size()) == withValue;
        if (valued) end += withValue.size();
        if (end < text.size() && IdentifierChar(text[end])) continue;
        while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        if (end >= text.size() || text[end] != '(') continue;
        auto args = Arguments(text, end);
        // Arguments returns nothing for an unclosed call, and args[0] below needs at least one
        // entry.
        if (args.empty()) continue;
        // GetWordData(name), GetWordData(lang, name), GetWordDataWithValue(name, value...)
        const std::string& arg = valued || args.size() == 1 ? args[0] : args[1];
        std::string key;
        if (Literal(arg, key)) keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> WordKeysInLayout(const json& layout) {
    std::vector<std::string> keys;
    CollectLayoutKeys(layout, keys);
    return keys;
}

// Joins the keys of both trees into one set, so repeats fall away and the result is sorted.
std::set<std::string> ScanWordKeys(const std::filesystem::path& sources, const std::filesystem::path& layouts,
                                   Problems& problems) {
    namespace fs = std::filesystem;
    std::set<std::string> keys;
    // Lists the files below `root` whose extension is given, comparing letter case exactly. A root
    // that is no directory gives no files and no problem.
    auto files = [](const fs::path& root, std::initializer_list<const char*> extensions) {
        std::vector<fs::path> found;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return found;
        // The error_code forms keep the walk itself from throwing; an error ends it, and the files
        // found so far are returned.
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::string ext = it->path().extension().string();
            if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
                found.push_back(it->path());
        }
        // Directory order is not specified, so sorting keeps the order of the problems the same
        // from run to run.
        std::sort(found.begin(), found.end());
        return found;
    };
    for (const auto& path : files(sources, {".h", ".hpp", ".cpp", ".inc"})) {
        bool ok = false;
        std::string text = ReadFile(path, ok);
        for (auto& key : WordKeysInSource(text))
            keys.insert(key);
    }
    for (const auto& path : files(layouts, {".json"})) {
        bool ok = false;
        // A layout that cannot be opened reads as an empty text, which is not valid JSON either,
        // so it is reported by the same line.
        json layout = json::parse(ReadFile(path, ok), nullptr, false);
        if (layout.is_discarded()) {
            problems.push_back(path.string() + ": not JSON");
            continue;
        }
        for (auto& key : WordKeysInLayout(layout))
            keys.insert(key);
    }
    return keys;
}

// Returns a pointer into `set`, or null when no entry has the name and language together. If the
// first record of that name lacks the language, the search goes on to later records of the same
// name. The value is not tested to be a string.
const json* WordText(const MasterSet& set, const std::string& name, const std::string& lang) {
    // first match wins, as in the client's lookup
    for (const json& w : set.Records("Word")) {
        if (Text(w, "Name") != name) continue;
        for (const json& t : List(w, "Data"))
            if (Text(t, "Lang") == lang && t.contains("Text")) return &t["Text"];
    }
    return nullptr;
}

} // namespace Tallowmere::Testing::MasterChecks
