#include "battle/StateDigest.h"

#include "battle/BaseObject.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"

#include <vector>

namespace Tallowmere {

namespace {

// FNV-1a over the four bytes of each word, least significant first (not the memory order), then the
// avalanche of MurmurHash3's finaliser.
class Digest {
public:
    void Add(int32_t value) {
        auto v = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            h_ ^= (v >> shift) & 0xffu;
            h_ *= 16777619u;
        }
    }
    uint32_t Value() const {
        uint32_t h = h_;
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return h;
    }

private:
    uint32_t h_ = 2166136261u;
};

// Owners as the side sees them: 0 the side itself, 1 the other side, 2 none.
int32_t OwnerFor(FIELD_OWNER owner, PlayerSide side) {
    if (owner == FIELD_OWNER::NONE) return 2;
    const bool local = owner == FIELD_OWNER::OWN;
    return (side == PlayerSide::PLAYER) == local ? 0 : 1;
}

} // namespace

uint32_t SideStateDigest(const FieldManager& field, PlayerSide side) {
    if (!field.IsInitialized()) return 0;
    const bool player = side == PlayerSide::PLAYER;
    // A column of this client's view in the side's own view.
    auto column = [&](int32_t x) { return player ? x : field.ReverseXPosition(x); };
    Digest d;

    const BaseChara* fighter = player ? static_cast<const BaseChara*>(field.PlayerChara1)
                                      : static_cast<const BaseChara*>(field.PlayerChara2);
    if (fighter) {
        const PanelPos at = fighter->GetPosition();
        d.Add(column(at.x));
        d.Add(at.y);
        d.Add(fighter->GetHP());
        int32_t kinds = 0;
        for (DEBUFF_TYPE type : fighter->DebuffTypes())
            kinds |= 1 << (static_cast<int32_t>(type) & 31);
        d.Add(kinds);
    } else {
        d.Add(-1);
    }

    // The objects: a sum of one digest each, whatever order the list is in.
    const std::vector<BaseObject*>& objects = player ? field.OwnObjects : field.EnemyObjects;
    uint32_t sum = 0;
    int32_t count = 0;
    for (const BaseObject* object : objects) {
        if (!object || object->IsGone()) continue;
        Digest o;
        const PanelPos at = object->GetPosition();
        o.Add(object->GetUniqueId());
        o.Add(object->GetObjectId());
        o.Add(column(at.x));
        o.Add(at.y);
        o.Add(object->GetHP());
        sum += o.Value();
        ++count;
    }
    d.Add(count);
    d.Add(static_cast<int32_t>(sum));

    // The panels of the side's own area, from its left edge, column by column.
    const int32_t width = field.FieldSize.x, rows = field.FieldSize.y;
    for (int32_t c = 0; c < width; ++c) {
        const int32_t x = player ? c : field.ReverseXPosition(c);
        for (int32_t y = 0; y < rows; ++y) {
            const SingleField* panel = field.GetSingleField(x, y);
            d.Add(panel ? OwnerFor(panel->GetFieldOwner(), side) : -1);
            d.Add(panel ? static_cast<int32_t>(panel->GetFieldState()) : -1);
        }
    }
    return d.Value();
}

uint32_t FieldStateDigest(const FieldManager& field) {
    if (!field.IsInitialized()) return 0;
    Digest d;
    d.Add(static_cast<int32_t>(SideStateDigest(field, PlayerSide::PLAYER)));
    d.Add(static_cast<int32_t>(SideStateDigest(field, PlayerSide::ENEMY)));
    return d.Value();
}

} // namespace Tallowmere
