#pragma once
// A row of a pattern grid: true for a set cell. Rows are a field's width (a handful of cells) and the
// master data holds tens of thousands of them, so up to 64 cells live in the row itself and only a
// longer row takes a heap block. Reads and writes as a JSON list of true and false.
#include "net/Json.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Tallowmere {

class FlagRow {
public:
    using value_type = bool;

    class const_iterator {
    public:
        using value_type = bool;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const FlagRow* row, size_t i) : row_(row), i_(i) {}
        bool operator*() const { return (*row_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const FlagRow* row_ = nullptr;
        size_t i_ = 0;
    };

    FlagRow() = default;
    FlagRow(std::initializer_list<bool> cells) {
        for (bool c : cells)
            push_back(c);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return Spilled() ? more_.capacity() : kInline; }
    void reserve(size_t n) {
        if (n > kInline) more_.reserve(n);
    }
    bool operator[](size_t i) const { return Spilled() ? bool(more_[i]) : ((bits_ >> i) & 1u) != 0; }
    void push_back(bool cell) {
        if (size_ < kInline) {
            bits_ |= uint64_t{cell} << size_;
        } else {
            if (size_ == kInline) {
                more_.clear();
                for (size_t i = 0; i < kInline; ++i)
                    more_.push_back(((bits_ >> i) & 1u) != 0);
            }
            more_.push_back(cell);
        }
        ++size_;
    }
    void clear() {
        bits_ = 0;
        size_ = 0;
        more_.clear();
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    friend bool operator==(const FlagRow& a, const FlagRow& b) {
        if (a.size_ != b.size_) return false;
        if (!a.Spilled()) return a.bits_ == b.bits_;
        return a.more_ == b.more_;
    }

private:
    static constexpr size_t kInline = 64;
    bool Spilled() const { return size_ > kInline; }

    uint64_t bits_ = 0; // cells 0..63 while the row is no longer than that
    size_t size_ = 0;
    std::vector<bool> more_; // every cell, once the row is longer
};

} // namespace Tallowmere

template <>
struct Tallowmere::Platform::Json::IsVector<Tallowmere::FlagRow> : std::true_type {};
