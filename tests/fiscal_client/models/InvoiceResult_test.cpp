/*
 * Parses small JSON invoices into an InvoiceResult and checks what is kept, what is passed over
 * and what stops the read. Many cases start from the same five required members, to which With
 * appends the members under test. ReadJson throws on some bad members and tolerates others, while
 * ReadJsonKeepingWhatReads goes on after an error and returns a text about it. Optional members
 * carry a flag that tells an absent value from a default one, and WriteJson goes by it.
 */
#include <gtest/gtest.h>

#include "fiscal_client/models/InvoiceResult.h"

using namespace io::swagger::client::model;
using web::json::value;

namespace {

// Members only, without the outer braces, so that more can be joined on. The two raw literals
// merge into one, and the comma ending the first separates invoiceNumber from signedBy.
const char* kRequired =
    R"("sdcDateTime":"2024-07-01T08:00:00Z","invoiceCounter":"12/14ПП","invoiceNumber":"AB12CD34-AB12CD34-14",)"
    R"("signedBy":"AB12CD34","encryptedInternalData":"eA==")";

// An empty extra adds no comma, since a trailing one would make the text invalid JSON and parse
// would throw before the model is reached.
std::string With(const std::string& extra) {
    return "{" + std::string(kRequired) + (extra.empty() ? "" : "," + extra) + "}";
}

}  // namespace

TEST(InvoiceResult, TheFiveRequiredKeysAloneLeaveEveryOptionalMemberClear) {
    InvoiceResult result;
    result.ReadJson(value::parse(With("")));
    EXPECT_EQ(result.getInvoiceNumber(), "AB12CD34-AB12CD34-14");
    EXPECT_EQ(result.getSdcDateTime().to_string(utility::datetime::ISO_8601), "2024-07-01T08:00:00Z");
    EXPECT_FALSE(result.journalIsSet());
    EXPECT_FALSE(result.totalAmountIsSet());
    EXPECT_TRUE(result.getTaxItems().empty());
    EXPECT_FALSE(result.requestIdIsSet());
}

// A wrong type counts by member: a number as tin throws, the same number as signedBy passes.
// Missing and mistyped differ too: without invoiceNumber the read succeeds, with an object there
// it throws. sdcDateTime has to be present, so {} fails.
TEST(InvoiceResult, ReadingFailsOnlyAtMembersTheRegisterUses) {
    struct Case {
        std::string json;
        const char* error;  // nullptr: reads
    } cases[] = {
        {With(R"("journal":null)"), nullptr},
        {With(R"("tin":5)"), "not a string"},  // printed in the heading
        {With(R"("journal":["Ј"])"), "not a string"},
        {R"({"sdcDateTime":"2024-07-01T08:00:00Z","invoiceNumber":{}})", "not a string"},
        {R"({"sdcDateTime":"2024-07-01T08:00:00Z"})", nullptr},  // required texts read empty
        {With(R"("signedBy":5)"), nullptr},                    // never used
        {With(R"("totalAmount":"12.00")"), nullptr},
        {With(R"("totalCounter":null)"), nullptr},
        {With(R"("taxGroupRevision":"3")"), nullptr},
        {With(R"("taxItems":{})"), nullptr},
        {With(R"("taxItems":[{"label":"Ђ","rate":20}])"), nullptr},  // amount missing
        {"{}", "not a string"},
        {"[]", "not a string"},
        {R"({"sdcDateTime":12})", "not a string"},
    };
    for (const auto& c : cases) {
        InvoiceResult result;
        try {
            result.ReadJson(value::parse(c.json));
            // Reached only when the read returned, so a row that names an error fails here instead
            // of passing unnoticed.
            EXPECT_EQ(c.error, nullptr) << c.json;
        } catch (const web::json::json_exception& e) {
            ASSERT_NE(c.error, nullptr) << c.json << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error) << c.json;
        }
    }
}

// A bad element or member costs only itself. The 5 becomes a null pointer that keeps its place, so
// the other lines stay at indexes 1 and 2. In the line at index 1 the text "2.5" leaves amount at
// 0.0, while label and rate are still read.
TEST(InvoiceResult, EachTaxLineAndEachOfItsMembersReadsOnItsOwn) {
    InvoiceResult result;
    result.ReadJson(value::parse(With(
        R"("totalCounter":null,"taxItems":[5,{"categoryType":null,"label":"Ђ","amount":"2.5","rate":20,"categoryName":"ECAL"},)"
        R"({"categoryType":2,"label":"П","amount":0.5,"rate":0.5,"categoryName":"PBL"}])")));
    ASSERT_EQ(result.getTaxItems().size(), 3u);
    EXPECT_EQ(result.getTaxItems()[0], nullptr);
    const auto& odd = *result.getTaxItems()[1];
    EXPECT_FALSE(odd.categoryTypeIsSet());
    EXPECT_EQ(odd.getAmount(), 0.0);
    EXPECT_EQ(odd.getLabel(), "Ђ");
    EXPECT_EQ(odd.getRate(), 20.0);
    EXPECT_EQ(result.getTaxItems()[2]->getCategoryType(), 2);
    EXPECT_FALSE(result.totalCounterIsSet());
}

TEST(InvoiceResult, TheJournalKeepsItsNulCharacters) {
    InvoiceResult result;
    result.ReadJson(value::parse(With(R"("journal":"Укупно:\u0000   12,00\r\n")")));
    std::string journal = "Укупно:";
    // Appended on its own because a C string literal given to std::string would end at the NUL and
    // lose the amount after it.
    journal += '\0';
    journal += "   12,00\r\n";
    EXPECT_EQ(result.getJournal(), journal);
}

// The flag separates an absent categoryType from a given 0: the line without the key writes none
// back, the line with 0 counts as set.
TEST(InvoiceResult, TaxItemsKeepNullsAndTheirCategoryTypeFlag) {
    InvoiceResult result;
    result.ReadJson(value::parse(With(
        R"("taxItems":[null,{"label":"Ђ","amount":2.5,"rate":20,"categoryName":"ECAL"},)"
        R"({"categoryType":0,"label":"А","amount":0,"rate":0,"categoryName":"N-TAX"}])")));
    ASSERT_EQ(result.getTaxItems().size(), 3u);
    EXPECT_EQ(result.getTaxItems()[0], nullptr);
    EXPECT_FALSE(result.getTaxItems()[1]->categoryTypeIsSet());
    EXPECT_EQ(result.getTaxItems()[1]->WriteJson().serialize(),
              R"({"amount":2.5,"categoryName":"ECAL","label":"Ђ","rate":20})");
    EXPECT_TRUE(result.getTaxItems()[2]->categoryTypeIsSet());
}

TEST(InvoiceResult, ANewResultWritesExactlyTheRequiredKeys) {
    InvoiceResult result;
    // A list set to empty still writes no taxItems key, and the date-time left unset is written as
    // the zero date in 1601.
    result.setTaxItems({});
    EXPECT_EQ(result.WriteJson().serialize(),
              R"({"encryptedInternalData":"","invoiceCounter":"","invoiceNumber":"",)"
              R"("sdcDateTime":"1601-01-01T00:00:00Z","signedBy":""})");
}

TEST(InvoiceResult, TheTolerantPassKeepsEveryMemberThatReads) {
    InvoiceResult result;
    // The date is a number, yet the members after it are still read. The returned text names
    // sdcDateTime alone, although tin is a number as well and stays empty.
    EXPECT_EQ(result.ReadJsonKeepingWhatReads(value::parse(
                  R"({"sdcDateTime":7,"invoiceNumber":"N-1","totalAmount":"12.00","journal":"Ј","tin":101})")),
              "sdcDateTime: not a string");
    EXPECT_EQ(result.getInvoiceNumber(), "N-1");
    EXPECT_EQ(result.getJournal(), "Ј");
    EXPECT_EQ(result.getTin(), "");
    EXPECT_FALSE(result.totalAmountIsSet());

    InvoiceResult good;
    // An empty text means there was nothing to report; a null totalAmount does not count as an
    // error.
    EXPECT_EQ(good.ReadJsonKeepingWhatReads(value::parse(With(R"("totalAmount":null)"))), "");
}
