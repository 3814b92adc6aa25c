/*
 * Tests the copying of accounting partners into the register's customer table, first through the
 * repl functions and then through a started link. The first fixture adds partners on the
 * accounting side, copies them by number or as a whole table, and looks them up in the register's
 * table. The second lets link->Start() or CopyCustomersFull() do the copying and checks counts,
 * messages and link state. In both, partners are written before the copy is asked for, and what
 * matters is what then stands in the register's files.
 */
#include "register_app/link/CustomerCopy.h"

#include "accounting_db/CTvcCom.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

using namespace link_test;
using testing_support::AddPartner;
using testing_support::fileBytes;

class CustomerCopyTest : public LinkTest {
protected:
    // `loc` has to be set before `partners`, which is built from it; members are built in the
    // order of their declaration.
    CustomerCopyTest() : loc(testing_support::PartnerLocation(year, company)) {}

    // Returns the number the tests hand to CopyCustomer and expect back as the accounting number.
    // Every partner gets the same buyer id, so the tests tell them apart by code or by accounting
    // number.
    int Add(const char* name, const char* code, int16_t flags = 0x08) {
        return AddPartner(loc, {.name = name, .place = "Beograd", .code = code, .id = "10:123456789", .flags = flags});
    }
    // Writes through a CKomitent of its own while `partners` stays open, so a following copy has
    // to see what another object stored.
    void Change(int n, const std::function<void(KOMREC&)>& change) {
        CKomitent k(loc);
        k.GoToCompanyRecord(n);
        change(k.Record());
        k.Write();
    }
    // Joins the record file and both indexes, so one comparison notices a change in any of the
    // three.
    std::string Files() {
        return fileBytes(DataPath() / "TrKup.dat") + fileBytes(DataPath() / "TrKupId.idx") +
               fileBytes(DataPath() / "TrKupRt.idx");
    }

    DataLocation loc;
    CKomitent partners{loc};
    CTrobKup customers{year.DataFolder()};
};

TEST_F(CustomerCopyTest, ACustomerIsCopiedWithItsCardAmounts) {
    const int n = Add("Kupac A", "K1");
    // The amounts sit in the company half of the record and the address in the master half, so the
    // copy has to draw on both.
    Change(n, [](KOMREC& r) {
        r.company.charged = 120.5;
        r.company.paid = 20;
        r.company.limit = 500;
        r.master.address1 = "Ulica 1";
    });
    repl::CopyCustomer(n, false, partners, customers);
    ASSERT_TRUE(customers.FindById(u"K1"));
    const KupRecord& c = customers.Rec();
    EXPECT_EQ(c.GetName(), u"Kupac A");
    EXPECT_EQ(c.GetAddress1(), u"Ulica 1");
    EXPECT_EQ(c.GetPlace(), u"Beograd");
    EXPECT_EQ(c.GetBuyerId(), u"10:123456789");
    EXPECT_EQ(c.GetCardDebit(), 120.5);
    EXPECT_EQ(c.GetCardCredit(), 20);
    EXPECT_EQ(c.GetCardLimit(), 500);
    EXPECT_EQ(c.GetAccountingNo(), n);
    EXPECT_EQ(customers.CheckIndexes(), "");
}

TEST_F(CustomerCopyTest, OnlyPartnersMarkedForRegistersAreCustomers) {
    // Either bit, 0x08 or 0x10, is enough to make a partner a customer; 0x20 alone is not. The
    // codes are empty, so the look-up goes by accounting number.
    struct Case { int16_t flags; bool copied; } cases[] = {{0x08, true}, {0x10, true}, {0x18, true}, {0x20, false}, {0, false}};
    for (const auto& c : cases) {
        const int n = Add("P", "", c.flags);
        repl::CopyCustomer(n, false, partners, customers);
        EXPECT_EQ(customers.FindByAccountingNo(n), c.copied) << c.flags;
    }
}

TEST_F(CustomerCopyTest, ClearedBitsRemoveTheCustomerAndANewCodeReplacesTheOld) {
    const int a = Add("A", "OLD");
    const int b = Add("B", "B1");
    repl::CopyCustomer(a, false, partners, customers);
    repl::CopyCustomer(b, false, partners, customers);

    // The same record is copied again under a new code. The old code must stop finding it, or the
    // register would know one partner by two codes.
    Change(a, [](KOMREC& r) { r.company.code = "NEW"; });
    repl::CopyCustomer(a, false, partners, customers);
    EXPECT_FALSE(customers.FindById(u"OLD"));
    ASSERT_TRUE(customers.FindById(u"NEW"));
    EXPECT_EQ(customers.Rec().GetAccountingNo(), a);

    // With both register bits cleared, the copy call itself takes the row out, from both look-ups.
    Change(b, [](KOMREC& r) { r.company.flags = 0; });
    repl::CopyCustomer(b, false, partners, customers);
    EXPECT_FALSE(customers.FindByAccountingNo(b));
    EXPECT_FALSE(customers.FindById(u"B1"));
    EXPECT_EQ(customers.CheckIndexes(), "");
}

TEST_F(CustomerCopyTest, AMasterChangeCopiesItsCompanyRecord) {
    const int n = Add("A", "A1");
    repl::CopyCustomer(n, false, partners, customers);
    KOMREC partner{};
    // Turns the company record number into the master record number, which is what CopyCustomer
    // expects when its second argument is true.
    const int master = partners.ReadByCompanyRecord(partner, n);
    {
        CKomitent k(loc);
        k.GoToMaster(master);
        k.Record().master.name = "A renamed";
        k.Master().Write();
    }
    // Given a master number, the copy has to find the company record that belongs to it; the row
    // is then looked up under n.
    repl::CopyCustomer(master, true, partners, customers);
    ASSERT_TRUE(customers.FindByAccountingNo(n));
    EXPECT_EQ(customers.Rec().GetName(), u"A renamed");
}

TEST_F(CustomerCopyTest, ANewOnlyCopyTakesTheRecordsPastTheRegistersCount) {
    for (int i = 0; i < 5; ++i)
        Add("P", "");
    // True copies the whole table; the later call with false takes just the records numbered above
    // the register's count.
    repl::CopyCustomers(true, partners, customers);
    EXPECT_EQ(customers.GetRecordCount(), 5);
    // Record 2 lies within the five already copied, so the second copy skips it and adds number 6
    // alone: the count goes to 6 and partner 2 keeps the name "P".
    Change(2, [](KOMREC& r) { r.master.name = "changed"; });
    const int six = Add("Q", "");
    repl::CopyCustomers(false, partners, customers);
    EXPECT_EQ(customers.GetRecordCount(), 6);
    EXPECT_TRUE(customers.FindByAccountingNo(six));
    ASSERT_TRUE(customers.FindByAccountingNo(2));
    EXPECT_EQ(customers.Rec().GetName(), u"P");  // not a new record: left for the journal
    EXPECT_EQ(customers.CheckIndexes(), "");
}

TEST_F(CustomerCopyTest, AFullCopyThatCannotReadEverythingLeavesTheRegistersFile) {
    for (int i = 0; i < 6; ++i)
        Add("P", "");
    repl::CopyCustomers(true, partners, customers);
    // The seventh partner is not in the register yet, so a copy that got through would change the
    // files and show up in the comparison.
    Add("new", "");
    const std::string before = Files();
    for (int nth : {1, 3, 8}) {
        // From the nth read on, every read fails with EIO: at once, or after some have succeeded.
        // The fault ends with the loop body, so Files() can read again below.
        testing_support::ScopedFileFaults gone(sys::FileCall::Read, nth, EIO, sys::FaultRepeat::FromThenOn);
        EXPECT_ANY_THROW(repl::CopyCustomers(true, partners, customers)) << nth;
    }
    EXPECT_EQ(Files(), before);
    repl::CopyCustomers(true, partners, customers);
    EXPECT_EQ(customers.GetRecordCount(), 7);
}

}  // namespace

namespace {

using namespace link_test;

class LinkCustomersTest : public LinkTest {
protected:
    int Add(const char* code) {
        return testing_support::AddPartner(testing_support::PartnerLocation(year, company),
                                           {.name = "P", .code = code, .flags = 0x08});
    }
    // Opens the table anew on every call, so the count comes from the files and not from an object
    // held since before the copy.
    int Customers() { return CTrobKup(year.DataFolder()).GetRecordCount(); }
};

TEST_F(LinkCustomersTest, StartCopiesNewCustomersUnlessStopped) {
    Add("A");
    Add("B");
    ASSERT_TRUE(link->Start());
    EXPECT_EQ(Customers(), 2);
    EXPECT_EQ(host.Count(u"Kopiranje novih kupaca u bazu kase."), 1);

    Add("C");
    // With the stop flag set the start still succeeds but skips the copy: "C" stays out, and the
    // count of the message, never cleared here, remains 1.
    CTvcCom(DataLocation::FromFolder(year.YearFolder(), company, premises)).SetStopFlag(1);
    ASSERT_TRUE(link->Start());
    EXPECT_EQ(Customers(), 2);
    EXPECT_EQ(host.Count(u"Kopiranje novih kupaca u bazu kase."), 1);
}

// The customer table is the register's own copy: one that cannot be made
// even anew is shown, and the link goes on for the receipts.
TEST_F(LinkCustomersTest, ACustomerTableThatCannotBeMadeIsShownAndTheLinkGoesOn) {
    Add("A");
    // A directory under the table's name can be neither opened nor replaced as a file, so making
    // the table again fails too.
    std::filesystem::create_directory(DataPath() / "TrKup.dat");
    EXPECT_TRUE(link->Start());
    EXPECT_EQ(link->enabled, 1);
    EXPECT_EQ(link->connected, 1);
    const std::u16string localMode =
        u"Replikacija nije inicijalizovana jer Vesbo baza podataka nije dostupna. Pokrenut je lokalni režim rada.";
    const Message* shown = nullptr;
    for (const Message& m : host.messages) {
        // A register table that fails must not be reported as an accounting database that is out
        // of reach.
        EXPECT_EQ(m.text.find(localMode), std::u16string::npos);
        if (!m.silent)
            shown = &m;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->text.find(U(DataPath() / "TrKup.dat")), std::u16string::npos);
    EXPECT_TRUE(shown->logged);
    EXPECT_EQ(host.states.back(), repl::kLinkConnected);
}

TEST_F(LinkCustomersTest, TheFullCopyNeedsTheLinkAtItsLocation) {
    Add("A");
    ASSERT_TRUE(link->Start());
    Add("B");
    struct Case { const char* what; std::function<void()> breakIt, mend; } cases[] = {
        {"database gone",
         [&] {
             std::filesystem::rename(YearPath() / "MnCfg.dat", YearPath() / "MnCfg.hidden");
             // Poll() follows each rename so that the link notices the file going and coming back
             // before the copy is asked for. The other two cases do without it.
             link->Poll();
         },
         [&] {
             std::filesystem::rename(YearPath() / "MnCfg.hidden", YearPath() / "MnCfg.dat");
             link->Poll();
         }},
        {"premises changed", [&] { conf->rec.premisesId = 2; }, [&] { conf->rec.premisesId = premises; }},
        {"link off", [&] { link->enabled = 0; }, [&] { link->enabled = 1; }},
    };
    for (const auto& c : cases) {
        c.breakIt();
        // "B" is not in the register yet, so a copy that ran in spite of the refusal would alter
        // these bytes.
        const std::string before = testing_support::fileBytes(DataPath() / "TrKup.dat");
        host.messages.clear();
        EXPECT_FALSE(link->CopyCustomersFull()) << c.what;
        ASSERT_EQ(host.messages.size(), 1u) << c.what;
        EXPECT_EQ(host.messages[0].text, u"Trob nije povezana sa bazom Vesboa.");
        EXPECT_FALSE(host.messages[0].silent);
        EXPECT_EQ(testing_support::fileBytes(DataPath() / "TrKup.dat"), before) << c.what;
        // Puts the link back in order, so the next case fails for its own reason and the copy
        // after the loop can succeed.
        c.mend();
    }
    EXPECT_TRUE(link->CopyCustomersFull());
    EXPECT_EQ(Customers(), 2);
}

}  // namespace
