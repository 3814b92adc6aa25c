/*
 * Checks how a tax table is filled from the processor's rate groups. Group builds an answer from
 * plain label and rate pairs, Fill loads it, and Defined turns the table's ten entries back into a
 * map that can be compared at once. Two results are followed side by side: the fixed entries,
 * matched by label and holding rounded rates, and the rows, which hold what was received.
 */
#include "fiscal_client/processor/CTaxRateTable.h"

#include <gtest/gtest.h>

#include "fiscal_client/models/TaxCategory.h"

#include <map>

#include "platform/sys/utf.h"

namespace {

using io::swagger::client::model::TaxCategory;
using io::swagger::client::model::TaxRate;

struct RateIn {
    const char* label;  // UTF-8; null leaves the label unset
    double rate;
};

// Each inner list becomes one category, named by its position from 1 ("Kategorija 1", "Kategorija
// 2") and of type "0". An empty outer list gives an empty group, not a group with an empty
// category.
std::vector<std::shared_ptr<TaxCategory>> Group(std::initializer_list<std::vector<RateIn>> categories) {
    std::vector<std::shared_ptr<TaxCategory>> out;
    int n = 0;
    for (const auto& rates : categories) {
        auto category = std::make_shared<TaxCategory>();
        category->setName("Kategorija " + std::to_string(++n));
        category->setCategoryType("0");
        std::vector<std::shared_ptr<TaxRate>> list;
        for (const RateIn& r : rates) {
            auto rate = std::make_shared<TaxRate>();
            if (r.label)
                rate->setLabel(r.label);
            rate->setRate(r.rate);
            list.push_back(rate);
        }
        category->setTaxRates(list);
        out.push_back(category);
    }
    return out;
}

// index -> rounded rate of every defined entry
std::map<int, double> Defined(const CTaxRateTable& t) {
    // An index missing from the map means IsDefined said no, so comparing whole maps also catches
    // entries defined by mistake.
    std::map<int, double> out;
    for (int i = 0; i < 10; ++i)
        if (t.IsDefined(i))
            out[i] = t.Entry(i).rate;
    return out;
}

TEST(CTaxRateTable, StartsWithTenUndefinedLabelsInListOrder) {
    CTaxRateTable t;
    ASSERT_EQ(t.labels.size(), 10u);
    EXPECT_EQ(t.labels[0].label, u" ");
    EXPECT_EQ(t.labels[4].label, u"\u0402");
    EXPECT_EQ(t.labels[9].label, u"\u041A");
    EXPECT_TRUE(Defined(t).empty());
    EXPECT_EQ(t.definedCount, 0);
}

TEST(CTaxRateTable, FillDefinesTheLabelsTheProcessorSends) {
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<TaxCategory>> group;
        std::map<int, double> defined;
        // Counts matched rates, not distinct entries: "Ж" sent in two categories gives 2 although
        // only entry 6 is defined.
        int count;
        size_t rows;
    } cases[] = {
        {"three labels", Group({{{"Ђ", 20}, {"Е", 10}}, {{"А", 0}}}), {{4, 20}, {5, 10}, {1, 0}}, 3, 3},
        {"a Latin A is only a row", Group({{{"A", 20}}}), {}, 0, 1},
        {"a rate is rounded in its entry", Group({{{"Г", 8.125}}}), {{2, 8.13}}, 1, 1},
        {"empty list", Group({}), {}, 0, 0},
        {"an empty label is the blank", Group({{{"", 5}}}), {{0, 5}}, 1, 1},
        {"an unset label is the blank", Group({{{nullptr, 7}}}), {{0, 7}}, 1, 1},
        {"a whole text at its first occurrence", Group({{{"ЂЕ", 3}}}), {{4, 3}}, 1, 1},
        {"a label met twice counts twice, the later rate kept", Group({{{"Ж", 1}}, {{"Ж", 2}}}), {{6, 2}}, 2, 2},
        {"a text the list lacks", Group({{{"ЕЂ", 3}, {"  ", 4}}}), {}, 0, 2},
    };
    for (auto& c : cases) {
        CTaxRateTable t;
        t.Fill(c.group, 1700000000);
        EXPECT_EQ(Defined(t), c.defined) << c.what;
        EXPECT_EQ(t.definedCount, c.count) << c.what;
        EXPECT_EQ(t.rows.size(), c.rows) << c.what;
        EXPECT_EQ(t.validFrom, 1700000000) << c.what;
    }
}

TEST(CTaxRateTable, RowsKeepTheAnswerAsReceived) {
    CTaxRateTable t;
    auto group = Group({{{"Г", 8.125}, {"A", 1}}});
    group.push_back(nullptr);                         // empty entries are skipped
    // The null rate goes in front of the real ones, so a Fill that stopped at the first null would
    // leave no rows.
    group[0]->getTaxRates().insert(group[0]->getTaxRates().begin(), nullptr);
    group[0]->setCategoryType("2");
    t.Fill(group, 0);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].categoryName, u"Kategorija 1");
    EXPECT_EQ(t.rows[0].categoryType, u"2");
    EXPECT_EQ(t.rows[0].label, u"\u0413");
    // The row keeps 8.125, while entry 2 of the same label would hold 8.13.
    EXPECT_EQ(t.rows[0].rate, 8.125);
    EXPECT_EQ(t.rows[1].label, u"A");
    EXPECT_EQ(t.Entry(2).label, u"\u0413");
}

TEST(CTaxRateTable, ASecondLoadReplacesTheFirst) {
    CTaxRateTable t;
    t.Fill(Group({{{"Ђ", 20}, {"Е", 10}, {"А", 0}}}), 1);
    t.Fill(Group({{{"Ђ", 22}}}), 2);
    EXPECT_EQ(Defined(t), (std::map<int, double>{{4, 22}}));
    EXPECT_EQ(t.definedCount, 1);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].rate, 22);
    EXPECT_EQ(t.validFrom, 2);
    // Entry 5 held 10 after the first load, so the second one has to clear the rate and not just
    // the defined mark.
    EXPECT_EQ(t.Entry(5).rate, 0);
}

TEST(CTaxRateTable, AnIndexOutsideTheListIsNotDefined) {
    CTaxRateTable t;
    // Defines the first and last entries, 0 and 9, so that 10 and -1 are refused for their
    // position and not because the table is empty.
    t.Fill(Group({{{"", 1}, {"К", 2}}}), 0);
    for (int index : {10, -1, 11, 1000}) {
        EXPECT_FALSE(t.IsDefined(index)) << index;
        EXPECT_EQ(t.Entry(index).rate, 0) << index;
    }
    EXPECT_TRUE(t.IsDefined(0));
    EXPECT_TRUE(t.IsDefined(9));
}

}  // namespace
