/*
 * Checks a growing byte buffer with a single cursor that appending and reading share. Append
 * writes at the cursor and moves it on, so a test calls Rewind before it reads back or overwrites.
 * Size, capacity and offset are checked apart from each other, because reads must stop at the size
 * even where more storage lies behind it. The other tests cover copies, which must own their
 * storage, and resetting.
 */
#include "foundation/mlib/VStruct.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using MLib::VStruct;

std::string contents(const VStruct& v) { return std::string(reinterpret_cast<const char*>(v.Data()), v.Size()); }

TEST(VStruct, CapacityGrowsBy256OrByWhatIsAppended) {
    // The first append gets at least 256 bytes. A later one that does not fit adds its own length
    // to the capacity: 200 + 57 passes 256, so the capacity becomes 256 + 57 = 313 while the size
    // is 257.
    struct Case { uint32_t first, second; int32_t capacity; } cases[] = {
        {10,  0, 256},
        {300, 0, 300},
        {300, 1, 301},
        {200, 56, 256},
        {200, 57, 313},
    };
    for (const auto& c : cases) {
        VStruct v;
        const std::string bytes(c.first + c.second, 'x');
        v.Append(bytes.data(), c.first);
        v.Append(bytes.data(), c.second);
        EXPECT_EQ(v.Capacity(), c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(v.Size(), static_cast<int32_t>(c.first + c.second));
    }
}

// Writing inside the data grows the size only by what passes its end, so it
// never outgrows the storage a copy reads from.
TEST(VStruct, AppendInsideTheDataOverwrites) {
    VStruct v;
    v.Append("abcdefghij", 10);
    v.Rewind();
    v.Append("XY", 2);
    EXPECT_EQ(v.Size(), 10);
    EXPECT_EQ(contents(v), "XYcdefghij");
    v.Append(std::string(300, 'z').data(), 300);  // from offset 2 past the capacity
    EXPECT_EQ(v.Size(), 302);
    EXPECT_LE(v.Size(), v.Capacity());
    EXPECT_EQ(contents(VStruct(v)), "XY" + std::string(300, 'z'));

    VStruct self;  // a piece of itself, appended while the storage moves
    self.Append("0123456789", 10);
    self.Append(std::string(240, '-').data(), 240);
    // With 250 of 256 bytes used, ten more force new storage while the source still points into
    // the old one. The old storage must therefore live until the bytes are copied. The capacity
    // becomes 256 + 10 = 266.
    self.Append(self.Data(), 10);
    EXPECT_EQ(self.Capacity(), 266);
    EXPECT_EQ(contents(self).substr(250), "0123456789");
}

TEST(VStruct, CopiesAreDeepWithTheCursorAtTheStart) {
    VStruct v;
    v.Append("abcdef", 6);
    v.Rewind();
    // Moves the cursor off the start, so the zero offset of the copy shows that the cursor is
    // reset and not copied.
    v.ReadInt16();
    VStruct copy(v);
    EXPECT_EQ(copy.Offset(), 0);
    EXPECT_EQ(contents(copy), "abcdef");
    copy.Data()[0] = 'Z';
    EXPECT_EQ(contents(v), "abcdef");

    VStruct assigned(3);
    assigned = v;
    EXPECT_EQ(contents(assigned), "abcdef");
    EXPECT_EQ(assigned.Offset(), 0);
    // Releasing the old storage before copying would lose the data here.
    assigned = assigned;
    EXPECT_EQ(contents(assigned), "abcdef");
    assigned = VStruct();
    EXPECT_EQ(assigned.Size(), 0);
    EXPECT_EQ(assigned.Data(), nullptr);
}

TEST(VStruct, ReadersTakeBackWhatWasAppended) {
    VStruct v;
    const double d = 12.6;
    const int64_t big = -5'000'000'000;
    const int32_t i = -7;
    const int16_t s = 300;
    v.Append(&d, 8);
    v.Append(&big, 8);
    v.Append(&i, 4);
    v.Append(&s, 2);
    v.Append("\x9A", 1);
    // "Š" takes two bytes in UTF-8, so the text is six bytes and its terminator, which ReadString
    // needs to find the end.
    v.Append("Šifra", 7);
    v.Append(&i, 4);
    v.Append(&big, 8);
    v.Rewind();
    EXPECT_EQ(v.ReadDouble(), d);
    EXPECT_EQ(v.ReadInt64(), big);
    EXPECT_EQ(v.ReadInt32(), i);
    EXPECT_EQ(v.ReadInt16(), s);
    // Holds only for an unsigned byte; as a signed one 0x9A would be negative.
    EXPECT_EQ(v.ReadByte(), 0x9A);
    EXPECT_STREQ(v.ReadString(), "Šifra");
    int32_t value = 0;
    // The fields before this one take 8 + 8 + 4 + 2 + 1 + 7 = 30 bytes, so the value does not
    // start at a multiple of four and the reader cannot count on alignment.
    v.ReadValue(value);
    EXPECT_EQ(value, i);
    int64_t pair = 0;
    v.ReadPair(pair);
    EXPECT_EQ(pair, big);
    EXPECT_EQ(v.Offset(), v.Size());
}

TEST(VStruct, ReadingPastTheDataThrows) {
    VStruct v;
    v.Append("ab", 2);
    v.Rewind();
    EXPECT_THROW(v.ReadInt32(), std::out_of_range);
    EXPECT_EQ(v.Offset(), 0) << "a refused read moves nothing";
    EXPECT_THROW(v.ReadString(), std::out_of_range) << "no zero before the end";
    char two[2];
    // Takes both bytes, so the cursor stands at the size and the next read is refused, although
    // the storage goes on.
    v.Read(two, 2);
    EXPECT_THROW(v.ReadByte(), std::out_of_range);
    EXPECT_THROW(VStruct().ReadString(), std::out_of_range);
    // Storage past the size is not data: capacity 256, size 2.
    EXPECT_EQ(v.Capacity(), 256);
}

TEST(VStruct, ResetGivesZeroedStorage) {
    // With true as the second argument the cursor starts behind the 16 zero bytes.
    VStruct v(16, true);
    EXPECT_EQ(v.Offset(), 16);
    EXPECT_EQ(contents(v), std::string(16, '\0'));
    v.Reset(0);
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(v.Capacity() + v.Size() + v.Offset(), 0);
    // A negative size ends as a failed allocation.
    EXPECT_THROW(v.Reset(-1), std::bad_alloc);
}

}  // namespace
