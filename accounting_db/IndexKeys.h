#pragma once
// Key kinds of the index files: how a key is stored in a page, how two stored
// keys compare, and the page layouts of the kind. The layouts are the file
// format shared with the back office; every offset is checked below.
//
// Page, any kind (integers little-endian):
//   +0  leaf flag, 16-bit: 1 leaf, 0 inner
//   +2  entries in use, 16-bit
//   leaf:  keys[capacity], record numbers[capacity] (32-bit), next leaf (32-bit)
//   inner: keys[capacity], record numbers[capacity], children[capacity + 1]
// A page splits when an insert fills it to its capacity; the old page keeps
// the first `left` entries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/mlib/CTime.h"
#include "foundation/mlib/Collation.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/DTime.h"
#include "foundation/mlib/LittleEndian.h"
#include "foundation/mlib/MString.h"
#include "foundation/mlib/MWString.h"

namespace index_detail {

using MLib::LoadLE;
using MLib::StoreLE;

}  // namespace index_detail

struct PageLayout {
    int keys;      // offset of the key array
    int records;   // offset of the record numbers
    int links;     // leaf: the next-leaf field; inner: the children
    int capacity;  // entries at which the page splits
    int left;      // entries the old page keeps at a split
};

// Integers compare by value.
template <class T>
struct IntegerKeyOrder {
    static int Compare(const unsigned char* a, const unsigned char* b) {
        const auto x = index_detail::LoadLE<T>(a), y = index_detail::LoadLE<T>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    static std::string Describe(const unsigned char* k) { return std::to_string(index_detail::LoadLE<T>(k)); }
    static bool Terminated(const unsigned char*) { return true; }
};

// One format per distinct page layout and comparison. Instances of the two
// trees with the same format read and write each other's files.
struct Int32Format : IntegerKeyOrder<int32_t> {
    static constexpr int kKeySize = 4;
    static constexpr int kPageSize = 1016;
    static constexpr PageLayout kLeaf{4, 508, 1012, 126, 63};
    static constexpr PageLayout kInner{4, 340, 676, 84, 42};
};

struct UInt32Format : IntegerKeyOrder<uint32_t> {
    static constexpr int kKeySize = 4;
    static constexpr int kPageSize = 1016;
    static constexpr PageLayout kLeaf = Int32Format::kLeaf;
    static constexpr PageLayout kInner = Int32Format::kInner;
};

// 64-bit time, low 32 bits first.
struct Int64Format : IntegerKeyOrder<int64_t> {
    static constexpr int kKeySize = 8;
    static constexpr int kPageSize = 1016;
    static constexpr PageLayout kLeaf{4, 676, 1012, 84, 42};
    static constexpr PageLayout kInner{4, 508, 760, 63, 31};
};

// Narrow text of code page 1250, compared through the Serbian collation with
// case folded, within the width whether or not a NUL ends it.
template <size_t N>
struct TextFormat;

template <size_t N>
struct TextFormatBase {
    static constexpr int kKeySize = static_cast<int>(N);
    static int Compare(const unsigned char* a, const unsigned char* b) {
        return MLib::CollateCompareNoCase(std::string_view(reinterpret_cast<const char*>(a), N),
                                          std::string_view(reinterpret_cast<const char*>(b), N));
    }
    static std::string Describe(const unsigned char* k);
    // Every key the programs store ends in a NUL within its width.
    static bool Terminated(const unsigned char* k) { return std::memchr(k, 0, N) != nullptr; }
};

template <>
struct TextFormat<8> : TextFormatBase<8> {
    static constexpr int kPageSize = 1016;
    static constexpr PageLayout kLeaf = Int64Format::kLeaf;
    static constexpr PageLayout kInner = Int64Format::kInner;
};

template <>
struct TextFormat<15> : TextFormatBase<15> {
    static constexpr int kPageSize = 1020;
    static constexpr PageLayout kLeaf{4, 799, 1011, 53, 26};
    static constexpr PageLayout kInner{4, 664, 840, 44, 22};
};

template <>
struct TextFormat<38> : TextFormatBase<38> {
    static constexpr int kPageSize = 1020;
    static constexpr PageLayout kLeaf{4, 916, 1012, 24, 12};
    static constexpr PageLayout kInner{4, 840, 928, 22, 11};
};

// UTF-16 text of 30 units, compared by code unit; the shorter text first.
struct WideTextFormat {
    static constexpr size_t kUnits = 30;
    static constexpr int kKeySize = 60;
    static constexpr int kPageSize = 960;
    static constexpr PageLayout kLeaf{4, 844, 900, 14, 7};
    static constexpr PageLayout kInner{4, 844, 900, 14, 7};
    static int Compare(const unsigned char* a, const unsigned char* b) {
        for (size_t i = 0; i < kUnits; ++i) {
            const auto x = index_detail::LoadLE<uint16_t>(a + 2 * i);
            const auto y = index_detail::LoadLE<uint16_t>(b + 2 * i);
            if (x != y)
                return x == 0 ? -1 : y == 0 ? 1 : x < y ? -1 : 1;
            if (x == 0)
                return 0;
        }
        return 0;
    }
    static std::string Describe(const unsigned char* k);
    static bool Terminated(const unsigned char* k) {
        for (size_t i = 0; i < kUnits; ++i)
            if (index_detail::LoadLE<uint16_t>(k + 2 * i) == 0)
                return true;
        return false;
    }
};

namespace index_detail {

// The arrays of both layouts are packed and fit in the page.
template <class F>
constexpr bool LayoutFits() {
    const PageLayout& l = F::kLeaf;
    const PageLayout& i = F::kInner;
    return l.keys == 4 && i.keys == 4 &&
           l.records == l.keys + l.capacity * F::kKeySize && l.links == l.records + l.capacity * 4 &&
           l.links + 4 <= F::kPageSize &&
           i.records == i.keys + i.capacity * F::kKeySize && i.links == i.records + i.capacity * 4 &&
           i.links + (i.capacity + 1) * 4 <= F::kPageSize &&
           l.left >= 1 && l.left < l.capacity && i.left >= 1 && i.left < i.capacity &&
           l.capacity < 65536 && i.capacity < 65536;
}

}  // namespace index_detail

static_assert(index_detail::LayoutFits<Int32Format>());
static_assert(index_detail::LayoutFits<UInt32Format>());
static_assert(index_detail::LayoutFits<Int64Format>());
static_assert(index_detail::LayoutFits<TextFormat<8>>());
static_assert(index_detail::LayoutFits<TextFormat<15>>());
static_assert(index_detail::LayoutFits<TextFormat<38>>());
static_assert(index_detail::LayoutFits<WideTextFormat>());

// The file format's own figures: page sizes, what the inner arrays fill, the
// unused tail of a leaf after its next-leaf field, and the splits.
static_assert(Int32Format::kPageSize == 1016 && Int32Format::kInner.links + 85 * 4 == 1016);
static_assert(Int32Format::kLeaf.capacity - Int32Format::kLeaf.left == 63);
static_assert(Int32Format::kInner.capacity - Int32Format::kInner.left == 42);
static_assert(Int64Format::kInner.links + 64 * 4 == 1016 && Int64Format::kLeaf.links == 1012);
static_assert(Int64Format::kLeaf.capacity - Int64Format::kLeaf.left == 42);
static_assert(Int64Format::kInner.capacity - Int64Format::kInner.left == 32);
static_assert(TextFormat<8>::kKeySize == 8 && TextFormat<8>::kPageSize == 1016);
static_assert(TextFormat<15>::kPageSize - (TextFormat<15>::kLeaf.links + 4) == 5);
static_assert(TextFormat<15>::kInner.links + 45 * 4 == 1020);
static_assert(TextFormat<15>::kLeaf.capacity - TextFormat<15>::kLeaf.left == 27);
static_assert(TextFormat<15>::kInner.capacity - TextFormat<15>::kInner.left == 22);
static_assert(TextFormat<38>::kPageSize - (TextFormat<38>::kLeaf.links + 4) == 4);
static_assert(TextFormat<38>::kInner.links + 23 * 4 == 1020);
static_assert(TextFormat<38>::kLeaf.capacity - TextFormat<38>::kLeaf.left == 12);
static_assert(TextFormat<38>::kInner.capacity - TextFormat<38>::kInner.left == 11);
static_assert(WideTextFormat::kPageSize - (WideTextFormat::kLeaf.links + 4) == 56);
static_assert(WideTextFormat::kInner.links + 15 * 4 == 960);
static_assert(WideTextFormat::kLeaf.capacity - WideTextFormat::kLeaf.left == 7);
static_assert(WideTextFormat::kInner.capacity - WideTextFormat::kInner.left == 7);

// The key kinds: the C++ type a caller passes and its stored form.
template <class K>
struct IndexKey;

template <>
struct IndexKey<int> {
    using Format = Int32Format;
    static void Store(unsigned char* to, int key) { index_detail::StoreLE<int32_t>(to, key); }
    static int Load(const unsigned char* from) { return index_detail::LoadLE<int32_t>(from); }
};

// The in-memory builder of 32-bit files; a key keeps its low 32 bits.
template <>
struct IndexKey<long> {
    using Format = Int32Format;
    static void Store(unsigned char* to, long key) { index_detail::StoreLE<int32_t>(to, static_cast<int32_t>(key)); }
    static long Load(const unsigned char* from) { return index_detail::LoadLE<int32_t>(from); }
};

template <>
struct IndexKey<unsigned> {
    using Format = UInt32Format;
    static void Store(unsigned char* to, unsigned key) { index_detail::StoreLE<uint32_t>(to, key); }
    static unsigned Load(const unsigned char* from) { return index_detail::LoadLE<uint32_t>(from); }
};

template <>
struct IndexKey<MLib::DTime> {
    using Format = Int32Format;
    static void Store(unsigned char* to, MLib::DTime key) { index_detail::StoreLE<int32_t>(to, key.GetValue()); }
    static MLib::DTime Load(const unsigned char* from) {
        return MLib::DTime::FromValue(index_detail::LoadLE<int32_t>(from));
    }
};

template <>
struct IndexKey<MLib::CTime> {
    using Format = Int64Format;
    static void Store(unsigned char* to, MLib::CTime key) { index_detail::StoreLE<int64_t>(to, key.GetTime()); }
    static MLib::CTime Load(const unsigned char* from) { return MLib::CTime(index_detail::LoadLE<int64_t>(from)); }
};

template <size_t N>
struct IndexKey<MLib::MString<N>> {
    using Format = TextFormat<N>;
    static void Store(unsigned char* to, const MLib::MString<N>& key) { std::memcpy(to, key.data(), N); }
    static MLib::MString<N> Load(const unsigned char* from) {
        MLib::MString<N> key;
        std::memcpy(key.data(), from, N);
        return key;
    }
};

template <>
struct IndexKey<MLib::MWString<30>> {
    using Format = WideTextFormat;
    static void Store(unsigned char* to, const MLib::MWString<30>& key) {
        for (size_t i = 0; i < 30; ++i)
            index_detail::StoreLE<uint16_t>(to + 2 * i, key.data()[i]);
    }
    static MLib::MWString<30> Load(const unsigned char* from) {
        MLib::MWString<30> key;
        for (size_t i = 0; i < 30; ++i)
            key.data()[i] = static_cast<char16_t>(index_detail::LoadLE<uint16_t>(from + 2 * i));
        return key;
    }
};
