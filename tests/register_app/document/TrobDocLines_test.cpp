// Lines and totals: every change keeps the total the sum of the exact line
// amounts in cents.
#include <random>

#include "tests/support/ByValue.h"
#include "tests/register_app/document/DocFixture.h"

namespace doc_test {
namespace {

TEST_F(DocTest, LinesAndTotals) {
    // The amounts are rounded line by line: 0.333 x 1.00 gives 0.33, so two lines make 0.66, while
    // one merged line of 0.666 gives 0.67. 1.5 x 90.05 is 135.075 and rounds up to 135.08. A typed
    // price of 1.55 does not match the line at 1.50, so no merge happens and the total is 1.50 +
    // 1.55.
    struct Case {
        const char* what;
        std::function<void(DocTest&)> act;
        size_t lines;
        double total;
    } cases[] = {
        {"0.333 x 1.00 twice, no merge", [](DocTest& t) { t.Enter(104, 0.333); t.Enter(104, 0.333); }, 2, 0.66},
        {"1.50 twice, merge", [](DocTest& t) { t.Enter(101, 1, true); t.Enter(101, 1, true); }, 1, 3.00},
        {"1.50, then the same goods typed at 1.55, merge",
         [](DocTest& t) { t.Enter(101, 1, true); t.Enter(101, 1, true, 1.55); }, 2, 3.05},
        {"2 x 10.00, quantity replaced by 3", [](DocTest& t) { t.Enter(102, 2); t.Requantify(1, 3); }, 1, 30.00},
        {"line amounts 0.10 and 0.20", [](DocTest& t) { t.Enter(105, 1); t.Enter(106, 1); }, 2, 0.3},
        {"1.500 x 90.05 is 135.08", [](DocTest& t) { t.Enter(107, 1.5); }, 1, 135.08},
        {"0.333 at 1.00 merged into one line of 0.666",
         [](DocTest& t) { t.Enter(104, 0.333, true); t.Enter(104, 0.333, true); }, 1, 0.67},
    };
    for (const auto& c : cases) {
        doc->NewReceipt(false);
        c.act(*this);
        EXPECT_EQ(doc->Lines().size(), c.lines) << c.what;
        // Compared without a tolerance on purpose: 0.1 + 0.2 added as doubles is not the double
        // 0.3, so a total summed from floating amounts would fail here.
        EXPECT_EQ(ByValue(doc->Header().total), c.total) << c.what;  // exactly the double nearest the cents
        EXPECT_EQ(TotalCents(), SumOfLines()) << c.what;
    }
}

// Goods entered by code, as the entry form forwards them: the same code
// twice is one line only where the quantity mode merges, and an appended
// line stays the one being entered.
TEST_F(DocTest, GoodsEnteredByCodeFollowTheQuantityMode) {
    // Mode 0 keeps two lines, mode 1 merges, and mode 2 merges only when the quantity came with
    // the prefix.
    struct Case {
        int mode;
        bool prefixed;
        size_t lines;
        int current;  // the line being entered after the second entry
    } cases[] = {
        {0, false, 2, 2},
        {1, false, 1, 1},
        {2, false, 2, 2},
        {2, true, 1, 1},
    };
    for (const auto& c : cases) {
        const std::string row = "mode " + std::to_string(c.mode) + (c.prefixed ? " after the prefix" : "");
        conf.rec.quantityMode = c.mode;
        doc->NewReceipt(false);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(doc->EnterGoods(u"102", 2, c.prefixed), CTrobDoc::GoodsEntry::Added) << row;
        EXPECT_EQ(doc->Lines().size(), c.lines) << row;
        EXPECT_EQ(doc->CurrentLineNo(), c.current) << row;
        EXPECT_TRUE(doc->EditingLine()) << row;
        // 2 x 10.00 entered twice is 40.00 whether the lines merged or not.
        EXPECT_EQ(ByValue(doc->Header().total), 40.0) << row;
        EXPECT_EQ(TotalCents(), SumOfLines()) << row;
    }
}

TEST_F(DocTest, GoodsNotFiledOrWithoutAPriceAddNoLine) {
    // Filed with a price of 0, so the code is found but there is nothing to sell it at; the result
    // must differ from that of an unknown code.
    FileGoods({120, u"120", u"Bez cene", u"kom", 0, kLabelDj});
    EXPECT_EQ(doc->EnterGoods(u"999", 1, false), CTrobDoc::GoodsEntry::NotFound);
    EXPECT_FALSE(doc->GoodsFound());
    EXPECT_EQ(doc->EnterGoods(u"120", 1, false), CTrobDoc::GoodsEntry::NoPrice);
    EXPECT_TRUE(doc->Lines().empty());
    EXPECT_EQ(ByValue(doc->Header().total), 0.0);
    EXPECT_FALSE(doc->EditingLine());
}

TEST_F(DocTest, MergedLinesAddTheirQuantities) {
    Enter(101, 1, true);
    Enter(101, 1, true);
    ASSERT_EQ(doc->Lines().size(), 1u);
    EXPECT_EQ(ByValue(doc->Lines()[0].quantity), 2);
    EXPECT_EQ(doc->CurrentLineNo(), 1) << "a merged line stays current";
}

TEST_F(DocTest, ReplacingAQuantityChangesTheTotalByTheDifferenceExactly) {
    Enter(102, 2);
    const double before = doc->Header().total;
    Requantify(1, 3);
    // From 20.00 to 30.00; both are whole numbers, so the difference is exact in a double.
    EXPECT_EQ(doc->Header().total - before, 10.00);
}

TEST_F(DocTest, APriceTypedFirstStaysAndTheGoodsPriceIsRoundedOtherwise) {
    // A typed price wins over the filed one. Without it, the next entry takes the goods' own price
    // rounded to two decimals, and its quantity goes from 1.23456 to 1.235, three decimals.
    Enter(103, 1, false, 7.00);
    EXPECT_EQ(ByValue(doc->Lines()[0].price), 7.00);
    Enter(103, 1.23456);
    EXPECT_EQ(ByValue(doc->Lines()[1].price), 10.00);
    EXPECT_EQ(ByValue(doc->Lines()[1].quantity), 1.235);
    EXPECT_EQ(ByValue(doc->Lines()[1].goods), 103);
    EXPECT_EQ(ByValue(doc->Lines()[1].taxLabel), kLabelDj);
}

TEST_F(DocTest, DeletingTheOnlyLineStartsANewEmptyReceipt) {
    Enter(102, 2);
    doc->SelectLineForEdit(1);
    // Forgets the updates from entering and selecting, so the last check sees only what the
    // deletion sent.
    view.updates.clear();
    doc->DeleteLine();
    EXPECT_TRUE(doc->IsEmpty());
    EXPECT_EQ(ByValue(doc->Header().total), 0);
    EXPECT_EQ(doc->CurrentLineNo(), 0);
    EXPECT_FALSE(doc->Finished());
    EXPECT_FALSE(view.updates.empty());
}

// Adds (with and without merge), quantity changes, deletes and line
// discounts at random, against a model of the lines; after every step the
// total is the sum of the exact line amounts.
TEST_F(DocTest, ARandomRunKeepsTheTotalTheSumOfTheLineAmounts) {
    // A fixed seed, so a failing step number can be reached again with the same standard library.
    std::mt19937 random(20240521);
    const int32_t sellable[] = {101, 102, 103, 104, 105, 106, 107};
    struct ModelLine {
        int32_t goods;
        double price, quantity;
    };
    std::vector<ModelLine> model;
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Rounded to three decimals as the document rounds quantities; the lower limit of 0.001 keeps
    // a line from getting a quantity of 0.
    auto quantity = [&] { return MLib::RoundTo(std::uniform_real_distribution<double>(0.001, 25)(random), 3); };
    for (int step = 0; step < 400; ++step) {
        const int action = pick(5);
        // Actions 0 and 1 both add, and only 1 merges. With no lines left, any action becomes an
        // add, since the others need a line to work on.
        if (action <= 1 || model.empty()) {
            const int32_t g = sellable[pick(7)];
            const double q = quantity();
            const bool merge = action == 1;
            Enter(g, q, merge);
            double price = 0;
            for (const GoodsRow& row : kGoods)
                if (row.accountingNo == g)
                    price = MLib::RoundTo(row.price, 2);
            // A merge needs the same goods at the same price and takes the first such line. A line
            // whose price a discount has changed therefore no longer takes in goods at the filed
            // price.
            auto same = std::find_if(model.begin(), model.end(),
                                     [&](const ModelLine& m) { return m.goods == g && m.price == price; });
            if (merge && same != model.end())
                same->quantity += q;
            else
                model.push_back({g, price, q});
        } else if (action == 2) {
            // Line numbers start at 1, the model's indexes at 0.
            const int n = pick(static_cast<int>(model.size())) + 1;
            const double q = quantity();
            Requantify(n, q);
            model[n - 1].quantity = q;
        } else if (action == 3) {
            const int n = pick(static_cast<int>(model.size())) + 1;
            doc->SelectLineForEdit(n);
            doc->DeleteLine();
            model.erase(model.begin() + (n - 1));
        } else {
            const int n = pick(static_cast<int>(model.size())) + 1;
            doc->SelectLineForEdit(n);
            // Ten percent off, rounded to cents. The price is queued as the discount dialog's
            // answer, ApplyLineDiscount picks it up, and AddLine puts the edited line back under
            // its old number.
            const double price = MLib::RoundTo(doc->CurrentLine().price * 0.9, 2);
            discountAnswers.push_back(price);
            doc->ApplyLineDiscount();
            doc->AddLine(true);
            model[n - 1].price = price;
        }
        // Ends any editing, so the next step does not begin on a line left selected by this one.
        doc->SelectLineForEdit(0);
        ASSERT_EQ(doc->Lines().size(), model.size()) << "step " << step;
        int64_t cents = 0;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(ByValue(doc->Lines()[i].goods), model[i].goods) << "step " << step;
            ASSERT_EQ(ByValue(doc->Lines()[i].price), model[i].price) << "step " << step;
            // Quantities are not compared directly; a wrong one shows up through the amount of its
            // line. Whole cents are added, so no rounding error builds up over the 400 steps.
            cents += MLib::LineAmountCents(model[i].quantity, model[i].price);
        }
        ASSERT_EQ(TotalCents(), cents) << "step " << step;
        ASSERT_EQ(ByValue(doc->Header().total), cents / 100.0) << "step " << step;
    }
}

TEST_F(DocTest, GoodsUnderATaxLabelTheProcessorLacksAreRefused) {
    // A line already on the receipt gives the refusals something to leave alone: one line and a
    // total of 10.00.
    Enter(102, 1);
    struct Case {
        int32_t goods;
        const char16_t* head;
    } cases[] = {{111, u"111 Oznaka 10"}, {112, u"112 Oznaka -1"}, {110, u"110 Bez oznake"}};
    for (const auto& [g, head] : cases) {
        // A new catcher for each case, so exactly one message is expected every time.
        MessageCatcher caught;
        const int cursorBefore = cursor;
        const int callsBefore = cursorCalls;
        const auto linesBefore = doc->Lines().size();
        const double totalBefore = doc->Header().total;
        Enter(g, 1);
        ASSERT_EQ(caught.items.size(), 1u) << g;
        const MsgItem& item = caught.items[0];
        EXPECT_EQ(item.text, std::u16string(head) +
                                 u"\nNije moguća prodaja izabranog proizvoda/uslige jer koristi oznaku poreske "
                                 u"stope koju PFR ne definiše.")
            << g;
        EXPECT_EQ(item.severity, kSeverityError);
        EXPECT_EQ(item.silent, 0);
        EXPECT_EQ(item.blocking, 0);
        EXPECT_EQ(item.writeToLog, 1);
        EXPECT_EQ(doc->Lines().size(), linesBefore) << g;
        EXPECT_EQ(ByValue(doc->Header().total), totalBefore) << g;
        EXPECT_EQ(doc->CurrentLineNo(), 0) << g;
        EXPECT_EQ(cursor, cursorBefore) << g;
        // Two cursor calls with the same state at the end: the refusal, too, has to undo the
        // cursor change made at its start.
        EXPECT_EQ(cursorCalls, callsBefore + 2) << g;
    }
}

}  // namespace
}  // namespace doc_test
