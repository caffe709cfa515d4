#pragma once
// A character standing on one panel: the base of both fighters (MyChara, EnemyChara) and of field
// objects. It holds the position with its glide and hit-test pool, the HP with its bar and texts, the
// status effects with their icons, the skeletal body, and the hooks through which the battle screen
// hears of moves, HP changes, attacks and status effects.
//
// Parts (found by name below the fighter's node when first needed, so they work before the fighter is
// activated): BodyObj (anchor of the skeletal body), PlayerHPText, PlayerHPProgress, DamageText,
// RecoverText and DebuffBody with one icon per status-effect kind (layout property "DebuffIcons": the
// icons' names, kind 0 first; default "DebuffIcon_0" … "DebuffIcon_6"). Every part may be absent.
//
// Frame step (Update, also while paused): the glide toward the target panel, the HP bar, the position
// pool.
#include "battle/BattleSound.h"
#include "battle/BattleTypes.h"
#include "masterdata/BattleRecords.h"
#include "platform/Geometry.h"
#include "platform/Node.h"
#include "platform/Skeleton.h"
#include "platform/Widgets.h"
#include "shell/core/BaseAnimator.h"

#include <deque>
#include <string>
#include <vector>

namespace Tallowmere::Platform {
class Image;
class Text;
} // namespace Tallowmere::Platform

namespace Tallowmere {

class FieldManager;
struct COMMON_PARAMS;

// One carried status effect with its timers.
struct st_DebuffData {
    DebuffDetail Detail;
    float Interval = 0;      // since the last damage tick
    float Time = 0;          // carried for
    int32_t TotalDamage = 0; // HP lost by the bearer while carrying it
};

class BaseChara : public BaseAnimator {
public:
    // ---- hooks ----
    Platform::Event<PanelPos, PanelPos> m_charaMovedEvent;      // old panel, new panel
    Platform::Event<int32_t, int32_t> m_charaHPChangedEvent;    // HP after the change, attack id (or -1)
    Platform::Event<int32_t, int32_t> m_charaNormalAttackEvent; // x, y of the fighter
    Platform::Event<int32_t, int32_t> m_charaChargeAttackEvent;
    Platform::Event<int32_t, int32_t> m_charaCardAttackEvent;
    Platform::Event<int32_t> m_charaDebuffAddEvent;        // debuff id
    Platform::Event<DEBUFF_TYPE> m_charaDebuffRemoveEvent; // kind

    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Update() override;

    // ---- moves ----
    // The move rule; true when the fighter now stands on (x, y).
    virtual bool MoveCharactor(int32_t x, int32_t y);
    virtual bool MoveCharactor(PanelPos pos) { return MoveCharactor(pos.x, pos.y); }
    virtual void NormalAttack();
    virtual void ChargeAttack();
    virtual void CardAttack();
    virtual bool MoveUp();
    virtual bool MoveDown();
    virtual bool MoveLeft();
    virtual bool MoveRight();

    // ---- HP ----
    // HP and maximum HP to v, the bar and the text at once.
    virtual void SetMaxHP(int32_t v);
    virtual void SetHP(int32_t newHP, int32_t AttackId);
    int32_t GetHP() const { return _HP; }
    int32_t GetMaxHP() const { return _MAX_HP; }
    int32_t HPBarFrom() const { return PlayerHPProgress_From; }
    int32_t HPBarTo() const { return PlayerHPProgress_To; }

    // ---- status effects ----
    virtual void AddDebuffType(DEBUFF_TYPE Type);
    virtual void AddDebuff(const DebuffDetail& Debuff);
    bool ExistDebuffType(DEBUFF_TYPE Type) const;
    // The record of the carried entry of that kind, or an all-zero record.
    DebuffDetail GetDebuffDetail(DEBUFF_TYPE Type) const;
    // Damage reduced by the attack reduction of every carried effect (0 to 100 %), rounded to the nearest
    // integer with halves to even.
    virtual int32_t GetDebuffTotalAttackPercent(int32_t Damage) const;
    // -1 when an action may go ahead, else the HP the cancel costs.
    virtual int32_t CheckDebuffActionCancel();
    // Removes the kind and raises the removal (also when it was not carried).
    virtual void RemoveDebuff(DEBUFF_TYPE Type);
    virtual void BlinkDebuff(DEBUFF_TYPE Type, bool blink);
    void RemoveDebuffForUseCard();
    void UpdateDebuffIcon();
    const std::vector<DEBUFF_TYPE>& DebuffTypes() const { return _debuffType; }
    const std::vector<st_DebuffData>& CurrentDebuffs() const { return _currentDebuffDetail; }

    // ---- pause, animation, body ----
    virtual void SetPause(bool p) { _Pause = p; }
    virtual bool GetPause() const { return _Pause; }
    // The clip on the animation player (when it has one), and the same animation once on track 0 of the
    // skeletal body unless the name is "Miss" or "Destroy".
    void PlayAnimation(const std::string& name) override;
    void OnStartAnimation(const std::string& name) override;
    void OnFinishAnimation(const std::string& name) override;
    // Creates the skeletal body of the character art once; "Wait" starts looping 0.1 s later and returns
    // whenever another animation completes.
    void SetCharaBodyData(int32_t ResourceId);
    Platform::SkeletonNode* GetBody() const { return _bodyAnimation.Get(); }

    // ---- accessors ----
    Platform::Node& GetObject() const { return GetNode(); }
    void SetCharaType(CHARA_TYPE type) { _CharaType = type; }
    CHARA_TYPE GetCharaType() const { return _CharaType; }
    PanelPos GetPosition() const { return _currentPosition; }
    PanelPos GetLastPosition() const { return _lastPosition; }
    // The oldest panel of the position pool: for 0.06 s after a move the fighter is still hit where it
    // stood.
    PanelPos GetHitTestPosition() const;
    const std::deque<PanelPos>& PositionPool() const { return _positionPool; }
    Platform::Vec3 TargetPosition() const { return _targetPosition; }
    FieldManager* GetField() const;
    void SetField(FieldManager* field) { Field = field; }

    // Parts, bound on first use.
    Platform::Node* BodyObj = nullptr;
    Platform::Text* PlayerHPText = nullptr;
    Platform::Image* PlayerHPProgress = nullptr;
    Platform::Text* DamageText = nullptr;
    Platform::Text* RecoverText = nullptr;
    Platform::Node* DebuffBody = nullptr;
    std::vector<Platform::Node*> DebuffIcons;

protected:
    void BindParts();
    float FrameTime() const;
    const COMMON_PARAMS& Common() const;
    static void PlaySe(BattleSound::Slot slot) { BattleSound::Play(slot); }
    static void SetText(Platform::Text* text, const std::string& value);
    // Recovery rules after an HP change: recovery rolls and damage thresholds end effects.
    void ApplyDebuffRecovery(int32_t hpBefore, int32_t requestedHP);
    // The timers of the fighter whose client is the authority for it: ticks, durations, blinking.
    void StepDebuffTimers(float dt);
    // The opponent's timers: blinking only, or (in training) also ticks and ends.
    void StepOpponentDebuffTimers(float dt, bool training);

    bool _Pause = false;
    mutable FieldManager* Field = nullptr;
    CHARA_TYPE _CharaType = CHARA_TYPE::OWN;
    PanelPos _currentPosition{};
    PanelPos _lastPosition{};
    Platform::Vec3 _targetPosition{};
    int32_t _HP = 0;
    int32_t _MAX_HP = 0;
    int32_t PlayerHPProgress_From = 0;
    int32_t PlayerHPProgress_To = 0;
    std::deque<PanelPos> _positionPool;
    float _poolRefreshTime = 0;
    float _currentMoveTime = 0;
    std::vector<DEBUFF_TYPE> _debuffType;
    std::vector<st_DebuffData> _currentDebuffDetail;
    bool _createdBodyData = false;
    Platform::Ref<Platform::SkeletonNode> _bodyAnimation;
    static constexpr int32_t _step_progress = 4;

private:
    st_DebuffData* FindDebuff(DEBUFF_TYPE Type);
    bool partsBound_ = false;
    std::vector<std::string> debuffIconNames_;
};

} // namespace Tallowmere
