/*
 * Checks the card entry file through CKomKart: how ids are handed out, how the partner index
 * follows a changed entry, and in which order a partner's cards are listed. Tests add entries with
 * Add, then change them by GoTo, Entry and Write. After each test TearDown derives the partner
 * keys afresh from the records and compares them with the index, so a test that leaves a stray or
 * lost key fails there.
 */
#include "accounting_db/CKomKart.h"

#include <gtest/gtest.h>

#include <vector>

#include "accounting_db/Reindex.h"
#include "tests/accounting_db/AcctDbFixture.h"

namespace {

class KomKartTest : public ::testing::Test, public testing_support::TwoCompanies {
protected:
    void TearDown() override {
        CKomKart k(loc);
        MLib::MFileRef& f = k.FileRef();
        // Copies the raw bytes into a KOMKART instead of reading through a cast pointer, which
        // could be misaligned.
        auto partnerOf = [](const char* r, std::vector<int>& keys) {
            KOMKART e;
            std::memcpy(&e, r, sizeof e);
            keys.push_back(e.partner);
        };
        EXPECT_EQ(k.ByPartner()
                      .Check(f.GetRecordCount(), KeysOfRecords<int>(f, [](const char*) { return false; }, partnerOf))
                      .Text(),
                  "");
    }

    // Clear comes first so that Write stores a new entry instead of rewriting the current one. An
    // id of 0 asks for the next id from the header.
    int Add(CKomKart& k, int partner, int id = 0) {
        k.Clear();
        k.Entry().partner = partner;
        k.Entry().id = id;
        k.Entry().kind = -998;
        return k.Write();
    }

};

TEST_F(KomKartTest, IdsComeFromTheHeaderOnlyForEntriesWithout) {
    CKomKart k(loc);
    struct Case {
        int id;         // given
        int wantId;
        int wantLast;   // header afterwards
    } cases[] = {
        {0, 1, 1}, {0, 2, 2}, {50, 50, 2}, {0, 3, 3}, {-1, -1, 3},
    };
    for (const auto& c : cases) {
        const int r = Add(k, 7, c.id);
        KOMKART stored;
        k.FileRef().ReadRecord(&stored, r);
        EXPECT_EQ(+stored.id, c.wantId) << +c.id;
        EXPECT_EQ(k.GetLastId(), c.wantLast) << +c.id;
    }
}

TEST_F(KomKartTest, PartnerChangeMovesTheKeyAndPartnerZeroFreesTheEntry) {
    CKomKart k(loc);
    // The two entries become records 1 and 2. Record 2 is freed below, so the first later Add
    // takes it and the second appends record 3.
    const int a = Add(k, 7);
    const int b = Add(k, 7);
    k.GoTo(a);
    k.Entry().partner = 9;
    EXPECT_EQ(k.Write(), a);
    EXPECT_TRUE(k.HasCards(9));
    std::vector<KOMKART> cards;
    EXPECT_EQ(k.ListCards(cards, 7), 1);
    k.GoTo(b);
    k.Entry().partner = 0;
    EXPECT_EQ(k.Write(), b);
    EXPECT_EQ(k.GetRecNo(), 0);  // a blank entry is not kept current
    EXPECT_EQ(+k.Entry().id, 0);
    EXPECT_FALSE(k.HasCards(7));
    EXPECT_EQ(Add(k, 8), b);     // reused
    EXPECT_EQ(Add(k, 8), 3);
}

TEST_F(KomKartTest, ListCardsByUnsignedIdThenIndexOrder) {
    CKomKart k(loc);
    // This element shows that ListCards appends: it must still be at index 0 after both calls, and
    // the returned count leaves it out.
    std::vector<KOMKART> cards{KOMKART{5, 0, 5, 0, 0, 0}};
    EXPECT_EQ(k.ListCards(cards, 7), 0);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(+cards[0].partner, 0);

    for (int id : {30, -2, 10, 30, 20})
        Add(k, 7, id);
    Add(k, 8, 1);
    k.GoTo(4);  // the second id 30
    k.Entry().kind = 4;
    k.Write();
    EXPECT_EQ(k.ListCards(cards, 7), 5);
    std::vector<int> ids;
    for (size_t i = 1; i < cards.size(); ++i)
        ids.push_back(int32_t{cards[i].id});
    // Compared as unsigned, -2 is 0xFFFFFFFE and so comes last.
    EXPECT_EQ(ids, (std::vector<int>{10, 20, 30, 30, -2}));
    EXPECT_EQ(+cards[3].kind, -998);  // record 1 before record 4
    EXPECT_EQ(+cards[4].kind, 4);
    EXPECT_EQ(+cards[0].partner, 0);
}

}  // namespace
