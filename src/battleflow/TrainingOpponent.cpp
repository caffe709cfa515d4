/*
 * Plays the opponent's side of a battle locally: each running Update reads the field into a sight,
 * lets the brain choose an action and raises the resulting events on the scene. Positions are kept
 * in the opponent's own view, so Mirror converts them when the field is read, while the events
 * carry them unconverted. Attacks and cards only queue a launch; StepLaunches walks it through its
 * timeline and Fire raises the attacks. For a Fighter, OnStandby fills the picks before a turn and
 * OnTurnEnd puts the unplayed ones back in the hand.
 */
#include "battleflow/TrainingOpponent.h"

#include "battle/BaseObject.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "battleflow/GameScene.h"
#include "masterdata/DataManager.h"

#include <algorithm>

namespace Tallowmere {

namespace {
constexpr int32_t kCharacters = 3;    // the opponent plays characters 1 to 3, as the passive one does
constexpr int32_t kCopiesPerCard = 2; // of each eligible card in its deck
constexpr int32_t kDrawCount = 8;     // cards in its hand after a draw, as the card selection draws
constexpr int32_t kMaxPicks = 5;
// Mixed into the battle's seed, so its generator never follows the battle's shared one.
constexpr uint64_t kSeedSalt = 0x5452414Eull; // "TRAN"

// Decides which attacks the deck may hold; a listed type is still refused when it has a cut-in.
bool Playable(const AttackDetail& attack) {
    switch (attack.Type) {
    case ATTACK_TYPE::ATTACK:
    case ATTACK_TYPE::RECOVER:
    case ATTACK_TYPE::AREA_STEAL:
    case ATTACK_TYPE::AREA_STEAL_REVERSE:
    case ATTACK_TYPE::AREA_BREAK:
    case ATTACK_TYPE::AREA_CRACK:
    case ATTACK_TYPE::POWERUP:
    case ATTACK_TYPE::AREA_STEAL_FRONT_REVERSE:
        return !attack.Cutin;
    case ATTACK_TYPE::OBJECT:
    case ATTACK_TYPE::OTHER:
        return false;
    }
    return false;
}
} // namespace

// The seed is widened with its sign before the salt is mixed in, so -1 becomes 64 one bits.
TrainingOpponent::TrainingOpponent(GameScene& scene, OpponentLevel level, int32_t seed)
    : scene_(scene), brain_(level, static_cast<uint64_t>(static_cast<int64_t>(seed)) ^ kSeedSalt) {
    // The upper bound is exclusive: draws of 0 to 2 give characters 1 to 3. The character must be
    // drawn before BuildDeck, because CardFits reads its attribute.
    charaId_ = 1 + brain_.Random().RandomRange(0, kCharacters);
    if (level == OpponentLevel::Fighter) BuildDeck();
}

// ---- the deck and the picks ----

bool TrainingOpponent::CardFits(const CardDetail& card) const {
    const BattleMasterData& master = scene_.GetMasterData();
    const CARD_ATTRIBUTE attribute = master.GetCharacterData(charaId_).Attribute;
    if (card.Attribute != attribute && card.Attribute != CARD_ATTRIBUTE::NONE) return false;
    const AttackDetail attack = master.GetAttackData(card.AttackId);
    // The record counts only if it carries the id asked for, and id 0 is refused. CardTotalCost is
    // the budget for a whole turn's picks, so a card above it would exceed the turn alone.
    return attack.AttackId == card.AttackId && card.AttackId != 0 && Playable(attack) &&
           card.Cost <= master.CommonParams.CardTotalCost;
}

void TrainingOpponent::BuildDeck() {
    // Never below one full hand: a DeckCardMax of 5 still gives 8. The deck can be smaller when
    // few cards fit, as three fitting cards make only six.
    const int32_t size = std::max(scene_.GetMasterData().CommonParams.DeckCardMax, kDrawCount);
    for (const CardDetail& card : DataManager::Ensure().CardDetails())
        if (CardFits(card))
            for (int32_t n = 0; n < kCopiesPerCard; ++n)
                deck_.push_back(card.CardId);
    // Shuffled by its own generator, then cut to a deck's size.
    for (size_t i = deck_.size(); i > 1; --i)
        std::swap(deck_[i - 1],
                  deck_[static_cast<size_t>(brain_.Random().RandomRange(0, static_cast<int>(i)))]);
    if (static_cast<int32_t>(deck_.size()) > size) deck_.resize(static_cast<size_t>(size));
}

void TrainingOpponent::OnStandby() {
    launches_.clear();
    if (Level() != OpponentLevel::Fighter) return;
    // Unplayed picks are already back in the hand, so the draw replaces only what was played: five
    // picked and two played leave six cards, and two are drawn. Played cards do not return to the
    // deck, so the hand shrinks once it is empty.
    while (static_cast<int32_t>(hand_.size()) < kDrawCount && !deck_.empty()) {
        hand_.push_back(deck_.front());
        deck_.erase(deck_.begin());
    }
    const BattleMasterData& master = scene_.GetMasterData();
    DataManager& cards = DataManager::Ensure();
    std::vector<OpponentCardChoice> choices;
    for (int32_t id : hand_) {
        const CardDetail card = cards.GetCardDetailData(id);
        const AttackDetail attack = master.GetAttackData(card.AttackId);
        choices.push_back({id, card.Cost, attack.Damage, attack.Type == ATTACK_TYPE::RECOVER});
    }
    // OnTurnEnd has to run before the next standby, or the unplayed picks are dropped here.
    picks_.clear();
    std::vector<size_t> chosen = brain_.PickCards(choices, master.CommonParams.CardTotalCost, kMaxPicks);
    // The indices refer to the hand as it stands, so the picks are copied, in the brain's order,
    // before anything is erased.
    for (size_t i : chosen)
        picks_.push_back(hand_[i]);
    // Erasing from the highest index down keeps the lower ones valid. For 1 and 4, erasing 1 first
    // would move card 4 to index 3.
    std::sort(chosen.rbegin(), chosen.rend());
    for (size_t i : chosen)
        hand_.erase(hand_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TrainingOpponent::OnTurnEnd() {
    hand_.insert(hand_.end(), picks_.begin(), picks_.end());
    picks_.clear();
    launches_.clear();
}

// ---- what it sees ----

bool TrainingOpponent::Running() const {
    // Update acts only behind this check. The sight and action methods use the field and
    // PlayerChara2 without testing them, so new callers need it too.
    const FieldManager* field = scene_.GameField;
    const IBattleServer* server = scene_.GetBattleServer();
    return field && scene_.PlayerChara2 && scene_.IsTurnStarted() && !field->GetPause() &&
           !scene_.GameEnded && !(server && server->IsFreeze());
}

int32_t TrainingOpponent::Mirror(int32_t x) const {
    // Serves both directions, field to own view and back, so the reversal has to be its own
    // inverse.
    return scene_.ReverseXPosition(x);
}

PanelPos TrainingOpponent::Self() const {
    const PanelPos at = scene_.PlayerChara2->GetPosition();
    return {Mirror(at.x), at.y};
}

bool TrainingOpponent::Standable(PanelPos own) const {
    const FieldManager& field = *scene_.GameField;
    const PanelPos at{Mirror(own.x), own.y};
    const SingleField* panel = field.GetSingleField(at);
    // The field names owners from the local player's side, so this opponent's panels are the ENEMY
    // ones.
    if (!panel || panel->GetFieldOwner() != FIELD_OWNER::ENEMY ||
        panel->GetFieldState() == FIELD_STATE::BREAK)
        return false;
    const BaseObject* object = field.GetObject(at);
    return !object || object->GetObjectDetail().Ride;
}

bool TrainingOpponent::Held() const {
    return scene_.PlayerChara2->ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE);
}

OpponentSight TrainingOpponent::Look() const {
    const FieldManager& field = *scene_.GameField;
    OpponentSight sight;
    sight.Clear(field.FieldSize.x, field.FieldSize.y);
    sight.self = Self();
    const PanelPos foe = scene_.PlayerChara1 ? scene_.PlayerChara1->GetPosition() : PanelPos{};
    sight.foe = {Mirror(foe.x), foe.y};
    // The width is that of one side: with 3, x runs from 0 to 5 and covers both areas.
    for (int32_t x = 0; x < 2 * sight.width; ++x)
        for (int32_t y = 0; y < sight.rows; ++y) {
            const PanelPos own{x, y};
            sight.standable[sight.Index(own)] = Standable(own) ? 1 : 0;
            // The player's attacks are the threats: the field marks them as the local side's.
            sight.danger[sight.Index(own)] = field.OwnAttackMark(Mirror(x), y) == 1 ? 1.f : 0.f;
        }
    const EnemyChara& me = *scene_.PlayerChara2;
    sight.hp = me.GetHP();
    sight.maxHp = me.GetMaxHP();
    sight.canMove = moveFreeze_ <= 0 && !Held();
    sight.canAttack = attackFreeze_ <= 0 && !Held();
    sight.charged = charge_ >= field.CommonParams().ChargeTime;
    // Only the front pick is described, because UseCard plays the picks strictly from the front.
    if (!picks_.empty()) {
        const CardDetail card = DataManager::Ensure().GetCardDetailData(picks_.front());
        const AttackDetail attack = scene_.GetMasterData().GetAttackData(card.AttackId);
        sight.hasCard = true;
        sight.cardUsable = CardUsable(attack);
        sight.cardHeals = attack.Type == ATTACK_TYPE::RECOVER;
        sight.cardAims = attack.Type == ATTACK_TYPE::ATTACK;
    }
    return sight;
}

int32_t TrainingOpponent::FrontColumn(bool stealBack) const {
    // In its view the player's panels are the opponent's area: a front-column launch starts on the first
    // column holding one, a steal back on its own last column.
    const FieldManager& field = *scene_.GameField;
    const int32_t width = 2 * field.FieldSize.x;
    // These starting values are also the results when no panel matches: a player without panels
    // gives width, which CardUsable reads as an enemy area of 0.
    int32_t column = stealBack ? 0 : width;
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < field.FieldSize.y; ++y) {
            const SingleField* panel = field.GetSingleField(Mirror(x), y);
            if (!panel) continue;
            // x rises, so overwriting keeps the last own column, while the test against width in
            // the next line keeps the first column of the player.
            if (stealBack && panel->GetFieldOwner() == FIELD_OWNER::ENEMY) column = x;
            if (!stealBack && panel->GetFieldOwner() == FIELD_OWNER::OWN && column == width) column = x;
        }
    return column;
}

bool TrainingOpponent::CardUsable(const AttackDetail& attack) const {
    const int32_t width = 2 * scene_.GameField->FieldSize.x;
    // With a width of 6 and the player's first panel in column 3, the area counts as 3 columns: a
    // need of 3 passes and 4 fails.
    return scene_.CurrentTurn >= attack.TurnLimit && width - FrontColumn(false) >= attack.NeedEnemyAreaX;
}

// ---- acting ----

void TrainingOpponent::Update(float dt) {
    // While the field stands still, timers, charge and queued launches keep their values.
    if (!Running()) {
        wasRunning_ = false;
        return;
    }
    if (!wasRunning_) {
        // A fighter's freeze timers start afresh whenever its field runs again, as the player's do.
        wasRunning_ = true;
        moveFreeze_ = attackFreeze_ = 0;
    }
    // The timers run down before Look, so a freeze that ends in this frame already allows an
    // action in it.
    moveFreeze_ -= dt;
    attackFreeze_ -= dt;
    // Capped at ChargeTime, which is the value the charged tests compare with. Unlike the freeze
    // timers, it survives a stop of the field.
    charge_ = std::min(charge_ + dt, scene_.GameField->CommonParams().ChargeTime);
    Act(brain_.Step(Look(), dt));
    // Comes after Act, so a launch queued in this frame also fires its first step in it.
    StepLaunches(dt);
}

bool TrainingOpponent::ActionGoesAhead() {
    float chance = 0;
    int32_t damage = 0;
    for (const st_DebuffData& e : scene_.PlayerChara2->CurrentDebuffs()) {
        // An effect without a cancel chance adds no damage here either.
        if (e.Detail.CancelPercent <= 0) continue;
        chance += e.Detail.CancelPercent;
        damage += e.Detail.Damage;
    }
    // The chances add up: 30 and 20 make 50, so a roll of 0.4 cancels the action and 0.6 lets it
    // go ahead. Without such an effect no number is drawn.
    if (chance <= 0 || brain_.Chance() * 100.f >= chance) return true;
    if (damage > 0) SetHP(scene_.PlayerChara2->GetHP() - damage, -1);
    // A cancelled attack or card also holds movement for at least one move interval.
    moveFreeze_ = std::max(moveFreeze_, scene_.GameField->CommonParams().MoveInterval);
    return false;
}

void TrainingOpponent::Act(OpponentAction action) {
    const bool confused = scene_.PlayerChara2->ExistDebuffType(DEBUFF_TYPE::DEBUFF_CONFUSION);
    // Confusion reverses both axes. Up is normally y - 1, so a confused MoveUp goes to y + 1.
    const int32_t flip = confused ? -1 : 1;
    switch (action) {
    case OpponentAction::None:
        return;
    case OpponentAction::MoveUp:
        return Move(0, -flip);
    case OpponentAction::MoveDown:
        return Move(0, flip);
    case OpponentAction::MoveLeft:
        return Move(-flip, 0);
    case OpponentAction::MoveRight:
        return Move(flip, 0);
    case OpponentAction::Attack:
        return Attack();
    case OpponentAction::UseCard:
        return UseCard();
    }
}

void TrainingOpponent::Move(int32_t dx, int32_t dy) {
    if (moveFreeze_ > 0 || Held()) return;
    // The wait is set before the remaining checks, so a cancelled or blocked move costs as much as
    // a successful one.
    moveFreeze_ = scene_.GameField->CommonParams().MoveInterval;
    if (!ActionGoesAhead()) return;
    // Taken before the move is raised, so it still names the panel being left when the crack is
    // checked below.
    const PanelPos from = Self();
    const PanelPos to{from.x + dx, from.y + dy};
    if (!Standable(to)) return;
    Raise(EEventType::CHARA_MOVE, {to.x, to.y});
    // A cracked panel breaks under the fighter that leaves it, as the opponent's own client decides.
    const SingleField* left = scene_.GameField->GetSingleField(Mirror(from.x), from.y);
    if (left && left->GetFieldState() == FIELD_STATE::CRACK)
        Raise(EEventType::SYSTEM_AREA_CHANGE,
              {from.x, from.y, static_cast<int32_t>(EChangeAreaType::AREA_BREAK)});
}

void TrainingOpponent::Attack() {
    if (attackFreeze_ > 0 || Held()) return;
    const COMMON_PARAMS& common = scene_.GameField->CommonParams();
    if (ActionGoesAhead()) {
        const bool charged = charge_ >= common.ChargeTime;
        // The buff points are fixed when the attack is queued, not when its steps fire. Fire sets
        // the freeze, once for each launch point.
        launches_.push_back({charged ? common.ChargeAttackId : common.NormalAttackId, CARD_ATTRIBUTE::NONE,
                             scene_.GetBuffPoint()});
    }
    // The charge is spent even when an effect cancelled the attack.
    charge_ = 0;
}

void TrainingOpponent::UseCard() {
    // The cancel roll comes last because it can draw a number and cost health. A card cancelled
    // here stays at the front of the picks.
    if (picks_.empty() || attackFreeze_ > 0 || Held() || !ActionGoesAhead()) return;
    const CardDetail card = DataManager::Ensure().GetCardDetailData(picks_.front());
    picks_.erase(picks_.begin());
    const BattleMasterData& master = scene_.GetMasterData();
    const AttackDetail attack = master.GetAttackData(card.AttackId);
    // A card whose turn or area condition fails is lost, as the player's is.
    if (!CardUsable(attack)) return;
    EnemyChara& me = *scene_.PlayerChara2;
    // Read before the effects below are ended, since this one may be among them.
    const int32_t bonus = me.ExistDebuffType(DEBUFF_TYPE::BUFF_CARDATTACK_UP)
                              ? me.GetDebuffDetail(DEBUFF_TYPE::BUFF_CARDATTACK_UP).DebuffCardAttackPoint
                              : 0;
    // The effects that end when a card is played end, each raised as its client raises it.
    std::vector<DEBUFF_TYPE> ended;
    // The types are collected first because raising a removal can change the list being walked.
    for (const st_DebuffData& e : me.CurrentDebuffs())
        if (e.Detail.RecoverCard) ended.push_back(e.Detail.Type);
    for (DEBUFF_TYPE type : ended)
        Raise(EEventType::CHARA_DEBUFF_REMOVE, {static_cast<int32_t>(type)});
    launches_.push_back({attack.AttackId, card.Attribute, bonus + scene_.GetBuffPoint()});
    // A card freezes attacks at once, without waiting for its launch; max keeps a longer freeze
    // already running.
    attackFreeze_ = std::max(attackFreeze_, attack.Freeze);
    moveFreeze_ = std::max(moveFreeze_, master.CommonParams.AttackMoveFreezeTime);
    if (attack.DebuffId != 0 && attack.DebuffPercent > 0) {
        const DebuffDetail debuff = master.GetDebuff(attack.DebuffId);
        // Only effects aimed at the user are handled here, and the roll is drawn last. A
        // DebuffPercent of 30 takes a roll of 0.25 and refuses 0.3.
        if (debuff.Myself && debuff.Type != DEBUFF_TYPE::DEBUFF_NONE &&
            brain_.Chance() * 100.f < attack.DebuffPercent)
            Raise(EEventType::CHARA_DEBUFF_ADD, {attack.DebuffId});
    }
    ++cardsPlayed_;
}

// ---- launches ----

void TrainingOpponent::StepLaunches(float dt) {
    const BattleMasterData& master = scene_.GetMasterData();
    for (auto it = launches_.begin(); it != launches_.end();) {
        const AttackDetail attack = master.GetAttackData(it->attackId);
        const st_Timeline timeline = master.GetSourcePos(attack.SourcePos);
        const auto frames = static_cast<int32_t>(timeline.Frames.size());
        // fired makes a step launch once, on the first frame it is current, however many frames it
        // lasts.
        if (!it->fired) {
            it->fired = true;
            if (it->step < frames) Fire(*it);
        }
        it->interval += dt;
        // An empty timeline is finished at once, without firing.
        bool finished = it->step >= frames;
        // With a Speed of 0.1 and frames of 0.04 s, the sum passes it on the third frame (0.12).
        // The excess 0.02 is dropped and the next step fires a frame later, so a call advances a
        // launch by one step at most.
        if (!finished && it->interval > timeline.Frames[static_cast<size_t>(it->step)].Speed) {
            it->interval = 0;
            ++it->step;
            it->fired = false;
            finished = it->step >= frames;
        }
        it = finished ? launches_.erase(it) : it + 1;
    }
}

void TrainingOpponent::Fire(const Launch& launch) {
    const BattleMasterData& master = scene_.GetMasterData();
    const AttackDetail attack = master.GetAttackData(launch.attackId);
    const st_Timeline timeline = master.GetSourcePos(attack.SourcePos);
    // Column and position are read at each step, so a launch with several steps follows the
    // fighter and any change of panels.
    const int32_t column = FrontColumn(attack.Type == ATTACK_TYPE::AREA_STEAL_REVERSE);
    const COMMON_PARAMS& common = master.CommonParams;
    const bool shot = launch.attackId == common.NormalAttackId || launch.attackId == common.ChargeAttackId;
    for (PanelPos p : LaunchPoints(timeline, static_cast<size_t>(launch.step), Self(), column)) {
        Raise(EEventType::CHARA_ATTACK,
              {p.x, p.y, launch.attackId, static_cast<int32_t>(launch.attribute), launch.buff});
        float freeze = attack.Freeze;
        // Only the normal and charged shots are scaled: a Freeze of 0.5 with a factor of 0.8 gives
        // 0.4. Cards keep the full value.
        if (shot) freeze *= scene_.Player2UserData.Params.AtcBlaze;
        attackFreeze_ = std::max(attackFreeze_, freeze);
        moveFreeze_ = std::max(moveFreeze_, common.AttackMoveFreezeTime);
        // A healing attack heals its user, on its own client.
        if (attack.Type == ATTACK_TYPE::RECOVER)
            SetHP(scene_.PlayerChara2->GetHP() + attack.Damage, launch.attackId);
    }
}

// ---- events ----

void TrainingOpponent::SetHP(int32_t hp, int32_t attackId) {
    const int32_t max = scene_.PlayerChara2->GetMaxHP();
    // Callers may pass any sum: 95 + 10 with a maximum of 100 becomes 100, and a negative value 0.
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    Raise(EEventType::CHARA_HP_CHANGE, {std::clamp(hp, 0, std::max(max, 0)), attackId});
}

void TrainingOpponent::Raise(EEventType type, const CustomEventContent& content) {
    // The event goes straight into the scene within this call, without passing through a server.
    scene_.OnEvent(static_cast<uint8_t>(type), content);
}

} // namespace Tallowmere
