/*
 * Turns short receipt literals into header and line records, stores them by either of two routes,
 * and reads the outcome back from the year's files. HeaderOf and LinesOf do the conversion for
 * both Store and WriteAndPost, so both routes get equal input. The read helpers open their own
 * file objects at each call and do not lean on the set that did the storing. SetUp must run first,
 * since it sets year.location and the article numbers that the receipts refer to.
 */
#pragma once
// A premises with goods, two tax rates, a customer with a card and
// card-payment entry 2, for the tests that store register receipts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/CPopdv.h"
#include "accounting_db/Premises.h"
#include "accounting_db/CTrobRacSet.h"
#include "foundation/mlib/LockSet.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ReceiptBuilder.h"
#include "tests/support/RecordFileBytes.h"

namespace {


using testing_support::AddArticle;

constexpr int kCashier = 3;
// The value is 10:00 UTC, so 11:00 holds in a zone one hour ahead.
constexpr int64_t kSigned = 1'767'261'600;  // 2026-01-01 11:00 local

struct Line {
    int article;
    double quantity;
    double price;
    // Chooses the rate in LinesOf and is not taken from the article, so a pear line has to set
    // label 2 itself to get rate 10.
    int16_t label = 1;
};

struct Receipt {
    int16_t reg = 1;
    int64_t issued = 1000;
    int64_t signedAt = kSigned;
    std::u16string invoice = u"AAAA-BBBB-1";
    int16_t kind = 0;
    int16_t transaction = 0;
    int32_t customer = 0;
    // Passed on as given: nothing here adds up lines or payments, so they agree with it only if
    // the test makes them.
    double total = 0;
    std::vector<std::pair<int, double>> paid = {};
    std::vector<Line> lines = {};
};

class PostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        PriceDecimals = 2;
        QuantityDecimals = 3;
        // Also refreshes year.location, so it has to come before the goods set is opened on it.
        SetPremises([](OBJEKAT& p) { p.cardPaymentEntry = 2; });
        CRobaSet goods(year.location);
        apple = AddArticle(goods, {.code = "1", .name = "Jabuka", .tax = 1, .price = 100.00, .stock = 50});
        pear = AddArticle(goods, {.code = "2", .name = "Kruska", .tax = 2, .price = 20.00, .stock = 40});
        plum = AddArticle(goods, {.code = "3", .name = "Sljiva", .tax = 1, .price = 5.00, .stock = 30});
        customer = testing_support::AddPartner(testing_support::PartnerLocation(year.db, 1),
                                               {.name = "Kupac", .code = "K1", .flags = 0x08});
    }
    // gtest calls this after a failed test body too, so the changed decimals do not reach the next
    // test.
    void TearDown() override {
        PriceDecimals = savedPrice;
        QuantityDecimals = savedQuantity;
    }

    template <class Change>
    void SetPremises(Change change) {
        CObjMnp file(MLib::MPath(year.db.YearFolder()), 1);
        file.GoTo(1);
        change(file.Record());
        file.Save();
        year.db.Context().SetCompanyAndPremises(1, 1);
        year.location = year.Premises(1);
    }

    static TROBHDR HeaderOf(const Receipt& r) {
        return testing_support::ReceiptSpec{.reg = r.reg, .issued = r.issued, .signedAt = r.signedAt,
                                            .invoice = r.invoice, .kind = r.kind, .transaction = r.transaction,
                                            .cashier = kCashier, .customer = r.customer, .total = r.total,
                                            .paid = r.paid}
            .Header();
    }
    // Label 1 gives rate 20, any other label 10: {pear, 2, 20.00, 2} becomes quantity 2 at price
    // 20.00 with rate 10.
    static std::vector<TROBROP> LinesOf(const Receipt& r) {
        std::vector<TROBROP> lines;
        for (const Line& l : r.lines)
            lines.push_back(testing_support::LineSpec{.goods = l.article, .quantity = l.quantity, .price = l.price,
                                                      .label = l.label, .rate = l.label == 1 ? 20.0f : 10.0f}
                                .Line());
        return lines;
    }
    int Store(const Receipt& r) {
        CTrobRacSet set(year.location, true);
        return set.StoreReceipt(HeaderOf(r), LinesOf(r));
    }
    // As the back office deletes a receipt: under the receipt files' locks.
    void DeleteStored(int n) {
        CTrobRacSet set(year.location, true);
        LockSet locks;
        // Load and delete both fall between this and UnlockAll, so the receipt that was loaded is
        // the one deleted.
        set.AddWriteLocks(locks);
        set.LoadDocument(n);
        set.Delete();
        locks.UnlockAll();
    }
    // The upload's older way: Write, then SaveAndPost.
    int WriteAndPost(const Receipt& r, int n = 0) {
        CTrobRacSet set(year.location, true);
        set.LoadDocument(n);
        set.Header() = HeaderOf(r);
        set.Headers().Lines().Lines() = LinesOf(r);
        // Assigning the whole header dropped the loaded posting and line position, and a Receipt
        // has no fields for them, so they come from the file. lineCount stays the stored count: a
        // three-line receipt rewritten with one line reaches Write with lineCount 3 and one line
        // in Lines().
        if (n > 0) {
            TROBHDR stored;
            set.Files().ReadHeader(n, stored);
            set.Header().posting = stored.posting;
            set.Header().firstLine = stored.firstLine;
            set.Header().lineCount = stored.lineCount;
        }
        set.Write();
        return set.SaveAndPost();
    }

    double Stock(int article) {
        CRobaSet goods(year.location);
        ROBAREC r;
        goods.ReadByPremises(r, article);
        return r.o.stock;
    }
    TROBHDR StoredHeader(int n) {
        CTrobRacFiles files(year.location);
        TROBHDR h{};
        files.ReadHeader(n, h);
        return h;
    }
    std::vector<ROP> TurnoverOf(uint32_t number) {
        CRop rop(year.location);
        std::vector<ROP> out;
        // One record is read per index entry found, so a number without entries gives an empty
        // list.
        for (int r : testing_support::KeyedRecords(rop.NumberIndex(), number)) {
            ROP rec;
            rop.FileRef().ReadRecord(&rec, r);
            out.push_back(rec);
        }
        return out;
    }
    std::vector<int> TimeKeys(int64_t t) {
        CTrobRacFiles files(year.location);
        return testing_support::KeyedRecords(files.TimeIndex(), RacTimeKey(t));
    }
    std::vector<int> InvoiceKeys(const std::u16string& invoice) {
        CTrobRacFiles files(year.location);
        // The key is made from a header holding the text, so the text passes through the same
        // field as a stored receipt's.
        TROBHDR h{};
        h.SetInvoiceNo(invoice);
        const RacInvoiceKey key = CTrobRacFiles::InvoiceKey(h);
        std::vector<int> out;
        files.InvoiceIndex().BeginWalk(key);
        // The walk would run on into later keys, so the first entry with another key ends it, as
        // does an entry with record 0.
        while (auto e = files.InvoiceIndex().NextEntry()) {
            if (e->record == 0 || e->key.Compare(key) != 0)
                break;
            out.push_back(e->record);
        }
        return out;
    }
    std::vector<POPDV> VatItems(int n) {
        CPopdvLink items(year.location, 5, 1);
        items.Load(n);
        std::vector<POPDV> out;
        for (const PopdvLine& l : items.Lines())
            out.push_back(l.item);
        return out;
    }
    // The receipt's debt, partner 0 when there is none.
    KUPZAD Debt(int n) {
        CKupZad debts(year.location);
        debts.FindDocument(1, n);
        return debts.Record();
    }
    uint32_t LastTurnoverNo() {
        CRop rop(year.location);
        return rop.GetLastTurnoverNo();
    }

    // Filled when the fixture is constructed, before SetUp changes the globals, so these are the
    // values from before the test.
    int savedPrice = PriceDecimals;
    int savedQuantity = QuantityDecimals;
    testing_support::GoodsYear year;
    int apple = 0, pear = 0, plum = 0, customer = 0;
};

// What a refused receipt must leave: every file of the year as it was.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    // Keyed by bare file name without the folder, so each name is expected once in the tree.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[e.path().filename().string()] = testing_support::fileBytes(e.path());
    return files;
}

// The names of the files that differ, for a readable failure.
inline std::string Changed(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    // Empty means equal. With a = {x: 1, y: 2} and b = {x: 1, y: 3, z: 4} the result is "y z(new)
    // "; a file gone from b is listed by its plain name, like a changed one.
    std::string out;
    for (const auto& [name, bytes] : a) {
        const auto it = b.find(name);
        if (it == b.end() || it->second != bytes)
            out += name + " ";
    }
    for (const auto& [name, bytes] : b)
        if (!a.contains(name))
            out += name + "(new) ";
    return out;
}

}  // namespace
