// The attacks of FieldManager: the launch queue, live attacks with their frame step and marks, the hit
// on one panel, and the specials (panel changes and object placement).
#include "battle/BaseObject.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/Xorshift.h"

#include <algorithm>

namespace Tallowmere {

namespace {
constexpr double kLaunchDelay = 0.06; // between a launch point firing and its attack appearing
} // namespace

// Sets the two basic shots apart from other attacks. HitPanel uses it to give a shot one effect,
// at step 1, where other attacks get a new effect at later steps too.
bool FieldManager::IsShot(int32_t attackId) const {
    const COMMON_PARAMS& common = CommonParams();
    return attackId == common.NormalAttackId || attackId == common.ChargeAttackId;
}

// Tells the opponent about a panel change that was already applied here. A field without a scene
// changes its panels and tells nobody.
void FieldManager::Raise(int32_t x, int32_t y, EChangeAreaType type) {
    if (SceneScript) SceneScript->RaiseAreaChange(x, y, type);
}

// ---- launches ----

void FieldManager::AddAttackQueue(int32_t attackId, CARD_ATTRIBUTE AttType, int32_t BuffPoint) {
    // Only queues the launch; UpdateAttackQueue fires its points step by step from the SourcePos
    // timeline named in the attack's record. The attribute and buff travel with the entry, so they
    // are fixed at the time of queueing.
    st_SourcePos launch;
    launch.Name = MasterData().GetAttackData(attackId).SourcePos;
    launch.AttackId = attackId;
    launch.Attribute = AttType;
    launch.BuffPoint = BuffPoint;
    AttackQueue.push_back(std::move(launch));
}

void FieldManager::UpdateAttackQueue() {
    // Fires the current step of each queued launch once, guarded by Created, then lets its
    // Interval run until the step's Speed is exceeded. The walk covers just the entries present at
    // the start, because the scene calls inside it may queue more.
    float dt = FrameTime();
    const size_t count = AttackQueue.size();
    std::vector<bool> finished(count, false);
    for (size_t n = 0; n < count; ++n) {
        st_Timeline timeline = MasterData().GetSourcePos(AttackQueue[n].Name);
        const auto frames = static_cast<int32_t>(timeline.Frames.size());
        if (!AttackQueue[n].Created) {
            AttackQueue[n].Created = true;
            if (AttackQueue[n].CurrentStep < frames) {
                // A copy, not a reference: the delayed task below needs these values after the
                // queue entry has moved on to another step or been removed.
                const st_SourcePos launch = AttackQueue[n];
                AttackDetail attack = MasterData().GetAttackData(launch.AttackId);
                // Launch points can depend on a column of the field: a reverse steal works from
                // the rightmost own column, other attacks from the leftmost enemy column.
                int32_t column = attack.Type == ATTACK_TYPE::AREA_STEAL_REVERSE ? RightmostOwnFieldX()
                                                                                : LeftmostEnemyFieldX();
                PanelPos fighter = PlayerChara1 ? PlayerChara1->GetPosition() : PanelPos{};
                for (PanelPos p :
                     LaunchPoints(timeline, static_cast<size_t>(launch.CurrentStep), fighter, column)) {
                    // The attack is raised to the opponent at once, while the local attack object
                    // appears kLaunchDelay later. Both use the same point and buff, so the two
                    // clients play the same attack.
                    Tasks().RunDelayed(kLaunchDelay, [this, p, launch] {
                        CreateAttackObject(p.x, p.y, launch.AttackId, false, launch.Attribute,
                                           launch.BuffPoint);
                    });
                    if (SceneScript)
                        SceneScript->RaiseAttack(p.x, p.y, launch.AttackId, launch.Attribute,
                                                 launch.BuffPoint);
                }
            }
        }
        // Taken only now, after the scene calls: if one of them had grown the queue, a reference
        // from before could point at a moved entry.
        st_SourcePos& launch = AttackQueue[n];
        launch.Interval += dt;
        // A source timeline without frames, or a step past its end, launches nothing and is
        // dropped in this same pass.
        if (launch.CurrentStep >= frames) {
            finished[n] = true;
        } else if (launch.Interval > timeline.Frames[static_cast<size_t>(launch.CurrentStep)].Speed) {
            // The surplus time is dropped, not carried over. With a Speed of 0.1 and display
            // frames of 0.04, Interval reads 0.04, 0.08, 0.12; the third pass advances the step
            // and restarts from 0. The next step then fires in the following pass, as Created is
            // cleared.
            launch.Interval = 0;
            ++launch.CurrentStep;
            launch.Created = false;
            finished[n] = launch.CurrentStep >= frames;
        }
    }
    // Closes the gaps in place and keeps the launch order. With three entries and the second
    // finished, the third moves to slot 1 and the queue shrinks to two. Entries from count upward
    // were added during the walk, have no finished flag and must stay.
    size_t kept = 0;
    for (size_t n = 0; n < AttackQueue.size(); ++n) {
        if (n < count && finished[n]) continue;
        if (kept != n) AttackQueue[kept] = std::move(AttackQueue[n]);
        ++kept;
    }
    AttackQueue.resize(kept);
}

// ---- live attacks ----

void FieldManager::CreateAttackObject(int32_t x, int32_t y, int32_t attackId, bool enemy,
                                      CARD_ATTRIBUTE AttType, int32_t BuffPoint) {
    // Turns a launch into a live attack with its own copy of the record and timeline. It is used
    // for local launches, received attacks and reflections; enemy is stored as reverse and decides
    // whose view the start panel is in and whose marks, parameters and targets apply.
    AttackDetail detail = MasterData().GetAttackData(attackId);
    st_Timeline timeline = MasterData().GetTimeline(detail.Timeline);
    PanelPos start{x, y};
    // Random cells are drawn once, here, and stored in the timeline. The strike forecast, the hits
    // and the travel effects all read that stored timeline, so they agree on the cells; drawing
    // later would let them differ.
    if (timeline.Random) {
        FIELD_FILTER filter = timeline.FieldFilter;
        Xorshift& random = RandomXor();
        timeline = FixRandomFrames(
            timeline, start, enemy, Extent(),
            [this, filter, enemy](PanelPos target) { return CheckAttackFilter(filter, enemy, target); },
            [&random](int32_t count) { return random.RandomRange(0, count); });
    }
    st_AttackObject attack;
    attack.startPosition = start;
    attack.attackId = attackId;
    attack.reverse = enemy;
    attack.Detail = detail;
    attack.Attribute = AttType;
    attack.BuffPoint = BuffPoint;
    attack.FixedTimeline = std::move(timeline);
    AttackObjects.push_back(std::move(attack));
    const st_AttackObject& created = AttackObjects.back();

    // Healing takes effect on creation, without waiting for a timeline step, and goes to the local
    // fighter whatever enemy says. ReceiveAttack therefore must not create attack objects for
    // RECOVER, or the opponent's heal would raise the local HP. In playback the HP is left alone.
    if (detail.Type == ATTACK_TYPE::RECOVER && PlayerChara1 && !playback_)
        PlayerChara1->SetHP(PlayerChara1->GetHP() + detail.Damage, attackId);
    if (!detail.Effect.empty()) Effects().CreateTravelEffects(*this, created);
}

void FieldManager::ReceiveAttack(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE AttType,
                                 int32_t BuffPoint) {
    // An attack starts where its fighter or object stands: a start off the field is no attack of a sound
    // client, and its patterns would be laid out far outside every panel.
    if (!IsInside(x, y)) {
        CommonUtils::LogWarningFormat("received attack {} from ({}, {}) off the field is not applied",
                                      attackId, x, y);
        return;
    }
    AttackDetail detail = MasterData().GetAttackData(attackId);
    // The start stays in the sender's view; the attack is marked as reversed, and the mirroring
    // happens when its cells are converted. The fighter's animation plays for RECOVER as well,
    // although no attack object is made for it.
    if (detail.Type != ATTACK_TYPE::RECOVER) CreateAttackObject(x, y, attackId, true, AttType, BuffPoint);
    if (PlayerChara2 && !detail.AnimationName.empty()) PlayerChara2->PlayAnimation(detail.AnimationName);
}

int32_t FieldManager::CreateEffect(const st_AttackObject& Attack, int32_t x, int32_t y) {
    // The id is used up whether or not the effects hook shows anything, so numbering does not
    // depend on the hook. A shot keeps its id in createdEffectId, through which its beam is
    // destroyed later.
    int32_t id = nextEffectId++;
    Effects().CreateEffect(*this, Attack, x, y, id);
    return id;
}

int32_t FieldManager::OwnAttackMark(int32_t x, int32_t y) const {
    return initialized_ && IsInside(x, y) ? ownAttackGrid_[Index(x, y)] : 0;
}

int32_t FieldManager::EnemyAttackMark(int32_t x, int32_t y) const {
    return initialized_ && IsInside(x, y) ? enemyAttackGrid_[Index(x, y)] : 0;
}

float FieldManager::StrikeWait(int32_t x, int32_t y) const {
    return initialized_ && IsInside(x, y) ? strikeWaitGrid_[Index(x, y)] : 0.f;
}

void FieldManager::UpdateAttackObject() {
    // Marks and waits describe a single display frame: they are cleared, rebuilt by the walk over
    // the live attacks, and then handed to the panels. The beams of attacks that stopped are
    // collected on the way and destroyed together at the end.
    std::fill(ownAttackGrid_.begin(), ownAttackGrid_.end(), 0);
    std::fill(enemyAttackGrid_.begin(), enemyAttackGrid_.end(), 0);
    std::fill(strikeWaitGrid_.begin(), strikeWaitGrid_.end(), 0.f);
    endedBeams_.clear();
    float dt = FrameTime();
    const int32_t normalId = CommonParams().NormalAttackId, chargeId = CommonParams().ChargeAttackId;

    // From the last to the first: attacks created during the walk (reflections, break attacks) are
    // appended and wait for the next frame.
    for (size_t n = AttackObjects.size(); n-- > 0;) {
        st_AttackObject& attack = AttackObjects[n];
        AttackDetail data = MasterData().GetAttackData(attack.attackId);
        // Shots take their damage and step time from the level parameters of the side that fired
        // them, so a reversed attack reads the opponent's. Other attacks keep the values of their
        // record.
        st_LevelData params =
            SceneScript ? (attack.reverse ? SceneScript->GetPlayer2Params() : SceneScript->GetPlayer1Params())
                        : st_LevelData{};
        bool shot = attack.attackId == normalId || attack.attackId == chargeId;
        if (attack.attackId == normalId) {
            data.Damage = params.Atc;
        } else if (attack.attackId == chargeId) {
            data.Damage = params.AtcCharge;
        }
        const st_Timeline& timeline = attack.FixedTimeline;
        const auto frames = static_cast<int32_t>(timeline.Frames.size());
        if (attack.currentStep >= frames) { // a timeline without frames
            AttackObjects.erase(AttackObjects.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        const st_Frame& frame = timeline.Frames[static_cast<size_t>(attack.currentStep)];
        // AtcSpd scales the length of a shot's step, so a smaller value makes it faster: a Speed
        // of 0.2 with AtcSpd 0.5 gives steps of 0.1 seconds.
        float stepTime = frame.Speed * (shot ? params.AtcSpd : 1.f);
        PanelPos anchor{timeline.AnchorX, timeline.AnchorY};

        // Where the next frame will strike, and how soon.
        if (attack.currentStep + 1 < frames) {
            // The share of the current step already elapsed, growing toward 1 as the strike comes
            // near: 0.05 seconds into a step of 0.2 gives 0.25. A step of no length gives 0
            // instead of a division by zero.
            float wait = stepTime > 0 ? attack.interval / stepTime : 0.f;
            ConvertFieldPosition(timeline.Frames[static_cast<size_t>(attack.currentStep) + 1].Positions,
                                 attack.startPosition, anchor, timeline.Absolute, attack.reverse,
                                 [&](int32_t, int32_t, PanelPos target) {
                                     if (!CheckAttackFilter(timeline.FieldFilter, attack.reverse, target))
                                         return;
                                     // Where several attacks will strike the same panel, the one
                                     // furthest through its step wins.
                                     float& cell = strikeWaitGrid_[Index(target.x, target.y)];
                                     cell = std::max(cell, wait);
                                 });
        }
        // Frame 0 is the lead-in; later frames hit anew in every display frame.
        if (attack.currentStep >= 1) {
            ConvertFieldPosition(frame.Positions, attack.startPosition, anchor, timeline.Absolute,
                                 attack.reverse,
                                 [&](int32_t, int32_t, PanelPos target) { HitPanel(attack, data, target); });
            // Set after the whole pattern has been handled, so all cells of the step get their
            // special and effect in its first display frame and none in the following ones. Damage
            // is limited separately, by damagedChara and the lists of damaged object ids.
            attack.Executed = true;
            attack.EffectCreated = true;
        }

        bool passed = false;
        attack.interval += dt;
        // Clearing both flags lets the next step run its specials and effects again. An attack
        // whose last step has run out is removed below in the same pass.
        if (attack.interval > stepTime) {
            ++attack.currentStep;
            attack.interval = 0;
            attack.Executed = false;
            attack.EffectCreated = false;
            passed = attack.currentStep >= frames;
        }
        // An attack without Penetration ends at its first fighter or object. damagedChara is also
        // set when a ground attack meets a broken panel, so that ends it here too. A penetrating
        // attack runs to the end of its timeline.
        bool stopped = !data.Penetration && (attack.damagedChara || attack.HasHitObject());
        if (stopped && attack.createdEffectId != -1) endedBeams_.push_back(attack.createdEffectId);
        // The index is still right after reflections were created, since new attacks are appended
        // behind n and the walk goes downward.
        if (passed || stopped) AttackObjects.erase(AttackObjects.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // Covers both halves of the field, hence twice FieldSize.x. A panel threatened by both sides
    // shows the opponent's mark.
    for (int32_t x = 0; x < 2 * FieldSize.x; ++x) {
        for (int32_t y = 0; y < FieldSize.y; ++y) {
            size_t i = Index(x, y);
            SingleField* panel = _SingleFields[i];
            if (!panel) continue;
            panel->SetDamageType(enemyAttackGrid_[i] == 1 ? DAMAGE_TYPE::ENEMY
                                 : ownAttackGrid_[i] == 1 ? DAMAGE_TYPE::OWN
                                                          : DAMAGE_TYPE::NONE);
            panel->SetDamageCreateTime(strikeWaitGrid_[i]);
        }
    }
    if (!endedBeams_.empty()) Effects().DestroyBeams(endedBeams_);
}

void FieldManager::ApplyHitDebuff(BaseChara& fighter, const AttackDetail& data) {
    // Puts the attack's status effect on the fighter that was hit, if the roll succeeds. An effect
    // flagged Myself is not meant for the target and is left out.
    if (data.DebuffId == 0) return; // no status effect
    DebuffDetail debuff = MasterData().GetDebuff(data.DebuffId);
    if (debuff.Type == DEBUFF_TYPE::DEBUFF_NONE || debuff.Myself || data.DebuffPercent <= 0) return;
    if (CommonUtils::RandomPercent(data.DebuffPercent)) fighter.AddDebuff(debuff);
}

void FieldManager::HitPanel(st_AttackObject& attack, const AttackDetail& data, PanelPos target) {
    // Resolves one panel in a fixed order: threat mark, local objects, hit effect, opponent's
    // objects, fighters, special, broken ground. The order matters, because an object hit here
    // covers the local fighter on its panel and a reflection suppresses the hit effect.
    const bool own = !attack.reverse;
    if (!CheckAttackFilter(attack.FixedTimeline.FieldFilter, attack.reverse, target)) return;

    int32_t A = 0;
    if (data.AddDamageByAreaCount >= 1) {
        int32_t owned = own ? TotalOwnAreaCount() : TotalEnemyAreaCount();
        // The bonus grows as the attacker's side holds fewer panels. On a half of 3 by 3 with 7
        // panels owned and a factor of 5, A is 5 * (9 - 7) = 10; holding more than 9 gives 0, not
        // a penalty.
        A = std::max(0, data.AddDamageByAreaCount * (FieldSize.x * FieldSize.y - owned));
    }
    const int32_t D = data.Damage, B = attack.BuffPoint;
    const int32_t total = A + D + B;
    // Attacks that deal no damage, such as a pure panel change, leave no threat mark and, further
    // down, create no hit effect.
    if (total > 0) (own ? ownAttackGrid_ : enemyAttackGrid_)[Index(target.x, target.y)] = 1;

    const int32_t normalId = CommonParams().NormalAttackId;
    // The buff carried by a returned shot: a hit of 50 against a normal attack recorded with 10
    // gives 40, which is added to the normal attack's damage when it lands.
    auto reflectBuff = [&] { return data.Damage - MasterData().GetAttackData(normalId).Damage; };

    // Local objects take the damage; a mirror sends the hit back as a normal attack.
    bool covered = false, reflected = false;
    // Walks a copy, so the loop stays valid if a hit makes an object leave OwnObjects. The IsGone
    // test skips objects that went away in the meantime.
    std::vector<BaseObject*> local = OwnObjects;
    for (BaseObject* object : local) {
        if (!object || object->IsGone() || object->GetPosition() != target) continue;
        const ObjectDetail& kind = object->GetObjectDetail();
        if (!((kind.HitAttack && own) || (kind.HitEnemyAttack && !own))) continue;
        if (st_AttackObject::Contains(attack.damagedObjectIds, object->GetUniqueId())) continue;
        // A breaking attack sets the HP to 0 whatever is left. The id is recorded even in
        // playback, where the HP is not touched, because the attack must still stop at the object.
        if (!playback_) object->SetHP(data.Break ? 0 : object->GetHP() - total, attack.attackId);
        attack.damagedObjectIds.push_back(object->GetUniqueId());
        covered = true;
        // In playback the reflected shot comes as its own recorded attack.
        if (object->GetRefrection() && !data.Break && !playback_) {
            BattleSound::Play(&SoundManager::SE_REFLECT);
            PanelPos at = object->GetPosition();
            int32_t buff = reflectBuff();
            CreateAttackObject(at.x, at.y, normalId, false, attack.Attribute, buff);
            if (SceneScript) SceneScript->RaiseAttack(at.x, at.y, normalId, attack.Attribute, buff);
            reflected = true;
        }
    }

    if (!reflected && !attack.EffectCreated && total > 0) {
        // Other attacks show an effect on each struck panel once per step. A shot gets its beam
        // only at step 1, and the id is kept so the beam can be destroyed when the shot is
        // stopped.
        if (!IsShot(attack.attackId)) {
            CreateEffect(attack, target.x, target.y);
        } else if (attack.currentStep == 1) {
            attack.createdEffectId = CreateEffect(attack, target.x, target.y);
        }
    }

    // The opponent's objects: its client decides their HP; here they only stop the attack.
    std::vector<BaseObject*> opponents = EnemyObjects;
    for (BaseObject* object : opponents) {
        if (!object || object->IsGone() || object->GetPosition() != target) continue;
        const ObjectDetail& kind = object->GetObjectDetail();
        // The flags are seen from the object's owner, so they swap for the opponent's objects: a
        // local attack is an enemy attack to them and needs HitEnemyAttack.
        if (!((kind.HitEnemyAttack && own) || (kind.HitAttack && !own))) continue;
        if (st_AttackObject::Contains(attack.damagedEnemyObjectIds, object->GetUniqueId())) continue;
        attack.damagedEnemyObjectIds.push_back(object->GetUniqueId());
    }

    MyChara* me = PlayerChara1;
    EnemyChara* opponent = PlayerChara2;
    if (playback_ && !own && !covered && me && !me->GetPause() && me->GetHitTestPosition() == target) {
        attack.damagedChara = true; // it stops here as it did; the HP comes with the recorded events
    } else if (!own && !covered && me && !me->GetPause() && me->GetHitTestPosition() == target &&
               !attack.damagedChara) {
        // Against a frozen fighter FreezeDamage replaces the base damage, with -1 meaning no
        // special value. With D 30, FreezeDamage 60, B 5 and A 0 the sum is 65, which the
        // opponent's status effects then scale.
        int32_t base = data.FreezeDamage != -1 && me->ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE)
                           ? data.FreezeDamage
                           : D;
        int32_t damage = opponent ? opponent->GetDebuffTotalAttackPercent(base + B + A) : base + B + A;
        if (data.Blow) me->ForceMoveLeft();
        // A breaking attack removes the shield and nothing is sent back. Otherwise a normal attack
        // is queued, so the return shot passes through the launch queue and is raised to the
        // opponent like any other launch.
        if (me->ExistDebuffType(DEBUFF_TYPE::BUFF_SHIELD)) {
            if (data.Break) {
                me->RemoveDebuff(DEBUFF_TYPE::BUFF_SHIELD);
            } else {
                BattleSound::Play(&SoundManager::SE_REFLECT);
                AddAttackQueue(normalId, attack.Attribute, reflectBuff());
            }
        }
        me->SetHP(me->GetHP() - damage, attack.attackId);
        ApplyHitDebuff(*me, data);
        attack.damagedChara = true;
    }
    // In a match the local hit only stops the attack, since the opponent's client decides its own
    // HP. Training has no such client, so damage and status effect are applied here.
    if (own && opponent && opponent->GetPosition() == target && !attack.damagedChara) {
        attack.damagedChara = true;
        if (IsTraining()) {
            opponent->SetHP(opponent->GetHP() - total, attack.attackId);
            ApplyHitDebuff(*opponent, data);
        }
    }

    // Each client runs the specials that hit its own side and raises the result; the opponent's
    // are left to its client except in training. Executed limits this to once per step, or a panel
    // would be changed again in each display frame.
    if (!attack.Executed && !playback_) {
        if (!own) {
            ExecuteSpecial(attack.Detail, attack.Attribute, target, playerSide);
        } else if (IsTraining()) {
            ExecuteSpecial(attack.Detail, attack.Attribute, target, enemySide);
        }
    }

    SingleField* panel = GetSingleField(target);
    // Uses the fighter flag as a stop signal: a ground attack cannot pass a hole. Even with
    // Penetration, which keeps the attack alive, it damages no fighter afterwards.
    if (panel && panel->GetFieldState() == FIELD_STATE::BREAK && data.Ground) attack.damagedChara = true;
}

// ---- specials ----

bool FieldManager::ExecuteSpecial(const AttackDetail& attackDetail, CARD_ATTRIBUTE detailAttribute,
                                  PanelPos receivePos, const PlayerSideManager& side) {
    // Applies the attack's special to one panel from the point of view of the side that was hit,
    // and returns whether it took full effect. Types without a special return false.
    SingleField* panel = GetSingleField(receivePos);
    if (!panel) return false;
    const int32_t x = receivePos.x, y = receivePos.y;
    const bool onSideFighter = side.OwnChara && side.OwnChara->GetPosition() == receivePos;
    // Changes the local panel first and then raises the same change, so both clients end with the
    // same field.
    auto change = [&](EChangeAreaType type) {
        areaChange(x, y, type, side);
        Raise(x, y, type);
    };
    switch (attackDetail.Type) {
    case ATTACK_TYPE::AREA_STEAL:
        // A panel can be stolen only from the side that was hit, and not while that side's fighter
        // stands on it.
        if (onSideFighter || panel->GetFieldOwner() != side.FieldOwner) return false;
        change(EChangeAreaType::AREA_STEAL);
        return true;
    case ATTACK_TYPE::AREA_STEAL_REVERSE:
        if (onSideFighter || panel->GetFieldOwner() != side.OpponentFieldOwner) return false;
        change(EChangeAreaType::AREA_STEAL_REVERSE);
        return true;
    case ATTACK_TYPE::AREA_BREAK:
        // A panel under the side's fighter is only cracked, never broken, by this special; the
        // result is false because the break did not happen.
        if (onSideFighter) {
            change(EChangeAreaType::AREA_CRACK);
            return false;
        }
        change(EChangeAreaType::AREA_BREAK);
        return true;
    case ATTACK_TYPE::AREA_CRACK:
        change(EChangeAreaType::AREA_CRACK);
        return true;
    case ATTACK_TYPE::OBJECT:
        return PlaceObject(attackDetail, detailAttribute, receivePos, side, onSideFighter);
    default:
        return false;
    }
}

bool FieldManager::PlaceObject(const AttackDetail& attackDetail, CARD_ATTRIBUTE detailAttribute, PanelPos pos,
                               const PlayerSideManager& side, bool onSideFighter) {
    const int32_t kindId = attackDetail.ObjectId;
    ObjectDetail kind = MasterData().GetObjectData(kindId);
    // Only a Ride object may share a panel with the side's fighter.
    bool allowed = kind.Ride || !onSideFighter;
    if (BaseObject* existing = GetObject(pos)) {
        if (!existing->GetObjectDetail().Ride) return false;
        // A ride object gives way to the new one.
        if (existing->GetIsOwn()) {
            // The id is raised before the object is destroyed, with 0 for a local object and 1 for
            // the opponent's. The object leaves the field's list before DestroyObject runs.
            if (SceneScript) SceneScript->RaiseDestroyObject(0, existing->GetUniqueId());
            RemoveOwnObject(existing);
        } else {
            if (SceneScript) SceneScript->RaiseDestroyObject(1, existing->GetUniqueId());
            RemoveEnemyObject(existing);
        }
        existing->DestroyObject();
    }
    SingleField* panel = GetSingleField(pos);
    if (!allowed || !panel || panel->GetFieldState() == FIELD_STATE::BREAK) return false;
    // Reached only once all checks have passed, so a refused placement does not trigger this
    // deletion.
    if (!kind.Ride) DeleteYoungerUnridableObject();
    int32_t buff = SceneScript ? SceneScript->GetBuffPoint() : 0;
    // An object belongs to the side whose attack placed it: the opponent's when the local side is hit.
    CreateObject(side.PlayerSide != PlayerSide::ENEMY, pos.x, pos.y, kindId, detailAttribute, buff);
    if (SceneScript) SceneScript->RaiseCreateObject(pos.x, pos.y, kindId, detailAttribute, buff);
    return true;
}

} // namespace Tallowmere
