#pragma once
// The position of the first record of each key in a list, found in O(1) on average: the answer a scan in
// list order would give. Open addressing in one array, so building it costs one allocation however long
// the list (a node-based map costs one per record, which is most of what an index adds to a load).
//
// The keys are read from the list itself: an index is valid only together with the list it was built
// from, until that list changes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Tallowmere {

template <class Key>
class FirstMatchIndex {
public:
    static constexpr size_t npos = SIZE_MAX;

    // keyOf(record) gives a record's key.
    template <class List, class KeyOf>
    void Build(const List& list, KeyOf keyOf) {
        size_t capacity = 8;
        while (capacity < 2 * list.size())
            capacity *= 2;
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
        for (size_t i = 0; i < list.size(); ++i) {
            Key key = keyOf(list[i]);
            for (size_t s = Hash(key) & mask_;; s = (s + 1) & mask_) {
                if (slots_[s] == 0) {
                    slots_[s] = static_cast<uint32_t>(i + 1);
                    break;
                }
                if (keyOf(list[slots_[s] - 1]) == key) break; // a later record of a key is never found
            }
        }
    }

    // The position of the first record with that key, or npos.
    template <class List, class KeyOf>
    size_t Find(const List& list, KeyOf keyOf, Key key) const {
        if (slots_.empty()) return npos;
        for (size_t s = Hash(key) & mask_; slots_[s] != 0; s = (s + 1) & mask_) {
            size_t i = slots_[s] - 1;
            if (keyOf(list[i]) == key) return i;
        }
        return npos;
    }

private:
    static size_t Hash(Key key) {
        if constexpr (std::is_integral_v<Key>)
            return static_cast<size_t>(
                (static_cast<uint64_t>(static_cast<uint32_t>(key)) * 0x9E3779B97F4A7C15ull) >>
                32); // ids are often consecutive or round numbers: spread them
        else
            return std::hash<Key>{}(key);
    }

    std::vector<uint32_t> slots_; // 0 for an empty slot, else the record's position + 1
    size_t mask_ = 0;
};

} // namespace Tallowmere
