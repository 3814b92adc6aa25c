#pragma once
// An ordered map of values with a cursor: Find places the cursor on an entry
// (or the end) and the value is then read at the cursor. Wide-string keys
// order by plain code units, a shorter key first on a common prefix.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "foundation/recset/MVariant.h"

template <class Key>
class CursorMap {
public:
    using Map = std::map<Key, MLib::MVariant>;

    CursorMap() = default;
    // A copy's cursor stands at its own end.
    CursorMap(const CursorMap& other) : map_(other.map_) {}
    CursorMap& operator=(const CursorMap& other) {
        map_ = other.map_;
        cursor_ = map_.end();
        return *this;
    }

    MLib::MVariant& operator[](const Key& key) { return map_[key]; }
    // 1 and the cursor on the entry, or 0 and the cursor at the end.
    int Find(const Key& key) {
        cursor_ = map_.find(key);
        return cursor_ != map_.end() ? 1 : 0;
    }
    bool AtEnd() const { return cursor_ == map_.end(); }
    // std::out_of_range at the end.
    const MLib::MVariant& Value() const {
        if (AtEnd())
            throw std::out_of_range("the cursor is at the end of the map");
        return cursor_->second;
    }
    void Erase(const Key& key) {
        map_.erase(key);
        cursor_ = map_.end();
    }
    void Clear() {
        map_.clear();
        cursor_ = map_.end();
    }

    size_t Size() const { return map_.size(); }
    const Map& Entries() const { return map_; }

private:
    Map map_;
    typename Map::const_iterator cursor_ = map_.end();
};

using VariantMap = CursorMap<std::u16string>;
// The integer-keyed twin.
using IntVariantMap = CursorMap<int32_t>;
