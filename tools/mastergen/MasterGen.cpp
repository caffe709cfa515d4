/*
 * Builds made-up master documents as compact JSON text, drawing their values from one seeded
 * number stream. Generate owns the stream and passes it by reference through the record builders,
 * so a draw added, dropped or moved changes what the later records get. Records refer to each
 * other by number or by a name built from one, and the ranges drawn for those references come from
 * the same Counts that size the lists, which keeps them resolvable. Scaled raises small counts to
 * the floors these ranges need, so counts set by hand must respect the same floors.
 */
#include "MasterGen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace Tallowmere::MasterGen {

namespace {

// Keys stay in the order written here, the order of the records' fields, as in the sample documents.
using json = nlohmann::ordered_json;

// splitmix64: a fixed sequence from a fixed seed, whatever the platform's own generators do.
class Sequence {
public:
    explicit Sequence(uint64_t seed) : state_(seed) {}
    // The state only moves by the constant; the mixing works on a copy. Unsigned overflow wraps by
    // definition and is part of the sequence.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in lo..hi inclusive.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    // Costs one draw whatever the percentage: the number drawn is 1 to 100, so 0 gives false and
    // 100 gives true.
    bool Chance(int percent) { return Range(1, 100) <= percent; }
    // A multiple of `step` in lo..hi, so that the documents carry short decimals.
    double Steps(double lo, double hi, double step) {
        // Rounding keeps `hi` reachable when the quotient falls just under a whole number.
        // Steps(0.2, 1.0, 0.05) has n = 16 and so 17 possible values. `hi - lo` should be a
        // multiple of `step`.
        int n = static_cast<int>(std::lround((hi - lo) / step));
        // The product can carry binary noise, as 0.05 * 3 = 0.15000000000000002 does; rounding to
        // thousandths leaves 0.15. A step finer than 0.001 would be lost here.
        return std::round((lo + step * Range(0, n)) * 1000.0) / 1000.0;
    }
    // An entry listed several times is drawn that much more often. The array must not be empty, or
    // Range would get an upper end below its lower one.
    template <class T, size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[static_cast<size_t>(Range(0, static_cast<int>(N) - 1))];
    }

private:
    uint64_t state_;
};

// Texts are joined from whole characters and phrases, not from bytes, so they stay valid UTF-8;
// dump() throws on anything else.
constexpr std::array<const char*, 46> kKana = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "ー"};
constexpr std::array<const char*, 16> kJaPhrases = {
    "前方へ",           "炎の",     "氷の",   "相手に",        "ダメージを与える。", "確率で",
    "まひさせる。",     "パネルを", "奪う。", "3マス先へ",     "投げる。",           "回復する。",
    "攻撃を跳ね返す。", "列全体を", "貫く。", "しばらくの間、"};
// Lower-case ASCII only, because EnWords capitalises the first letter by arithmetic.
constexpr std::array<const char*, 24> kEnWords = {"flame",  "frost", "shadow", "light", "storm", "thorn",
                                                  "stone",  "tide",  "strike", "wave",  "arrow", "blade",
                                                  "shield", "bomb",  "trap",   "burst", "deals", "the",
                                                  "panel",  "ahead", "damage", "to",    "every", "opponent"};
constexpr std::array<int, 6> kAttributes = {1, 2, 3, 4, 5, 9};
// Type 0 stands here three times and so comes up in 3 of 10 draws. Type 6 is absent: Attack sets
// it itself, together with an object number.
constexpr std::array<int, 10> kAttackTypes = {0, 0, 0, 1, 2, 3, 4, 5, 7, 9999};
constexpr std::array<const char*, 6> kAnimations = {"Skill_Shot", "Skill_Slash", "Skill_Throw",
                                                    "Skill_Cast", "Skill_Buff",  "Skill_Ultimate"};
constexpr std::array<const char*, 4> kEffects = {"Effect_Throw_Fire", "Effect_Throw_Water",
                                                 "Effect_Throw_Rock", "Effect_Meteor"};

std::string JaText(Sequence& seq, int minPieces, int maxPieces) {
    std::string s;
    // The count is drawn once, before the pieces. Pieces are drawn independently, so a phrase can
    // come twice.
    for (int i = seq.Range(minPieces, maxPieces); i > 0; --i)
        s += seq.Pick(kJaPhrases);
    return s;
}

std::string EnWords(Sequence& seq, int minWords, int maxWords) {
    std::string s;
    for (int i = seq.Range(minWords, maxWords); i > 0; --i) {
        if (!s.empty()) s += ' ';
        s += seq.Pick(kEnWords);
    }
    // Works for 'a' to 'z' only: 'f' - 'a' + 'A' is 'F', so "flame tide" becomes "Flame tide". The
    // test covers a count of 0, where there is no first letter.
    if (!s.empty()) s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

std::string EnText(Sequence& seq, int minWords, int maxWords) {
    return EnWords(seq, minWords, maxWords) + ".";
}

std::string KanaName(Sequence& seq) {
    std::string s;
    for (int i = seq.Range(3, 6); i > 0; --i)
        s += seq.Pick(kKana);
    return s;
}

// Pads with zeros but does not cut: with "TL_" and width 5, 7 gives TL_00007 and 123456 gives
// TL_123456. A name and the references to it need the same width, 5 for TL_ and 4 for SP_, or they
// no longer match.
std::string Numbered(const char* prefix, int n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return prefix + digits;
}

// One object per row, whose "x" holds a flag per column, so a cell is out[row]["x"][column]. Both
// sizes must be at least 1, because the fallback after the loop writes to the first cell.
json Grid(Sequence& seq, int rows, int columns, int percentSet) {
    json out = json::array();
    bool any = false;
    for (int r = 0; r < rows; ++r) {
        json row = json::array();
        for (int c = 0; c < columns; ++c) {
            bool set = seq.Chance(percentSet);
            any = any || set;
            row.push_back(set);
        }
        out.push_back({{"x", std::move(row)}});
    }
    // a step that strikes nothing is allowed, but a pattern should show something
    if (!any) out[0]["x"][0] = true;
    return out;
}

// Makes attack patterns and launch points in the same record form, launch points with at most 3
// columns and 3 frames. The grid size is drawn once, before the frames, so the frames of a record
// share it.
json Timeline(Sequence& seq, std::string name, bool launchPoints) {
    int rows = seq.Range(1, 3), columns = launchPoints ? seq.Range(1, 3) : seq.Range(1, 6);
    int frames = launchPoints ? seq.Range(1, 3) : seq.Range(3, 6);
    json list = json::array();
    for (int f = 0; f < frames; ++f)
        list.push_back({{"PositionsJson", Grid(seq, rows, columns, launchPoints ? 50 : 40)},
                        {"Speed", seq.Steps(0.0, 0.5, 0.05)}});
    // The anchor is drawn from the size of the grids and so lies inside them: with 3 columns
    // AnchorX is 0, 1 or 2. The && tests skip the draw when the flag does not concern this kind of
    // record.
    return {{"Name", std::move(name)},
            {"AnchorX", seq.Range(0, columns - 1)},
            {"AnchorY", seq.Range(0, rows - 1)},
            {"Frames", std::move(list)},
            {"Absolute", seq.Chance(20)},
            {"Random", !launchPoints && seq.Chance(15)},
            {"FieldFilter", launchPoints ? 0 : seq.Range(0, 2)},
            {"LeftmostEnemyField", launchPoints && seq.Chance(20)}};
}

json Attack(Sequence& seq, int id, const Counts& n) {
    int type = seq.Pick(kAttackTypes);
    bool object = seq.Chance(8);
    // Replaces the type already drawn. As the table has no 6, type 6 and a real ObjectId come
    // together or not at all.
    if (object) type = 6;
    // Attacks of these types name no timeline and get no effect. Type 6 is not among them, so an
    // attack that puts out an object still has a timeline.
    bool none = type == 1 || type == 7 || type == 9999;
    bool effect = !none && seq.Chance(15);
    // Real numbers start at 1, so 0 can mean no status effect; DebuffPercent is then 0 too.
    int debuff = seq.Chance(30) ? seq.Range(1, n.debuffs) : 0;
    // A braced list is evaluated from left to right, so the order of the fields is also the order
    // of the draws: moving a line changes values as well as layout. Unset fields hold 0 or -1, and
    // for those the second draw is not made.
    return {{"AttackId", id},
            {"TurnLimit", seq.Chance(10) ? seq.Range(2, 4) : 0},
            {"Timeline", none ? std::string("none") : Numbered("TL_", seq.Range(1, n.timelines), 5)},
            {"SourcePos", Numbered("SP_", seq.Range(1, n.sourcePos), 4)},
            {"Freeze", seq.Steps(0.2, 1.0, 0.05)},
            {"Damage", type == 6 ? 0 : seq.Range(10, 150)},
            {"FreezeDamage", seq.Chance(10) ? seq.Range(50, 200) : -1},
            {"AddDamageByAreaCount", seq.Chance(5) ? seq.Range(5, 20) : 0},
            {"Type", type},
            {"Cutin", seq.Chance(10)},
            {"Penetration", seq.Chance(40)},
            {"Ground", seq.Chance(20)},
            {"AnimationName", seq.Pick(kAnimations)},
            {"Effect", effect ? seq.Pick(kEffects) : ""},
            {"EffectAnimation", effect && seq.Chance(50) ? "Spin" : ""},
            {"DebuffId", debuff},
            {"DebuffPercent", debuff ? seq.Steps(10, 100, 5) : 0.0},
            {"ObjectId", object ? seq.Range(1, n.objects) : -1},
            {"Break", seq.Chance(10)},
            {"Blow", seq.Chance(10)},
            {"AddCard", seq.Chance(5) ? seq.Range(1, 3) : 0},
            {"NeedEnemyAreaX", seq.Chance(5) ? seq.Range(2, 4) : 0}};
}

json Level(Sequence& seq, int lv) {
    int n = lv - 1;
    // Exp grows by 60 more from level to level: levels 1 to 4 get 0, 120, 300 and 540. Hp has 0 to
    // 9 on top of steps of 15, so a level has at least 6 more than the one before. Atc uses
    // integer division and gains a point every third level: 7 at levels 1 to 3, 8 at level 4.
    return {{"Lv", lv},
            {"Exp", 30 * n * (lv + 2)},
            {"Hp", 500 + 15 * n + seq.Range(0, 9)},
            {"Atc", 7 + n / 3},
            {"AtcCharge", 40 + 2 * n},
            {"AtcSpd", std::round((1.0 - 0.004 * n) * 1000.0) / 1000.0},
            {"AtcBlaze", std::round((1.0 - 0.004 * n) * 1000.0) / 1000.0}};
}

// Takes no Sequence, so a change here leaves the other documents as they are.
json Common(const Counts& n) {
    const std::string pages = "http://127.0.0.1:8480/pages/";
    json recommends = json::array(), gold = json::array();
    // Both lists hold card numbers and stop at the last card there is: with 2 cards each is 1, 2.
    for (int i = 1; i <= std::min(n.cards, 10); ++i)
        recommends.push_back(i);
    for (int i = 1; i <= std::min(n.cards, 20); ++i)
        gold.push_back(i);
    // NormalAttackId and ChargeAttackId must agree with the two attacks that Generate turns into
    // plain shots.
    return {{"MoveSpeed", 0.06},
            {"MoveInterval", 0.1},
            {"AttackMoveFreezeTime", 0.1},
            {"TurnTime", 20.0},
            {"MaxTurnCount", 5},
            {"FieldResetTime_Crack", 6.0},
            {"FieldResetTime_Break", 5.0},
            {"FieldResetTime_Steal", 8.0},
            {"CardSelectTime", 15.0},
            {"ChargeTime", 1.5},
            {"NormalAttackId", 1},
            {"ChargeAttackId", 2},
            {"MaxObjectCount", 4},
            {"DebuffBlinkTime", 2},
            {"WarningFPS", 0.75},
            {"WarningSec", 30.0},
            {"Recommends", recommends},
            {"GachaGold", gold},
            {"ScrollSpdMac", 0.5},
            {"ScrollSpdWin", 1.0},
            {"ScrollSpdOther", 1.0},
            {"MaintenanceStr", ""},
            {"ProjectUpdated", false},
            {"CardTotalCost", 8},
            {"DeckCardMax", 20},
            {"DeckLegendMax", 1},
            {"DeckRareMaxBronze", 4},
            {"DeckRareMaxSilver", 3},
            {"DeckRareMaxGold", 2},
            {"DeckRareMaxPlatinum", 1},
            {"DeckRareMaxLegend", 1},
            {"WaitingTime", 15.0},
            {"WaitingRetryTimeMin", 5.0},
            {"WaitingRetryTimeMax", 8.0},
            {"HomeBannerEnabled", true},
            {"HomeBannerUrl", pages + "banner"},
            {"HomeBannerImgUrl", pages + "banner.png"},
            {"DiscordUrl", pages + "chat"},
            {"TermsUrl", pages + "terms"},
            {"PolicyUrl", pages + "privacy"},
            {"CompanyUrl", pages + "company"},
            {"AboutRankBattleUrl", pages + "rank-battle"},
            {"LawUrl", pages + "law"},
            {"AuctionRuleUrl", pages + "auction-rules"},
            {"AuctionUpdate", 10.0},
            {"NoteText", ""},
            {"Version_Web", "1.0.0"},
            {"Version_iOS", "1.0.0"},
            {"Version_Android", "1.0.0"},
            {"Store_iOS", pages + "store"},
            {"Store_Android", pages + "store"}};
}

// Called once per language on the same stream: entry i has the same Id and Order in both, but its
// category, texts and picture are drawn anew.
json Help(Sequence& seq, const Counts& n, bool japanese) {
    json list = json::array();
    for (int i = 1; i <= n.help; ++i) {
        int category = seq.Range(1, 8);
        // Decides two places at once, the image mark in the description and the file name in
        // "Images", so that neither appears without the other.
        bool picture = seq.Chance(30);
        std::string text = japanese ? JaText(seq, 4, 12) : EnText(seq, 12, 40);
        if (picture) text += "<img>" + (japanese ? JaText(seq, 1, 4) : EnText(seq, 4, 10));
        list.push_back({{"Id", i},
                        {"CategoryName", Numbered(japanese ? "カテゴリ" : "Category ", category, 1)},
                        {"CategoryOrder", category},
                        {"Summary", japanese ? JaText(seq, 1, 3) : EnText(seq, 3, 8)},
                        {"Description", text},
                        {"Order", i},
                        {"Images", picture ? Numbered("Images/Help/help_", seq.Range(1, 9), 1) : ""}});
    }
    return list;
}

} // namespace

// Starts from the default counts and rounds to the nearest whole number. At scale 0.001 the 2,000
// attacks become 2 and are raised to 3, and the 60 status effects become 0 and are raised to 1.
Counts Scaled(double scale) {
    auto s = [scale](int count, int least) {
        return std::max(least, static_cast<int>(std::lround(count * scale)));
    };
    Counts c;
    c.cards = s(c.cards, 1);
    c.attacks = s(c.attacks, 3);     // the normal and the charged attack, and one for the cards
    c.timelines = s(c.timelines, 2); // the fighters' own shots use the first two
    c.sourcePos = s(c.sourcePos, 1);
    c.words = s(c.words, 1);
    c.debuffs = s(c.debuffs, 1);
    c.objects = s(c.objects, 1);
    c.characters = s(c.characters, 1);
    c.levels = s(c.levels, 1);
    c.news = s(c.news, 1);
    c.help = s(c.help, 1);
    return c;
}

// Counts that are drawn from must not be 0: Range(1, 0) would take a remainder by zero. The blocks
// below share one stream, so a longer list also changes the content of the documents built after
// it.
std::vector<Document> Generate(const Counts& n) {
    Sequence seq(20250615);
    std::vector<Document> docs;
    auto add = [&docs](const char* name, const json& value) { docs.emplace_back(name, value.dump()); };

    add("Version", json{{"UpdateDate", 2025061501}});
    add("Common", Common(n));

    json news = json::array();
    // Two records per number, one for each language, which share priority, date and address; the
    // list is twice n.news long.
    for (int i = 1; i <= n.news; ++i) {
        int priority = seq.Range(1, 100);
        // Days stop at 28, so that each month has the day drawn.
        std::string date =
            "2025/" + Numbered("", seq.Range(1, 12), 2) + "/" + Numbered("", seq.Range(1, 28), 2);
        std::string url = "http://127.0.0.1:8480/pages/news/" + std::to_string(i);
        news.push_back({{"NewsId", i},
                        {"Priority", priority},
                        {"Date", date},
                        {"Lang", "ja"},
                        {"Title", JaText(seq, 2, 4)},
                        {"Url", url}});
        news.push_back({{"NewsId", i},
                        {"Priority", priority},
                        {"Date", date},
                        {"Lang", "en"},
                        {"Title", EnText(seq, 4, 9)},
                        {"Url", url}});
    }
    add("News", news);

    // cards use the card attacks (3 onward); 1 and 2 are the fighters' own shots
    json cards = json::array(), cardWords = json::array();
    for (int id = 1; id <= n.cards; ++id) {
        // 40 % get 1, half of the rest (30 %) get 2, and 3, 4 and 5 share the remaining 30 %.
        int rarity = seq.Chance(40) ? 1 : seq.Chance(50) ? 2 : seq.Range(3, 5);
        // The attack number runs from 3 to the last one and starts over: with 2,000 attacks card
        // 1998 has attack 2000 and card 1999 has attack 3 again. With 3 attacks each card has
        // attack 3. Cost is the rarity or one more, capped at 5.
        cards.push_back({{"CardId", id},
                         {"AttackId", 3 + (id - 1) % std::max(1, n.attacks - 2)},
                         {"Cost", std::min(5, rarity + seq.Range(0, 1))},
                         {"CardType", seq.Range(1, 11)},
                         {"Thumb", "card_" + std::to_string(id)},
                         {"ThumbLarge", "card_" + std::to_string(id) + "_l"},
                         {"Rarity", rarity},
                         {"Attribute", seq.Pick(kAttributes)},
                         {"Limited", seq.Chance(5)}});
        cardWords.push_back(
            {{"Id", id},
             {"Data",
              json::array(
                  {{{"Lang", "ja"}, {"Name", KanaName(seq)}, {"Description", JaText(seq, 3, 8)}},
                   {{"Lang", "en"}, {"Name", EnWords(seq, 1, 2)}, {"Description", EnText(seq, 8, 20)}}})}});
    }
    add("Cards", cards);
    add("CardWord", cardWords);

    json attacks = json::array();
    for (int id = 1; id <= n.attacks; ++id) {
        json a = Attack(seq, id, n);
        // Overwritten after the draws instead of skipping them, so attack 3 onward get the same
        // numbers either way. Assigning to an existing key keeps its place in the record.
        if (id <= 2) { // the normal and the charged attack: plain shots
            a["Type"] = 0;
            a["ObjectId"] = -1;
            a["Effect"] = "";
            a["EffectAnimation"] = "";
            a["Timeline"] = Numbered("TL_", id, 5);
        }
        attacks.push_back(std::move(a));
    }
    add("Attacks", attacks);

    json timelines = json::array();
    for (int i = 1; i <= n.timelines; ++i)
        timelines.push_back(Timeline(seq, Numbered("TL_", i, 5), false));
    add("Timelines", json{{"Timelines", timelines}});
    json sourcePos = json::array();
    for (int i = 1; i <= n.sourcePos; ++i)
        sourcePos.push_back(Timeline(seq, Numbered("SP_", i, 4), true));
    // The list sits under "Timelines" here too, not under the document's own name.
    add("SourcePos", json{{"Timelines", sourcePos}});

    json debuffs = json::array();
    for (int id = 1; id <= n.debuffs; ++id) {
        // Types go round by number: 1 to 6, then 7 is type 1 again. Fewer than six records leave
        // the later types out.
        int type = 1 + (id - 1) % 6;
        bool buff = type >= 5;
        // Damage, its interval, the cancel chance and the card attack points are drawn only for
        // the types that have them and are 0 for the others. The interval starts at 0.5, so type 1
        // does not get 0.
        debuffs.push_back({{"DebuffId", id},
                           {"Myself", buff},
                           {"Type", type},
                           {"Time", seq.Steps(0, 10, 0.5)},
                           {"RecoverCard", seq.Chance(20)},
                           {"RecoverPercent", seq.Chance(20) ? seq.Steps(5, 30, 5) : 0.0},
                           {"RecoverDamage", seq.Chance(30) ? seq.Range(50, 200) : 0},
                           {"DamageInterval", type == 1 ? seq.Steps(0.5, 2, 0.5) : 0.0},
                           {"Damage", type == 1 || type == 2 ? seq.Range(2, 8) : 0},
                           {"DebuffAttackPercent", seq.Chance(20) ? seq.Steps(10, 40, 5) : 0.0},
                           {"DebuffCardAttackPoint", type == 6 ? seq.Range(10, 50) : 0},
                           {"CancelPercent", type == 2 ? seq.Steps(10, 40, 5) : 0.0}});
    }
    add("Debuff", debuffs);

    json characters = json::array();
    for (int id = 1; id <= n.characters; ++id) {
        // Levels are drawn for each character separately, so Hp at the same level can differ
        // between characters.
        json levels = json::array();
        for (int lv = 1; lv <= n.levels; ++lv)
            levels.push_back(Level(seq, lv));
        characters.push_back({{"CharaId", id},
                              {"CharaName", KanaName(seq)},
                              {"Attribute", 1 + (id - 1) % 5},
                              {"ResourceId", 1 + (id - 1) % 5},
                              {"Description", JaText(seq, 3, 6) + "\n" + EnText(seq, 10, 20)},
                              {"Params", std::move(levels)}});
    }
    add("Character", json{{"Characters", characters}});

    json objects = json::array();
    for (int id = 1; id <= n.objects; ++id) {
        bool ride = seq.Chance(40);
        // The attack drawn starts at 3 to leave out the fighters' own shots, which needs n.attacks
        // to be at least 3. RideBreak can be true only when Ride is.
        objects.push_back(
            {{"ObjectId", id},
             {"ObjectName", KanaName(seq)},
             {"HP", seq.Range(1, 200)},
             {"HitAttack", seq.Chance(20)},
             {"HitEnemyAttack", seq.Chance(70)},
             {"Ride", ride},
             {"RideBreak", ride && seq.Chance(30)},
             {"DamageRefrection", seq.Chance(15)},
             {"LifeTime", seq.Range(0, 20)},
             {"AttackId", seq.Chance(40) ? seq.Range(3, n.attacks) : -1},
             {"Resource", seq.Chance(10) ? std::string("Shield") : Numbered("Object_", id, 2)}});
    }
    add("Object", objects);

    add("Help_ja", Help(seq, n, true));
    add("Help_en", Help(seq, n, false));

    json words = json::array();
    for (int i = 1; i <= n.words; ++i) {
        std::string ja = JaText(seq, 1, 5), en = EnText(seq, 3, 14);
        // Both languages get the mark or neither does, so the two texts of a word take the same
        // argument.
        if (seq.Chance(20)) {
            ja += "{0}";
            en += " {0}";
        }
        words.push_back(
            {{"Name", Numbered("gen_word_", i, 5)},
             {"Data", json::array({{{"Lang", "ja"}, {"Text", ja}}, {{"Lang", "en"}, {"Text", en}}})}});
    }
    add("Word", words);
    return docs;
}

} // namespace Tallowmere::MasterGen
