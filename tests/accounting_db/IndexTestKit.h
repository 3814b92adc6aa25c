/*
 * Gives index tests two independent routes to the same key. MakeKey<K>(i) builds the key object,
 * StoredKey<K>(i) builds the expected page bytes without calling IndexKey, and a test compares
 * what the index wrote with the second. A change to one specialisation therefore needs the same
 * change in its partner. The byte helpers read and patch a file image held in a string, and
 * WalkFrom with RecordsOf turns an index walk into a plain vector of record numbers.
 */
#pragma once
// Keys of every kind made from small numbers (in the same order), their
// stored bytes written out by hand, and raw access to index files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "accounting_db/IndexFile.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace index_test {

using testing_support::fileBytes;
using testing_support::le32;
using testing_support::writeFileBytes;

using AllKinds = ::testing::Types<int, unsigned, MLib::DTime, MLib::CTime, MLib::MString<8>, MLib::MString<15>,
                                  MLib::MString<38>, MLib::MWString<30>>;

// Zero padding makes text order equal number order: 42 gives "000042", which sorts before
// "000100". At 1000000 a seventh digit appears and "1000000" would sort before "999999", hence the
// limit on i.
inline std::string Digits(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", i);
    return text;
}

// Keys that sort as the numbers do, for 0 <= i < 1000000.
template <class K>
K MakeKey(int i);
template <> inline int MakeKey<int>(int i) { return i; }
template <> inline long MakeKey<long>(int i) { return i; }
// The offset puts the keys above INT_MAX: i = 1 gives 0x80000001.
template <> inline unsigned MakeKey<unsigned>(int i) { return static_cast<unsigned>(i) + 0x80000000u; }
template <> inline MLib::DTime MakeKey<MLib::DTime>(int i) { return MLib::DTime::FromValue(1'700'000'000 + i); }
// The high half matters: keys differ only above bit 32.
template <> inline MLib::CTime MakeKey<MLib::CTime>(int i) { return MLib::CTime((int64_t{i} << 32) + 5); }
template <> inline MLib::MString<8> MakeKey<MLib::MString<8>>(int i) { return MLib::MString<8>(Digits(i)); }
template <> inline MLib::MString<15> MakeKey<MLib::MString<15>>(int i) { return MLib::MString<15>("K" + Digits(i)); }
inline std::u16string WideDigits(int i) {
    const std::string d = Digits(i);
    // Widening char by char is enough because Digits yields ASCII.
    return std::u16string(d.begin(), d.end());
}
template <> inline MLib::MString<38> MakeKey<MLib::MString<38>>(int i) {
    return MLib::MString<38>(u"Ključ " + WideDigits(i));
}
template <> inline MLib::MWString<30> MakeKey<MLib::MWString<30>>(int i) {
    return MLib::MWString<30>(u"Рачун-" + WideDigits(i));
}

// Low byte first: Le(0x1234, 2) gives 34 12. Higher bytes are dropped, and bytes must not exceed
// 8, the width of v.
inline std::string Le(uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i));
    return out;
}
// The text must fit in width, since the subtraction is unsigned and would wrap for a longer one.
inline std::string Padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), '\0'); }

// What MakeKey<K>(i) looks like in a page.
template <class K>
std::string StoredKey(int i);
template <> inline std::string StoredKey<int>(int i) { return Le(static_cast<uint32_t>(i), 4); }
template <> inline std::string StoredKey<unsigned>(int i) { return Le(static_cast<uint32_t>(i) + 0x80000000u, 4); }
template <> inline std::string StoredKey<MLib::DTime>(int i) { return Le(1'700'000'000u + i, 4); }
// For i = 1 the bytes are 05 00 00 00 01 00 00 00, so the difference between keys sits in the
// second half.
template <> inline std::string StoredKey<MLib::CTime>(int i) { return Le((uint64_t(i) << 32) + 5, 8); }
template <> inline std::string StoredKey<MLib::MString<8>>(int i) { return Padded(Digits(i), 8); }
template <> inline std::string StoredKey<MLib::MString<15>>(int i) { return Padded("K" + Digits(i), 15); }
// "Ključ" in code page 1250: č is 0xE8.
template <> inline std::string StoredKey<MLib::MString<38>>(int i) { return Padded("Klju\xE8 " + Digits(i), 38); }
template <> inline std::string StoredKey<MLib::MWString<30>>(int i) {
    std::string out;
    // The loop over a literal also visits its terminating zero, which the test on u leaves out.
    // Six letters and six digits make 24 bytes, padded to 60.
    for (char16_t u : u"Рачун-")
        if (u)
            out += Le(u, 2);
    for (char c : Digits(i))
        out += Le(static_cast<unsigned char>(c), 2);
    return Padded(out, 60);
}

// Each byte goes through unsigned char so that values from 0x80 up are not sign-extended over the
// others. Reading past the end throws from at().
inline int32_t I32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(b.at(at + i))) << (8 * i);
    return static_cast<int32_t>(v);
}
// The result is unsigned: bytes FF FF give 65535, not -1.
inline int I16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8);
}
// Four bytes replace four, so the offsets behind them stay valid.
inline void PutI32(std::string& b, size_t at, int32_t v) { b.replace(at, 4, le32({v})); }
inline void PutI16(std::string& b, size_t at, int v) { b.replace(at, 2, Le(static_cast<uint16_t>(v), 2)); }

// Offset of page n in an index file.
inline size_t PageAt(int n, int pageSize) { return 16 + size_t(n - 1) * pageSize; }

template <class K>
std::string KeyName(const K& k) {
    unsigned char b[IndexKey<K>::Format::kKeySize];
    IndexKey<K>::Store(b, k);
    return IndexKey<K>::Format::Describe(b);
}

// Compares the stored forms rather than the key objects, which is the order the pages are kept in.
template <class K>
int CompareKeys(const K& a, const K& b) {
    unsigned char x[IndexKey<K>::Format::kKeySize], y[IndexKey<K>::Format::kKeySize];
    IndexKey<K>::Store(x, a);
    IndexKey<K>::Store(y, b);
    return IndexKey<K>::Format::Compare(x, y);
}

// All entries of a walk from key.
template <class K>
std::vector<IndexEntry<K>> WalkFrom(IndexFile<K>& idx, const K& key) {
    std::vector<IndexEntry<K>> out;
    // BeginWalk sets the position that NextEntry then advances; an empty result from NextEntry
    // ends the walk.
    idx.BeginWalk(key);
    while (auto e = idx.NextEntry())
        out.push_back(*e);
    return out;
}

template <class K>
std::vector<int32_t> RecordsOf(const std::vector<IndexEntry<K>>& entries) {
    std::vector<int32_t> out;
    for (const auto& e : entries)
        out.push_back(e.record);
    return out;
}

}  // namespace index_test
