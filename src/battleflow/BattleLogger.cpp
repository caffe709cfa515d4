/*
 * Collects battle events as log entries and turns them into JSON and back. AddLog stores an
 * event's flat values next to the event itself; an entry without an event is described by its type
 * name alone. State mismatches have their own list, and ReadFromJson replaces both lists. Card
 * names come from a source shared by all loggers.
 */
#include "battleflow/BattleLogger.h"

#include "battleflow/GameEvents.h"
#include "masterdata/BattleMasterData.h"
#include "platform/Clock.h"
#include "platform/LocalText.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/TimeUtil.h"

#include <chrono>

namespace Tallowmere {

namespace {
// A static inside the function is made at first use, so the source can be set at any point of the
// program's start.
BattleLogger::CardNameSource& CardNames() {
    static BattleLogger::CardNameSource source;
    return source;
}

// The fraction is kept, 1500 ms being 1.5, because GetTypeDetail shows milliseconds.
double UnixNow() {
    auto since = Platform::Clock::UtcNow().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}
} // namespace

void BattleLogger::SetCardNameSource(CardNameSource source) {
    CardNames() = std::move(source);
}

void BattleLogger::AddLog(EEventType type, OWNER owner, const CustomEventContent& content) {
    // Types that come to 253, 254 or 255 as a byte are dropped before an event is made for them.
    if (static_cast<uint8_t>(type) > 252) return;
    std::shared_ptr<const GameEventBase> event = EventCreator::CreateFrom(type, content);
    if (!event) return;
    AddLog(EventTypeName(type), owner, std::move(event));
}

void BattleLogger::AddLog(const std::string& type, OWNER owner,
                          std::shared_ptr<const GameEventBase> eventbase) {
    if (!eventbase) return;
    SingleLog log;
    log.time = UnixNow();
    log.type = type;
    log.owner = owner == OWNER::ENEMY ? "enemy" : "me";
    // Has to come before the next line, which moves the pointer away.
    log.value = eventbase->ToLogValue();
    log.eventBase = std::move(eventbase);
    logs.push_back(std::move(log));
}

void BattleLogger::AddStateMismatch(int32_t turn, uint32_t own, uint32_t reported) {
    mismatches_.push_back({UnixNow(), turn, own, reported});
}

namespace {
// The log document with its optional members after "logs".
struct LogDocument {
    // ToJson fills this struct by position, so the order of the members matters.
    std::vector<BattleLogger::SingleLog> logs;
    std::vector<BattleLogger::StateMismatch> state_mismatches;
    TM_FIELDS(LogDocument, logs, state_mismatches)
};
} // namespace

std::string BattleLogger::ToJson() const {
    // Without mismatches the plain document is used, so no empty list is written.
    if (mismatches_.empty()) {
        SendBattleLogClass document;
        document.logs = logs;
        return Platform::Json::Encode(document);
    }
    LogDocument document{logs, mismatches_};
    return Platform::Json::Encode(document);
}

nlohmann::json BattleLogger::ToDocument() const {
    return nlohmann::json::parse(ToJson(), nullptr, false);
}

bool BattleLogger::ReadFromJson(std::string_view JsonData) {
    // Emptied first, so a failed read leaves an empty logger and not the previous battle.
    logs.clear();
    mismatches_.clear();
    CommonUtils::Log(JsonData);
    auto read = Platform::Json::Decode<LogDocument>(JsonData);
    if (!read) {
        CommonUtils::LogFormat("battle log not read: {}", read.Error());
        return false;
    }
    logs = std::move(read->logs);
    mismatches_ = std::move(read->state_mismatches);
    CommonUtils::LogFormat("{}", logs.size());
    return true;
}

BattleLogger::LogDetail BattleLogger::GetTypeDetail(const SingleLog& log) {
    LogDetail detail;
    if (log.eventBase) {
        detail = log.eventBase->ToTypeDetail();
    } else {
        detail.Name = log.type;
    }
    detail.Date = TimeUtil::FormatUtc(TimeUtil::GetDateTime(log.time), "yyyy/MM/dd\nHH:mm:ss.fff");
    // Any text other than "me" counts as the opponent, whereas AddLog writes "me" for any owner
    // other than ENEMY.
    detail.Owner = log.owner == "me" ? OWNER::ME : OWNER::ENEMY;
    return detail;
}

std::string BattleLogger::GetCardDisplayName(int32_t CardId, int32_t AttackId) const {
    // The two attack ids are tested before the card, so a normal attack gets its own name whatever
    // CardId is. Without master data this step is skipped.
    if (master_) {
        if (AttackId == master_->CommonParams.NormalAttackId)
            return Platform::LocalText::Bilingual("通常攻撃", "Normal attack").Resolve();
        if (AttackId == master_->CommonParams.ChargeAttackId)
            return Platform::LocalText::Bilingual("通常攻撃(チャージ)", "Normal attack (charged)").Resolve();
    }
    // An id of -1 leads to the unknown label. The source itself is tested too, because calling an
    // empty std::function throws.
    if (CardId != -1 && AttackId != -1 && CardNames()) {
        if (auto name = CardNames()(CardId)) return *name;
    }
    return Platform::LocalText::Bilingual("不明", "Unknown").Resolve();
}

} // namespace Tallowmere
