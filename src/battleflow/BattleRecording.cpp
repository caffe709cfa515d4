/*
 * Gathers a battle's timeline while it is played, turns it into JSON and rebuilds it from JSON,
 * checking what it reads. Begin opens a recording, Frame advances the frame and time counters,
 * Record stamps events with them, and Finish closes the recording, after which Frame and Record do
 * nothing. ToJson and FromJson must agree on member names, and both leave event contents to
 * EncodeContent and DecodeContent. Reading goes through a Reader that keeps its first error, so
 * several members can be read in a row and checked together.
 */
#include "battleflow/BattleRecording.h"

#include "battle/FieldManager.h"
#include "battle/StateDigest.h"
#include "platform/Clock.h"
#include "shell/core/TimeUtil.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace Tallowmere {

using nlohmann::json;

namespace {

json PlayerJson(const BattleRecording::Player& p) {
    return {{"user_id", p.user_id},
            {"name", p.name},
            {"chara_id", p.chara_id},
            {"chara_lv", p.chara_lv},
            {"max_hp", p.max_hp}};
}

// Reading with one error message that names what is wrong.
class Reader {
public:
    // Empty while all went well. Once set, Member returns nullptr, so the getters built on it
    // return zero, false or an empty text and the first message survives.
    std::string error;
    bool Ok() const { return error.empty(); }
    // The result points into j, so the document must outlive it. Null means that an error is set,
    // either by this call or by an earlier one.
    const json* Member(const json& j, const char* key, const std::string& where) {
        if (!Ok()) return nullptr;
        auto it = j.find(key);
        if (it == j.end()) {
            error = where + ": \"" + key + "\" is missing";
            return nullptr;
        }
        return &*it;
    }
    // Both bounds are inclusive, and callers narrow the result, so the bounds they pass must fit
    // the target type. A failure gives 0 even when 0 lies outside the range, so Ok() decides
    // whether the value counts.
    int64_t Int(const json& j, const char* key, const std::string& where, int64_t lo, int64_t hi) {
        const json* v = Member(j, key, where);
        if (!v) return 0;
        if (!v->is_number_integer() || v->get<int64_t>() < lo || v->get<int64_t>() > hi) {
            error = where + ": \"" + key + "\" must be an integer from " + std::to_string(lo) + " to " +
                    std::to_string(hi);
            return 0;
        }
        return v->get<int64_t>();
    }
    double Number(const json& j, const char* key, const std::string& where) {
        const json* v = Member(j, key, where);
        if (!v) return 0;
        if (!v->is_number() || !std::isfinite(v->get<double>())) {
            error = where + ": \"" + key + "\" must be a number";
            return 0;
        }
        return v->get<double>();
    }
    std::string Text(const json& j, const char* key, const std::string& where) {
        const json* v = Member(j, key, where);
        if (!v) return {};
        if (!v->is_string()) {
            error = where + ": \"" + key + "\" must be a text";
            return {};
        }
        return v->get<std::string>();
    }
    bool Flag(const json& j, const char* key, const std::string& where) {
        const json* v = Member(j, key, where);
        if (!v) return false;
        if (!v->is_boolean()) {
            error = where + ": \"" + key + "\" must be true or false";
            return false;
        }
        return v->get<bool>();
    }
    // Errors inside the object carry the longer path, for example replay.me: "max_hp" must be an
    // integer from 0 to 2147483647. After an error the player may be partly filled, and FromJson
    // drops it at its next Ok() check.
    BattleRecording::Player Player(const json& j, const char* key) {
        BattleRecording::Player p;
        const json* v = Member(j, key, "replay");
        if (!v) return p;
        const std::string where = std::string("replay.") + key;
        if (!v->is_object()) {
            error = where + " must be an object";
            return p;
        }
        p.user_id = Text(*v, "user_id", where);
        p.name = Text(*v, "name", where);
        p.chara_id = static_cast<int32_t>(Int(*v, "chara_id", where, INT32_MIN, INT32_MAX));
        p.chara_lv = static_cast<int32_t>(Int(*v, "chara_lv", where, INT32_MIN, INT32_MAX));
        p.max_hp = static_cast<int32_t>(Int(*v, "max_hp", where, 0, INT32_MAX));
        return p;
    }
};

constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();
// About a day of frames at 60 a second: far more than any battle, and a replay of it still ends.
constexpr int64_t kMaxFrames = 5'000'000;

} // namespace

// Writes one array element per value, in order. Integers and texts go in bare, while doubles and
// floats are wrapped in a one-member object, as a bare 1.5 would not tell which of the two it was.
json EncodeContent(const CustomEventContent& content) {
    json out = json::array();
    for (const Platform::ContentValue& v : content) {
        switch (v.GetKind()) {
        case Platform::ContentValue::Kind::Int:
            out.push_back(v.AsInt());
            break;
        case Platform::ContentValue::Kind::Double:
            out.push_back({{"double", v.AsDouble()}});
            break;
        case Platform::ContentValue::Kind::Float:
            out.push_back({{"float", static_cast<double>(v.AsFloat())}});
            break;
        case Platform::ContentValue::Kind::String:
            out.push_back(v.AsString());
            break;
        }
    }
    return out;
}

// The reverse of EncodeContent. One bad element rejects the whole content, so no event is rebuilt
// from part of its values. error may be null and is left untouched on success.
std::optional<CustomEventContent> DecodeContent(const json& j, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<CustomEventContent> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!j.is_array()) return fail("the content must be a list");
    CustomEventContent out;
    for (size_t i = 0; i < j.size(); ++i) {
        const json& v = j[i];
        const std::string at = "content element " + std::to_string(i);
        if (v.is_number_integer()) {
            int64_t n = v.get<int64_t>();
            // Compared as 64 bits before narrowing: 2147483648 would otherwise turn into a
            // negative number.
            if (n < INT32_MIN || n > INT32_MAX) return fail(at + " does not fit 32 bits");
            out.emplace_back(static_cast<int32_t>(n));
        } else if (v.is_string()) {
            out.emplace_back(v.get<std::string>());
        } else if (v.is_object() && v.size() == 1 && (v.contains("double") || v.contains("float"))) {
            const bool isDouble = v.contains("double");
            const json& x = isDouble ? v["double"] : v["float"];
            if (!x.is_number()) return fail(at + " must hold a number");
            if (isDouble) {
                out.emplace_back(x.get<double>());
            } else {
                out.emplace_back(static_cast<float>(x.get<double>()));
            }
        } else {
            return fail(at + " must be an integer, a text, {\"double\": x} or {\"float\": x}");
        }
    }
    return out;
}

// Assigning a fresh object clears the seed, the enemy, the entries and the final state too, so
// SetSeed and SetEnemy have to be called after this. A finished recording can be started again
// this way.
void BattleRecording::Begin(const std::string& mode, bool roomCreator, PanelPos fieldSize, const Player& me) {
    *this = BattleRecording{};
    started_ = true;
    mode_ = mode;
    roomCreator_ = roomCreator;
    fieldSize_ = fieldSize;
    me_ = me;
    startedAt_ = TimeUtil::FormatUtc(TimeUtil::Now(), "yyyy/MM/dd HH:mm:ss");
}

// Nothing is counted before Begin or after Finish. Since running_ starts as false, a field that
// stands still from the start makes no entry, and the first running frame makes one: a first call
// with 0.016 and true stores frame 1, time 0.016, run true.
void BattleRecording::Frame(double dt, bool fieldRunning) {
    if (!started_ || final_) return;
    ++frames_;
    time_ += dt;
    if (fieldRunning != running_) {
        running_ = fieldRunning;
        Entry e;
        e.frame = frames_;
        e.time = time_;
        e.isEvent = false;
        e.run = fieldRunning;
        entries_.push_back(std::move(e));
    }
}

// Stamps the event with the counters as Frame last left them, so events of one frame share frame
// and time, and their order in entries_ alone tells which came first. Events recorded ahead of the
// first Frame call carry frame 0.
void BattleRecording::Record(BattleLogger::OWNER owner, uint8_t code, const CustomEventContent& content) {
    if (!started_ || final_) return;
    Entry e;
    e.frame = frames_;
    e.time = time_;
    e.owner = owner;
    e.code = code;
    e.content = content;
    entries_.push_back(std::move(e));
}

// The first call decides; later ones return early. From here on Frame adds nothing, so the stored
// frame stays equal to frames_. The field must still hold the state the battle ended in, as the
// digests are taken here.
void BattleRecording::Finish(const FieldManager& field, EResult result) {
    if (!started_ || final_) return;
    Final f;
    f.frame = frames_;
    f.result = static_cast<int32_t>(result);
    f.digest = FieldStateDigest(field);
    f.own = SideStateDigest(field, PlayerSide::PLAYER);
    f.enemy = SideStateDigest(field, PlayerSide::ENEMY);
    final_ = f;
}

json BattleRecording::ToJson() const {
    json entries = json::array();
    for (const Entry& e : entries_) {
        // FromJson tells the two kinds apart by the presence of "run", so an event entry must not
        // gain a member of that name.
        if (e.isEvent) {
            entries.push_back({{"f", e.frame},
                               {"t", e.time},
                               {"o", e.owner == BattleLogger::OWNER::ME ? "me" : "enemy"},
                               {"c", e.code},
                               {"v", EncodeContent(e.content)}});
        } else {
            entries.push_back({{"f", e.frame}, {"t", e.time}, {"run", e.run}});
        }
    }
    json j = {{"version", 1},
              {"mode", mode_},
              {"room_creator", roomCreator_},
              {"seed", seed_},
              {"field", {fieldSize_.x, fieldSize_.y}},
              {"started_at", startedAt_},
              {"me", PlayerJson(me_)},
              {"enemy", PlayerJson(enemy_)},
              {"frames", frames_},
              {"time", time_},
              {"entries", std::move(entries)}};
    // Left out while the battle has not finished; FromJson then leaves final_ empty too.
    if (final_)
        j["final"] = {{"frame", final_->frame},
                      {"result", final_->result},
                      {"digest", final_->digest},
                      {"own", final_->own},
                      {"enemy", final_->enemy}};
    return j;
}

Platform::Result<BattleRecording> BattleRecording::FromJson(const json& j) {
    using R = Platform::Result<BattleRecording>;
    if (!j.is_object()) return R::Fail("the replay must be an object");
    Reader r;
    BattleRecording rec;
    rec.started_ = true;
    if (r.Int(j, "version", "replay", 1, 1) != 1 && r.Ok()) return R::Fail("replay: unknown version");
    rec.mode_ = r.Text(j, "mode", "replay");
    rec.roomCreator_ = r.Flag(j, "room_creator", "replay");
    rec.seed_ = static_cast<int32_t>(r.Int(j, "seed", "replay", INT32_MIN, INT32_MAX));
    if (const json* field = r.Member(j, "field", "replay")) {
        if (!field->is_array() || field->size() != 2 || !(*field)[0].is_number_integer() ||
            !(*field)[1].is_number_integer() || (*field)[0].get<int64_t>() < 1 ||
            (*field)[0].get<int64_t>() > 16 || (*field)[1].get<int64_t>() < 1 ||
            (*field)[1].get<int64_t>() > 16) {
            r.error = "replay.field must be [width, height] from 1 to 16";
        } else {
            rec.fieldSize_ = {(*field)[0].get<int32_t>(), (*field)[1].get<int32_t>()};
        }
    }
    rec.startedAt_ = r.Text(j, "started_at", "replay");
    rec.me_ = r.Player(j, "me");
    rec.enemy_ = r.Player(j, "enemy");
    rec.frames_ = static_cast<int32_t>(r.Int(j, "frames", "replay", 0, kMaxFrames));
    const json* entries = r.Member(j, "entries", "replay");
    if (entries && !entries->is_array()) r.error = "replay.entries must be a list";
    // This check also guards the loop below, which dereferences entries: a missing member gives
    // nullptr and an error together.
    if (!r.Ok()) return R::Fail(r.error);
    int32_t lastFrame = 0;
    double lastTime = 0;
    for (size_t i = 0; i < entries->size() && r.Ok(); ++i) {
        const json& e = (*entries)[i];
        const std::string where = "replay.entries[" + std::to_string(i) + "]";
        if (!e.is_object()) return R::Fail(where + " must be an object");
        Entry entry;
        // The previous frame is the lower bound, so frames may repeat but not go back: after frame
        // 40, 40 passes and 39 fails. BattleReplay walks the entries in order and relies on this.
        entry.frame = static_cast<int32_t>(r.Int(e, "f", where, lastFrame, rec.frames_));
        entry.time = r.Number(e, "t", where);
        // Equal times pass. As lastTime starts at 0, a negative first time is refused as well.
        if (r.Ok() && entry.time < lastTime) r.error = where + ": the time goes back";
        if (e.contains("run")) {
            entry.isEvent = false;
            entry.run = r.Flag(e, "run", where);
        } else {
            std::string owner = r.Text(e, "o", where);
            if (r.Ok() && owner != "me" && owner != "enemy")
                r.error = where + ": \"o\" must be \"me\" or \"enemy\"";
            entry.owner = owner == "me" ? BattleLogger::OWNER::ME : BattleLogger::OWNER::ENEMY;
            entry.code = static_cast<uint8_t>(r.Int(e, "c", where, 0, 255));
            if (const json* v = r.Member(e, "v", where)) {
                std::string why;
                auto content = DecodeContent(*v, &why);
                if (!content) {
                    r.error = where + ": " + why;
                } else {
                    entry.content = std::move(*content);
                }
            }
        }
        if (!r.Ok()) return R::Fail(r.error);
        lastFrame = entry.frame;
        lastTime = entry.time;
        rec.entries_.push_back(std::move(entry));
    }
    // Used when the document has no "time" member: the battle then counts as ending at its last
    // entry, or at 0 without entries.
    rec.time_ = lastTime;
    if (j.contains("time")) {
        rec.time_ = r.Number(j, "time", "replay");
        if (r.Ok() && rec.time_ < lastTime) r.error = "replay.time lies before its last entry";
        if (!r.Ok()) return R::Fail(r.error);
    }
    // An unfinished battle has no "final" member, which is accepted. One that is present must be
    // complete, or the whole replay is refused.
    if (auto it = j.find("final"); it != j.end()) {
        const json& f = *it;
        if (!f.is_object()) return R::Fail("replay.final must be an object");
        Final fin;
        fin.frame = static_cast<int32_t>(r.Int(f, "frame", "replay.final", 0, kMaxFrames));
        fin.result = static_cast<int32_t>(r.Int(f, "result", "replay.final", 0, 3));
        fin.digest = static_cast<uint32_t>(r.Int(f, "digest", "replay.final", 0, kUint32Max));
        fin.own = static_cast<uint32_t>(r.Int(f, "own", "replay.final", 0, kUint32Max));
        fin.enemy = static_cast<uint32_t>(r.Int(f, "enemy", "replay.final", 0, kUint32Max));
        if (!r.Ok()) return R::Fail(r.error);
        rec.final_ = fin;
    }
    return rec;
}

} // namespace Tallowmere
