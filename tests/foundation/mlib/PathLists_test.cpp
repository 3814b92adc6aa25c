/*
 * Checks path lists held in one block of characters, where a zero unit ends each path and one more
 * zero ends the list. Joining and splitting are run against each other, and the edge cases cover
 * an empty list, a null pointer and text without a second terminator.
 */
#include "foundation/mlib/PathLists.h"

#include <gtest/gtest.h>

using namespace MLib;

TEST(PathLists, JoinAndSplitRoundTrip) {
    const std::vector<std::u16string> paths = {u"/a/Roba.dat", u"/b/Kup.dat", u"/c"};
    const auto buffer = JoinStringList(paths);
    ASSERT_NE(buffer, nullptr);
    // The length is given because the text has zeros inside it: paths of 11, 10 and 2 units with a
    // zero each, and the closing zero, make 27.
    const std::u16string_view raw(buffer.get(), 11 + 1 + 10 + 1 + 2 + 1 + 1);
    EXPECT_EQ(raw, std::u16string_view(u"/a/Roba.dat\0/b/Kup.dat\0/c\0\0", 27));
    EXPECT_EQ(SplitPathList(buffer.get()), paths);
    EXPECT_EQ(SplitPathList(JoinPathList(paths)), paths);
}

TEST(PathLists, EdgeForms) {
    EXPECT_EQ(JoinStringList({}), nullptr);
    EXPECT_TRUE(SplitPathList(static_cast<const char16_t*>(nullptr)).empty());
    EXPECT_TRUE(SplitPathList(u"").empty());
    EXPECT_EQ(SplitPathList(std::u16string_view(u"/one")), std::vector<std::u16string>{u"/one"});
    std::u16string one = u"/one";
    MakeDoubleNulString(one);
    // Four letters and one stored zero; the second zero is the string's own terminator.
    EXPECT_EQ(one.size(), 5u);
    EXPECT_EQ(one.c_str()[4], u'\0');
    EXPECT_EQ(one.c_str()[5], u'\0');
    EXPECT_EQ(SplitPathList(one), std::vector<std::u16string>{u"/one"});
}
