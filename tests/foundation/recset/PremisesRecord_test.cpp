/*
 * Pins the binary layout of OBJEKAT and the way CObjekat interprets it. Values go into a record as
 * raw bytes at fixed offsets, the record is handed to CObjekat::Set with a number, and the
 * accessors must return what was written. The offsets here are stated independently of the
 * struct's field names, so moving a field breaks a test even when the code still compiles.
 */
#include "foundation/recset/PremisesRecord.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// The value is copied as bytes because many offsets, such as 714 or 822, are not multiples of the
// value's size, so a typed pointer would be misaligned. T sets the width and must be named by the
// caller: a plain literal 1 would be deduced as int and overwrite four bytes of a two-byte field.
template <class T>
void Put(OBJEKAT& rec, size_t offset, T value) {
    std::memcpy(reinterpret_cast<char*>(&rec) + offset, &value, sizeof value);
}

template <class T>
T Get(const OBJEKAT& rec, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&rec) + offset, sizeof v);
    return v;
}

// Copies the terminator too, so a text ends where it should even over older bytes. The length is
// not limited here; the caller keeps text and terminator within the field.
void PutText(OBJEKAT& rec, size_t offset, const char* text) {
    std::memcpy(reinterpret_cast<char*>(&rec) + offset, text, std::strlen(text) + 1);
}

TEST(CObjekat, DefaultRecordBytes) {
    OBJEKAT rec;
    // The filler is nonzero so that a byte InitRecord fails to set does not pass as zero by luck.
    std::memset(static_cast<void*>(&rec), 0x5A, sizeof rec);
    CObjekat::InitRecord(rec);

    OBJEKAT golden;
    // Starting from zeros means that whatever is not put below is expected to be zero in a default
    // record.
    std::memset(static_cast<void*>(&golden), 0, sizeof golden);
    Put<float>(golden, 468, 15.0f);
    Put<double>(golden, 714, 0.005);
    for (size_t at : {732, 734, 736, 740, 742, 770})
        Put<int16_t>(golden, at, 1);
    Put<int32_t>(golden, 772, 172800);
    Put<double>(golden, 822, 10.0);
    Put<int32_t>(golden, 874, 13);
    Put<double>(golden, 900, 0.005);
    Put<int32_t>(golden, 924, -1);
    // Seven two-byte slots from 928 to 940, each holding its own index, so the default order is
    // the identity.
    for (int i = 0; i < 7; ++i)
        Put<int16_t>(golden, 928 + 2 * i, static_cast<int16_t>(i));
    EXPECT_TRUE(CObjekat::RecordsEqual(rec, golden));
    EXPECT_EQ(CObjekat().GetNumber(), 0);
}

// Each value is written at its offset in the record layout and must come
// back through its accessor: a field read four bytes off fails here.
TEST(CObjekat, AccessorsReadTheirOffsets) {
    OBJEKAT rec{};
    PutText(rec, 82, "Prodavnica 1");
    PutText(rec, 2, "Firma d.o.o.");
    PutText(rec, 322, "Memo jedan");
    PutText(rec, 362, "Memo dva");
    PutText(rec, 402, "Memo tri");
    PutText(rec, 766, "P01");
    // The integers mostly differ from field to field, so an accessor that reads a neighbour
    // returns a visibly wrong number.
    Put<int16_t>(rec, 0, 1);
    Put<int16_t>(rec, 442, 2);
    Put<int32_t>(rec, 444, 3);
    Put<int32_t>(rec, 448, 4);
    // Unlike the running numbers around it, this value is a combination of two bits, 0x0800 and
    // 0x0002.
    Put<int16_t>(rec, 452, 0x0802);
    Put<int16_t>(rec, 456, 5);
    Put<int16_t>(rec, 460, 6);
    Put<int16_t>(rec, 462, 7);
    Put<int16_t>(rec, 464, 8);
    Put<int16_t>(rec, 466, 9);
    Put<float>(rec, 468, 12.5f);
    Put<int16_t>(rec, 712, 10);
    Put<int16_t>(rec, 762, 11);
    Put<int16_t>(rec, 764, 12);
    Put<int16_t>(rec, 792, 13);
    Put<double>(rec, 794, 7.5);
    Put<int16_t>(rec, 802, 14);
    Put<int16_t>(rec, 820, 15);
    Put<int32_t>(rec, 894, 16);
    Put<int32_t>(rec, 924, 3);
    Put<int16_t>(rec, 928 + 2 * 6, 17);
    Put<int32_t>(rec, 878, 18);
    Put<int32_t>(rec, 890, 19);
    // The pairs are packed, a four-byte int followed by an eight-byte double, so they lie 12 bytes
    // apart. Pair 1 starts at 844 and its double at 848.
    Put<int32_t>(rec, 832 + 12, 20);
    Put<double>(rec, 832 + 12 + 4, 2.25);

    CObjekat p;
    // The number is not part of the bytes; it is given alongside the record.
    p.Set(rec, 4);
    EXPECT_EQ(p.GetNumber(), 4);
    EXPECT_EQ(p.GetName(), "Prodavnica 1");
    EXPECT_EQ(p.GetCompanyName1(), "Firma d.o.o.");
    EXPECT_EQ(p.GetMemo(1), "Memo jedan");
    EXPECT_EQ(p.GetMemo(2), "Memo dva");
    EXPECT_EQ(p.GetMemo(3), "Memo tri");
    EXPECT_EQ(p.GetCode(), "P01");
    EXPECT_TRUE(p.HasCode());
    EXPECT_TRUE(p.IsDeleted());
    EXPECT_EQ(p.GetKind(), 2);
    EXPECT_EQ(p.GetValue444(), 3);
    EXPECT_EQ(p.GetValue448(), 4);
    EXPECT_TRUE(p.IsSetUpForRegisters());
    EXPECT_TRUE(p.PricesWithoutTax());
    EXPECT_EQ(p.GetMaxRegisterNumber(), 5);
    EXPECT_EQ(p.GetPrintCardSlip(), 6);
    EXPECT_EQ(p.GetConsumerIdAtPayment(), 7);
    EXPECT_EQ(p.GetFlagB(), 8);
    EXPECT_EQ(p.GetGoodsSearchOnEmptyCode(), 9);
    EXPECT_EQ(p.GetMaxChequeChangePct(), 12.5f);
    EXPECT_EQ(p.GetNoVatReturnItems(), 10);
    EXPECT_EQ(p.GetKind5ValueSwitch(), 11);
    EXPECT_EQ(p.GetPayDialogOption(), 12);
    EXPECT_EQ(p.GetLineDiscountsAllowed(), 13);
    EXPECT_EQ(p.GetMaxDiscountPct(), 7.5);
    EXPECT_EQ(p.GetAutoPriceLevelChange(), 14);
    EXPECT_EQ(p.GetKind8SenseSwitch(), 15);
    EXPECT_EQ(p.GetValue894(), 16);
    EXPECT_EQ(p.GetCardPaymentEntry(), 3);
    EXPECT_EQ(p.GetPaymentType(6), 17);
    EXPECT_EQ(p.GetDerived(878), 18);
    EXPECT_EQ(p.GetDerived(890), 19);
    EXPECT_EQ(p.GetPairInt(1), 20);
    EXPECT_EQ(p.GetPairDouble(1), 2.25);
}

TEST(CObjekat, DisplayNameFallsBackToCompanyNameThenPlaceholder) {
    OBJEKAT rec{};
    CObjekat p;
    // Set is called again after each change to rec, so the checks do not depend on whether p keeps
    // a copy.
    p.Set(rec, 1);
    EXPECT_EQ(p.GetDisplayName(), u"*** Bez naziva ***");
    PutText(rec, 2, "Firma");
    p.Set(rec, 1);
    EXPECT_EQ(p.GetDisplayName(), u"Firma");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "a" would become part of the character code.
    PutText(rec, 82, "\xC8" "air");  // code page 1250 "Čair"
    p.Set(rec, 1);
    EXPECT_EQ(p.GetDisplayName(), u"Čair");
    // A name filling its whole field without a terminator stays within it.
    std::memset(reinterpret_cast<char*>(&rec) + 82, 'N', 40);
    p.Set(rec, 1);
    EXPECT_EQ(p.GetDisplayName(), std::u16string(40, u'N'));
}

TEST(CObjekat, HeaderTextJoinsTheElevenTextsAndTheCode) {
    OBJEKAT rec{};
    PutText(rec, 2, "A");
    PutText(rec, 82, "\x8A" "abac");  // "Šabac"
    PutText(rec, 402, "M3");
    PutText(rec, 766, "X1");
    CObjekat p;
    p.Set(rec, 1);
    // Empty texts keep their separators, so a part's position identifies it: twelve parts give
    // eleven bars. "Šabac" is part 2 counting from 0, "M3" part 10 and the code part 11, which is
    // also the index of its caption below.
    EXPECT_EQ(p.BuildHeaderText(), u"A||Šabac||||||||M3|X1");
    ASSERT_EQ(CObjekat::GetHeaderCaptionCount(), 12);
    EXPECT_EQ(std::u16string(CObjekat::GetHeaderCaption(0)), u"Naziv1 preduzeća");
    EXPECT_EQ(std::u16string(CObjekat::GetHeaderCaption(5)), u"Tekući rn. pred.");
    EXPECT_EQ(std::u16string(CObjekat::GetHeaderCaption(11)), u"Oznaka objekta");
}

}  // namespace
