// The goods and customer records against bytes written by hand: the offsets
// and widths other programs rely on, code page 1250 letters, and texts that
// fill their whole width without a terminator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/register_app/files/GoodsFixture.h"

namespace {

using testing_support::appendValue;
using namespace goods_test;

// Code page 1250 bytes padded with NULs to the field's width.
std::string Field(const std::string& bytes, size_t width) {
    std::string out = bytes;
    out.resize(width, '\0');
    return out;
}

// The fields follow each other without padding: code at 2, name at 17, unit at 71, price at 75,
// tax label at 83, tax rate at 85, accounting number at 89, 93 bytes in all.
std::string HandWrittenGoods() {
    std::string b;
    appendValue<int16_t>(b, 0);
    // The literal is split because a hex escape takes in every hex digit after it: without the
    // break, the "a" of "aj" would become part of the escape.
    b += Field("\xE8" "aj-01", 15);                          // "čaj-01"
    b += Field("\x8A" "ljiva \x9E" "uta \xF0" "ak", 31);     // "Šljiva žuta đak"
    b += Field("", 23);
    b += Field("kg", 4);
    appendValue<double>(b, 12.6);
    appendValue<int16_t>(b, 3);
    appendValue<float>(b, 20.0f);
    appendValue<int32_t>(b, 4711);
    return b;
}

// Also unpadded: code at 2, buyer id at 11, four texts of 31 bytes from 49, three doubles from
// 173, accounting number at 197, 201 bytes in all.
std::string HandWrittenCustomer() {
    std::string b;
    appendValue<int16_t>(b, 0);
    b += Field("K-77", 9);
    b += Field("10:123456789", 38);
    b += Field("Kafi\xE6" " \x8A" "ar", 31);                 // "Kafić Šar"
    b += Field("Ulica \xE8" "ika \x9E" "ike 1", 31);         // "Ulica čika žike 1"
    b += Field("", 31);
    b += Field("Ni\x9A", 31);                                // "Niš"
    appendValue<double>(b, 1500.5);
    appendValue<double>(b, 200.25);
    appendValue<double>(b, 5000);
    appendValue<int32_t>(b, 99);
    return b;
}

TEST(RbRecordLayout, ReadsAndStoresTheHandWrittenBytes) {
    const std::string bytes = HandWrittenGoods();
    // Stops the test on a size mismatch, since the memcpy below takes sizeof rec bytes and could
    // read past the end of the string.
    ASSERT_EQ(bytes.size(), sizeof(RbRecord));
    RbRecord rec;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    EXPECT_FALSE(rec.IsDeleted());
    EXPECT_EQ(rec.GetCode(), u"čaj-01");
    EXPECT_EQ(rec.GetName(), u"Šljiva žuta đak");
    EXPECT_EQ(rec.GetUnit(), u"kg");
    EXPECT_EQ(rec.GetPrice(), 12.6);
    EXPECT_EQ(rec.GetTaxLabel(), 3);
    EXPECT_EQ(rec.GetTaxRate(), 20.0f);
    EXPECT_EQ(rec.GetAccountingNo(), 4711);

    // The same values set through the accessors and saved give these bytes.
    testing_support::TempDir dir;
    CTrobRb rb(dir.folder());
    // No setter below touches the 23 bytes at offset 48, so the comparison at the end also needs
    // Clear and Save to leave them NUL.
    rb.Clear();
    RbRecord& r = rb.Rec();
    r.SetCode(u"čaj-01");
    r.SetName(u"Šljiva žuta đak");
    r.SetUnit(u"kg");
    r.SetPrice(12.6);
    r.SetTaxLabel(3);
    r.SetTaxRate(20.0f);
    r.SetAccountingNo(4711);
    rb.Save();
    EXPECT_EQ(RecordBytes(dir, "TrRb.dat", 93, 1), bytes);
}

TEST(KupRecordLayout, ReadsAndStoresTheHandWrittenBytes) {
    const std::string bytes = HandWrittenCustomer();
    ASSERT_EQ(bytes.size(), sizeof(KupRecord));
    KupRecord rec;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    EXPECT_EQ(rec.GetCode(), u"K-77");
    EXPECT_EQ(rec.GetBuyerId(), u"10:123456789");
    EXPECT_EQ(rec.GetName(), u"Kafić Šar");
    EXPECT_EQ(rec.GetAddress1(), u"Ulica čika žike 1");
    EXPECT_EQ(rec.GetAddress2(), u"");
    EXPECT_EQ(rec.GetPlace(), u"Niš");
    EXPECT_EQ(rec.GetCardDebit(), 1500.5);
    EXPECT_EQ(rec.GetCardCredit(), 200.25);
    EXPECT_EQ(rec.GetCardLimit(), 5000);
    EXPECT_EQ(rec.GetAccountingNo(), 99);

    testing_support::TempDir dir;
    CTrobKup kup(dir.folder());
    // The second address is not set below, so its 31 bytes have to be NUL after Clear for the
    // saved record to match.
    kup.Clear();
    KupRecord& r = kup.Rec();
    r.SetCode(u"K-77");
    r.SetBuyerId(u"10:123456789");
    r.SetName(u"Kafić Šar");
    r.SetAddress1(u"Ulica čika žike 1");
    r.SetPlace(u"Niš");
    r.SetCardDebit(1500.5);
    r.SetCardCredit(200.25);
    r.SetCardLimit(5000);
    r.SetAccountingNo(99);
    kup.Save();
    EXPECT_EQ(RecordBytes(dir, "TrKup.dat", 201, 1), bytes);
}

TEST(RecordLayout, TextsWithoutTerminatorStopAtTheirWidth) {
    std::string goods = HandWrittenGoods();
    goods.replace(2, 15, "ABCDEFGHIJKLMNO");  // the whole code field, no NUL
    RbRecord rb;
    std::memcpy(&rb, goods.data(), sizeof rb);
    EXPECT_EQ(rb.GetCode(), u"ABCDEFGHIJKLMNO");  // not running on into the name
    EXPECT_EQ(rb.GetName(), u"Šljiva žuta đak");

    std::string customer = HandWrittenCustomer();
    // Both replacements keep the length, so the name stays at 49. The code now runs straight into
    // the buyer id and the buyer id into the name; a read that only looked for a NUL would return
    // them joined.
    customer.replace(11, 38, std::string(38, '7'));
    customer.replace(2, 9, "123456789");
    KupRecord kup;
    std::memcpy(&kup, customer.data(), sizeof kup);
    EXPECT_EQ(kup.GetCode(), u"123456789");
    EXPECT_EQ(kup.GetBuyerId(), std::u16string(38, u'7'));
    EXPECT_EQ(kup.GetName(), u"Kafić Šar");
}

// Reading accepts a text that fills its field, but a setter keeps the last byte for the
// terminator: the 15 bytes of the code take 14 characters, the 38 of the buyer id take 37.
TEST(RecordLayout, SettersCutTextsToTheirWidth) {
    RbRecord rb{};
    rb.SetCode(u"123456789012345678");
    EXPECT_EQ(rb.GetCode(), u"12345678901234");
    KupRecord kup{};
    kup.SetBuyerId(std::u16string(40, u'9'));
    EXPECT_EQ(kup.GetBuyerId(), std::u16string(37, u'9'));
}

// The amount is limit - debit + credit with a floor of zero: 5000 - 1500 + 200 = 3700, while 1000
// - 1200 = -200 gives 0. A credit can lift it above the limit, as 1000 + 300 = 1300 shows.
TEST(KupRecord, CardAvailableNeverBelowZero) {
    struct Case { double limit, debit, credit, want; } cases[] = {
        {5000, 1500, 200, 3700},
        {1000, 1200, 0, 0},     // over the limit
        {0, 0, 0, 0},
        {1000, 0, 300, 1300},   // paid ahead
    };
    for (const auto& c : cases) {
        KupRecord rec{};
        rec.SetCardLimit(c.limit);
        rec.SetCardDebit(c.debit);
        rec.SetCardCredit(c.credit);
        EXPECT_EQ(rec.GetCardAvailable(), c.want) << c.limit << " " << c.debit << " " << c.credit;
    }
}

}  // namespace
