#pragma once
// A field object: a character of type OBJECT standing on one panel, with an owner side and a kind
// (ObjectDetail). The owner's client decides its HP, runs its lifetime and launches its break attack;
// the other client shows it, lets it stop attacks and follows the owner's events.
//
// Template (named by the kind's Resource, assets/ui/battle/objects/): a BaseObject behaviour, with the
// setting "DirectionForChara" (an opponent's object is mirrored horizontally); optional parts OwnVisual
// and EnemyVisual (shown for own / opponent's objects) besides the BaseChara parts (HP text and bar,
// damage text); the clips "Damage" and "Destroy" (the object leaves the screen when "Destroy" ends).
//
// Frame step (also while the field is paused): the BaseChara step; an own object with a LifeTime breaks
// when it has existed that long.
#include "battle/BaseChara.h"
#include "masterdata/BattleRecords.h"

namespace Tallowmere {

class BaseObject : public BaseChara {
public:
    // ---- setting ----
    bool DirectionForChara = false;
    void Configure(const nlohmann::json& props) override;

    void Awake() override;
    void Update() override;

    // The kind, known before the object is placed (the depth rule of "Shield" objects reads it).
    void SetObjectDetail(const ObjectDetail& detail);
    // Sets up a new object: its owner, its id within its owner's list on this client, its kind (looked up
    // in the field's master data unless it was given), the attribute and buff points its break attack
    // carries, the kind's HP as HP and maximum HP, the creation time and sound, the look of its side.
    void init(bool isOwn, int32_t uniqueId, int32_t objectId, CARD_ATTRIBUTE AttType, int32_t BuffPoint);

    using BaseChara::MoveCharactor;
    // The BaseChara move; a "Shield" object then stands 0.1 nearer than the other occupants of its panel.
    bool MoveCharactor(int32_t x, int32_t y) override;
    // Puts the object on (x, y) without the move rule.
    void StandOn(int32_t x, int32_t y);
    // The BaseChara HP change; at 0 (as requested) the object breaks, once: it leaves its list, an own
    // object launches its kind's attack from its panel and raises it, and it is destroyed.
    void SetHP(int32_t newHP, int32_t AttackId) override;
    // Plays "Destroy" when the object has it (it leaves the screen when the clip ends), else leaves the
    // screen at once.
    void DestroyObject();
    // Leaves the screen at once, without animation or break attack (a removal by the opponent).
    void RemoveFromScreen();
    void OnFinishAnimation(const std::string& name) override;

    bool GetIsOwn() const { return _isOwn; }
    bool GetRefrection() const { return _Refrection; }
    int32_t GetUniqueId() const { return _uniqueId; }
    int32_t GetObjectId() const { return _objectId; }
    float GetCreatedTime() const { return CreatedTime; }
    float GetCurrentLifeTime() const { return _currentLifeTime; }
    const ObjectDetail& GetObjectDetail() const { return _detail; }
    CARD_ATTRIBUTE GetAttType() const { return AttType; }
    int32_t GetBuffPoint() const { return BuffPoint; }
    // It broke or was removed: it takes part in nothing any more.
    bool IsGone() const { return _gone; }

    Platform::Node* OwnVisual = nullptr;
    Platform::Node* EnemyVisual = nullptr;

    // An object that goes away leaves the field's lists.
    void OnDestroy() override;

protected:
    bool _isOwn = false;
    int32_t _uniqueId = 0;
    int32_t _objectId = 0;
    float _currentLifeTime = 0;
    bool _Refrection = false;
    CARD_ATTRIBUTE AttType = CARD_ATTRIBUTE::NONE;
    int32_t BuffPoint = 0;
    float CreatedTime = 0;
    ObjectDetail _detail;
    bool _detailSet = false;
    bool _gone = false;
};

} // namespace Tallowmere
