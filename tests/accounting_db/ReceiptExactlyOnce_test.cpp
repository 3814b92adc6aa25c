// Storing a register receipt is exactly once whatever breaks its write-back:
// a failed call, a share gone from some call on, a process that dies at any
// write. Each case stores the receipt again and checks what the accounting
// side must hold.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting_db/CNivelSet.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/power_cut_file_io.h"
#include "tests/support/TempDir.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/ReceiptPostingFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

namespace {

bool IsWrite(sys::FileCall call) { return call == sys::FileCall::Write || call == sys::FileCall::Truncate; }

// Counts the writes and truncates of a store: a process killed as one of
// them is about to be made leaves every state a kill can.
class WriteCount final : public sys::FaultyFileIo {
public:
    using FaultyFileIo::FaultyFileIo;
    int writes = 0;

private:
    int injected(sys::FileCall call) override {
        writes += IsWrite(call);
        return 0;
    }
};

// Ends the process as its nth write or truncate is about to be made, as a
// kill would: every call before it is done, none is half done. Counted by
// writes, not by all calls, so the place means the same in a store that
// reads more (a longer history) than the one measured.
class ExitAt final : public sys::FaultyFileIo {
public:
    static constexpr int kExitCode = 99;
    ExitAt(sys::FileIo& inner, int at) : FaultyFileIo(inner), at_(at) {}

private:
    int injected(sys::FileCall call) override {
        if (IsWrite(call) && ++writes_ == at_)
            _exit(kExitCode);
        return 0;
    }
    int at_;
    int writes_ = 0;
};

// A forked child running body, exiting 0, or 1 when body throws.
pid_t SpawnBody(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            body();
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    return pid;
}

// A folder's files as they are now, which Restore puts back.
class SavedFolder {
public:
    explicit SavedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::copy(folder_, copy_.path() / "saved", std::filesystem::copy_options::recursive);
    }
    void Restore() const {
        std::filesystem::remove_all(folder_);
        std::filesystem::copy(copy_.path() / "saved", folder_, std::filesystem::copy_options::recursive);
    }

private:
    std::filesystem::path folder_;
    testing_support::TempDir copy_;
};

int ExitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The power goes at the nth call of kind Sync (a round of syncs, or one
// sync): that call, once it let through the files passBeforeFault names,
// and every later call fail and reach nothing.
class PowerGoesAtRound final : public sys::FaultyFileIo {
public:
    PowerGoesAtRound(sys::FileIo& inner, int nth) : FaultyFileIo(inner), nth_(nth) {}

private:
    int injected(sys::FileCall call) override {
        gone_ = gone_ || (call == sys::FileCall::Sync && calls(sys::FileCall::Sync) == nth_);
        return gone_ ? EIO : 0;
    }
    int nth_;
    bool gone_ = false;
};

// A file seam that knows each open descriptor's file name.
template <class Base>
class NamingFiles : public Base {
public:
    using Base::Base;
    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        const int rc = Base::open(path, mode, fd);
        if (rc == 0)
            names_[fd] = std::filesystem::path(path).filename().string();
        return rc;
    }

protected:
    const std::string& NameOf(int fd) { return names_[fd]; }

private:
    std::map<int, std::string> names_;
};

// Syncs do nothing: what a kill or a failed call leaves does not depend on
// them, and a sweep of thousands of stores should not wait for the disk.
// Names the files written to.
class NoSync final : public NamingFiles<sys::FileIoWrapper> {
public:
    using NamingFiles::NamingFiles;
    int sync(int) override { return 0; }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        errors.assign(fds.size(), 0);
        return 0;
    }
    int syncFolder(const std::string&) override { return 0; }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        written.insert(NameOf(fd));
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }
    std::set<std::string> written;
};

// What one receipt moves, to compare a broken-then-repeated store with.
struct Effects {
    std::map<int, double> stock;
    std::pair<double, double> totals;
    size_t vatItems = 0;
    size_t turnover = 0;
    size_t priceLevelDocs = 0;
    int headers = 0;
    int debts = 0;
};

class ExactlyOnceTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        noSync_.emplace(sys::currentFileIo());
        noSyncScope_.emplace(*noSync_);
    }

    Effects Now(int n) {
        Effects e;
        CRobaSet goods(year.location);
        for (int a : {apple, pear, plum}) {
            ROBAREC rec;
            goods.ReadByPremises(rec, a);
            e.stock[a] = rec.o.stock;
        }
        e.totals = testing_support::PartnerTotals(year.location, customer);
        if (n > 0) {
            e.vatItems = VatItems(n).size();
            e.turnover = TurnoverOf(static_cast<uint32_t>(StoredHeader(n).posting)).size();
        }
        CNivelSet nivel(year.location, false);
        for (const auto& d : nivel.ListByDate(0, INT32_MAX))
            e.priceLevelDocs += ByValue(d.header.sourceKind) == 5 && ByValue(d.header.sourceNo) == n;
        e.headers = CTrobRacFiles(year.location).Headers().GetRecordCount();
        CKupZad debts(year.location);
        for (int d = 1; d <= debts.GetRecordCount(); ++d) {
            KUPZAD rec;
            debts.ReadRecord(&rec, d);
            e.debts += ByValue(rec.partner) == customer;
        }
        return e;
    }

    // The receipt's record numbers among the live headers of its identity
    // from record from + 1 on.
    std::vector<int> HeadersOf(const Receipt& r, int from) {
        CTrobRacFiles files(year.location);
        std::vector<int> out;
        for (int i = from + 1; i <= files.Headers().GetRecordCount(); ++i) {
            TROBHDR h{};
            files.ReadHeader(i, h);
            if (!h.IsEmpty() && h.registerNo == r.reg && h.issueTime == r.issued && h.GetInvoiceNo() == r.invoice)
                out.push_back(i);
        }
        return out;
    }

    // One header, posted, its own turnover, stock and totals moved once,
    // one debt and one VAT item with clean keys, at most one price-level
    // document. Before becomes what the next receipt starts from.
    void ExpectOnce(const Receipt& r, Effects& before, const Effects& once, const std::string& at) {
        const std::vector<int> found = HeadersOf(r, before.headers);
        ASSERT_EQ(found.size(), 1u) << at;
        const int n = found[0];
        {
            CTrobRacSet set(year.location, true);
            EXPECT_TRUE(set.FindStored(HeaderOf(r)).posted) << at;
        }
        const Effects now = Now(n);
        for (auto [article, stock] : now.stock)
            EXPECT_NEAR(before.stock.at(article) - stock, once.stock.at(article), 1e-9) << at << " article " << article;
        EXPECT_NEAR(now.totals.first - before.totals.first, once.totals.first, 1e-9) << at;
        EXPECT_NEAR(now.totals.second - before.totals.second, once.totals.second, 1e-9) << at;
        EXPECT_EQ(now.turnover, r.lines.size()) << at;
        const uint32_t number = static_cast<uint32_t>(StoredHeader(n).posting);
        for (const ROP& t : TurnoverOf(number))
            EXPECT_EQ(ByValue(t.docRecNo), n) << at;
        EXPECT_EQ(ByGoodsKey(number), r.lines.size()) << at;
        EXPECT_EQ(FreeListed(number), 0u) << at;
        EXPECT_EQ(now.vatItems, once.vatItems) << at;
        EXPECT_LE(now.priceLevelDocs, 1u) << at;  // the first sale above the level raises it
        EXPECT_EQ(InvoiceKeys(r.invoice), std::vector<int>{n}) << at;
        if (r.customer != 0) {
            EXPECT_EQ(ByValue(Debt(n).partner), r.customer) << at;
            EXPECT_EQ(now.debts - before.debts, 1) << at;
        }
        ExpectNoKeylessRecords(at);
        ExpectNoKeylessTurnover(at);
        before = now;
    }

    // The debts, their card entries and the VAT items as a reindexing would
    // key them, so it can revive nothing.
    void ExpectNoKeylessRecords(const std::string& at) {
        EXPECT_EQ(KeylessLeft(), "") << at;
    }
    std::string KeylessLeft() {
        CKupZad debts(year.location);
        return debts.CheckIndexes() + debts.Cards().CheckIndexes() + CPopdvLink(year.location, 5, 1).CheckIndex();
    }

    // Another register's update of the tables a posting appends to, which
    // writes nothing of its own, then a back-office reindex of the debts and
    // the VAT items: what a killed posting left is settled first, and the
    // reindex then files exactly the keys the indexes hold.
    void AnotherUpdateThenReindex(const std::string& at) {
        {
            CRop turnover(year.location);
            CKupZad debts(year.location);
            CPopdvLink items(year.location, 5, 1);
            LockSet update;
            turnover.AddWriteLocks(update);
            debts.AddWriteLocks(update);
            debts.Cards().AddWriteLocks(update);
            items.AddWriteLocks(update);
            update.UnlockAll();
        }
        EXPECT_EQ(KeylessLeft(), "") << at << ", after another update";
        CKupZad(year.location).Reindex();
        CPopdvLink(year.location, 5, 1).Reindex();
    }

    // No turnover record that a broken posting left without its keys: none
    // read from the bytes of "Rop01.dat", and both indexes are what a
    // reindexing would build (so it can revive nothing).
    void ExpectNoKeylessTurnover(const std::string& at) {
        EXPECT_EQ(CRop(year.location).CheckIndexes(), "") << at;
        EXPECT_EQ(KeylessTurnover(), std::vector<int>{}) << at;
    }
    size_t TurnoverRecords() { return static_cast<size_t>(CRop(year.location).GetRecordCount()); }
    // The live records of "Rop01.dat", read from its bytes, that the number
    // index does not list under their turnover number or the goods-key index
    // under their goods key.
    std::vector<int> KeylessTurnover() {
        CRop rop(year.location);
        const std::string bytes = testing_support::fileBytes(sys::toUtf8(rop.FileRef().File()->GetPath()));
        const int count = testing_support::valueAt<int32_t>(bytes, 0);
        EXPECT_GE(bytes.size(), 16 + static_cast<size_t>(count) * sizeof(ROP));
        const auto listed = [](const std::vector<int>& records, int r) {
            return std::find(records.begin(), records.end(), r) != records.end();
        };
        std::vector<int> keyless;
        for (int r = 1; r <= count && 16 + static_cast<size_t>(r) * sizeof(ROP) <= bytes.size(); ++r) {
            const size_t record = 16 + static_cast<size_t>(r - 1) * sizeof(ROP);
            if (testing_support::valueAt<int16_t>(bytes, record + offsetof(ROP, kind)) == 0)
                continue;
            const auto number = testing_support::valueAt<uint32_t>(bytes, record + offsetof(ROP, turnoverNo));
            const auto goodsKey = testing_support::valueAt<int32_t>(bytes, record + offsetof(ROP, goodsKey));
            if (!listed(testing_support::KeyedRecords(rop.NumberIndex(), number), r) ||
                !listed(testing_support::KeyedRecords(rop.GoodsIndex(), goodsKey), r))
                keyless.push_back(r);
        }
        return keyless;
    }

    // The records the goods-key index (the stock card's source) lists under
    // the turnover number.
    size_t ByGoodsKey(uint32_t number) {
        CRop rop(year.location);
        size_t n = 0;
        for (int a : {apple, pear, plum}) {
            std::vector<ROP> list;
            rop.LoadGoodsTurnover(list, a, true);
            for (const ROP& t : list)
                n += ByValue(t.turnoverNo) == number;
        }
        return n;
    }
    // Records under the number that the goods-key index still lists as free.
    size_t FreeListed(uint32_t number) {
        CRop rop(year.location);
        const std::vector<int> free = testing_support::KeyedRecords(rop.GoodsIndex(), 0);
        size_t n = 0;
        for (int r : testing_support::KeyedRecords(rop.NumberIndex(), number))
            n += std::count(free.begin(), free.end(), r);
        return n;
    }

    // What storing the receipt once moves (stock down, totals up), from a
    // store that nothing breaks.
    Effects Once(const Receipt& kind) {
        const Receipt r = Fresh(kind);
        const Effects before = Now(0);
        const int n = Store(r);
        Effects after = Now(n);
        for (auto& [article, stock] : after.stock)
            stock = before.stock.at(article) - stock;
        after.totals = {after.totals.first - before.totals.first, after.totals.second - before.totals.second};
        return after;
    }

    // The places to kill a store like r at: each of its writes and
    // truncates, and a few after them, as a later store may write more (an
    // index page that splits). A store that ends before its place exits 0.
    std::vector<int> WritePlacesOf(const Receipt& r) {
        WriteCount io(sys::currentFileIo());
        sys::ScopedFileIo scope(io);
        Store(r);
        std::vector<int> places(static_cast<size_t>(io.writes + kSlack));
        std::iota(places.begin(), places.end(), 1);
        return places;
    }
    static constexpr int kSlack = 6;

    // Stores r in a child process that a kill ends at its place-th write;
    // whether it died there (it may end before its place).
    bool StoreDyingAt(const Receipt& r, int place) {
        const int died = ExitCodeOf(SpawnBody([&] {
            ExitAt io(sys::currentFileIo(), place);
            sys::ScopedFileIo scope(io);
            Store(r);
        }));
        EXPECT_TRUE(died == ExitAt::kExitCode || died == 0) << "dies at write " << place;
        return died == ExitAt::kExitCode;
    }
    // Stores r in a child process, as a register starting again does.
    void StoreInChild(const Receipt& r) {
        EXPECT_EQ(ExitCodeOf(SpawnBody([&] { Store(r); })), 0) << sys::toUtf8(r.invoice);
    }

    // First dies at between, later is stored whole or dies there too, then
    // first's retry dies at place.
    void DieThenRetryAfterALater(const Receipt& first, const Receipt& later, int between, bool laterDies, int place) {
        StoreDyingAt(first, between);
        if (laterDies)
            StoreDyingAt(later, between);
        else
            StoreInChild(later);
        StoreDyingAt(first, place);
    }
    static std::string RetryAfterALater(bool laterDies, int place) {
        return std::string(laterDies ? "the later one dies too" : "the later one whole") +
               ", the retry dies at write " + std::to_string(place);
    }

    void WriteOnly(const Receipt& r) {
        CTrobRacSet set(year.location, true);
        set.LoadDocument(0);
        set.Header() = HeaderOf(r);
        set.Headers().Lines().Lines() = LinesOf(r);
        set.Write();
    }
    // Stores the receipt, or posts it alone after a plain write, with the
    // scope arm() returns around the call.
    template <class Arm>
    void Attempt(bool alone, const Receipt& r, Arm arm) {
        CTrobRacSet set(year.location, true);
        if (!alone) {
            [[maybe_unused]] const auto scope = arm();
            set.StoreReceipt(HeaderOf(r), LinesOf(r));
            return;
        }
        set.LoadDocument(set.FindStored(HeaderOf(r)).record);
        [[maybe_unused]] const auto scope = arm();
        set.SaveAndPost();
    }

    void SweepFaults(const Receipt& kind, bool alone, const std::vector<sys::FileCall>& calls);

    Receipt SaleWithCustomer() const {
        return {.invoice = u"SALE", .customer = customer, .paid = {{2, 350.00}},
                .lines = {{apple, 3, 110.00}, {pear, 1, 20.00, 2}}};
    }
    Receipt RefundWithCustomer() const {
        return {.invoice = u"REFUND", .transaction = 1, .customer = customer, .paid = {{2, -100.00}},
                .lines = {{apple, -1, 100.00}}};
    }
    // A sale of register reg, fresh.
    Receipt SaleOfRegister(int16_t reg) {
        Receipt r = Fresh(SaleWithCustomer());
        r.reg = reg;
        return r;
    }
    Receipt Deposit() const { return {.invoice = u"DEPOSIT", .kind = 4, .customer = customer, .paid = {{1, 50.00}}}; }

    void TearDown() override {
        noSyncScope_.reset();
        noSync_.reset();
        PostingTest::TearDown();
    }

    std::optional<NoSync> noSync_;
    std::optional<sys::ScopedFileIo> noSyncScope_;
    int issued_ = 10'000;
    Receipt Fresh(Receipt r) {
        r.issued = ++issued_;
        r.invoice += u"-" + sys::fromUtf8(std::to_string(issued_));
        return r;
    }
};

using sys::FileCall;

// A failure that can reach a write-back, or one before it.
const std::vector<FileCall> kWriteCalls = {FileCall::Write, FileCall::Truncate, FileCall::Sync};

// Each call of the kinds given, of one store (or of the posting alone after
// a plain write), fails in turn: once with EIO, once with ENOSPC (writes),
// and from that call on (the share gone). Storing again gives the receipt
// once.
void ExactlyOnceTest::SweepFaults(const Receipt& kind, bool alone, const std::vector<FileCall>& calls) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    const Effects once = Once(kind);
    std::unique_ptr<testing_support::ScopedFileFaults> counting;
    {
        const Receipt r = Fresh(kind);
        if (alone)
            WriteOnly(r);
        Attempt(alone, r, [&] {
            counting = std::make_unique<testing_support::ScopedFileFaults>();
            return 0;
        });
    }
    std::map<FileCall, int> counts;
    for (FileCall call : calls)
        counts[call] = counting->io().calls(call);
    counting.reset();
    struct Fault { sys::FaultRepeat repeat; int error; const char* what; };
    Effects before = Now(0);
    for (FileCall call : calls) {
        const int count = counts[call];
        std::vector<Fault> faults = {{sys::FaultRepeat::Once, EIO, "EIO at"},
                                     {sys::FaultRepeat::FromThenOn, EIO, "every call from"}};
        if (call == FileCall::Write)
            faults.push_back({sys::FaultRepeat::Once, ENOSPC, "ENOSPC at"});
        for (const Fault& f : faults) {
            for (int nth = 1; nth <= count; ++nth) {
                const Receipt r = Fresh(kind);
                const std::string at = sys::toUtf8(kind.invoice) + (alone ? " posted alone, " : " stored, ") + f.what +
                                       " call " + std::to_string(nth) + " of kind " + std::to_string(static_cast<int>(call));
                if (alone)
                    WriteOnly(r);
                try {
                    Attempt(alone, r, [&] {
                        return std::make_unique<testing_support::ScopedFileFaults>(call, nth, f.error, f.repeat);
                    });
                } catch (const std::exception&) {
                }
                Store(r);
                ExpectOnce(r, before, once, at);
                if (HasFailure())
                    return;
            }
        }
    }
}

// The sale moves stock and the customer's charged total: every call of the
// store fails in turn; of the posting alone, every call but its reads (a
// read that fails ends the update before anything is written back).
TEST_F(ExactlyOnceTest, ASaleWithCustomerAfterAFailedCall) {
    SweepFaults(SaleWithCustomer(), false, {FileCall::Any});
    SweepFaults(SaleWithCustomer(), true, {FileCall::Open, FileCall::SetLock, FileCall::Write, FileCall::Sync});
}

TEST_F(ExactlyOnceTest, ARefundWithCustomerAfterAFailedWrite) { SweepFaults(RefundWithCustomer(), false, kWriteCalls); }

TEST_F(ExactlyOnceTest, ADepositAfterAFailedWrite) { SweepFaults(Deposit(), false, kWriteCalls); }

// A process dies at each write, truncate or sync of a store; a fresh one
// stores the receipt again, at once or after another register's update and
// a reindex.
TEST_F(ExactlyOnceTest, ACrashAtAnyWriteThenAStoreAgain) {
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    for (const Receipt& kind : {SaleWithCustomer(), RefundWithCustomer(), Deposit()}) {
        const Effects once = Once(kind);
        const std::vector<int> places = WritePlacesOf(Fresh(kind));
        ASSERT_FALSE(places.empty());
        Effects before = Now(0);
        int leaving = 0, leavingOthers = 0;
        size_t mostLeft = 0;
        for (int place : places) {
            for (const bool othersFirst : {false, true}) {
                const Receipt r = Fresh(kind);
                const std::string at = sys::toUtf8(kind.invoice) + " dies at write " + std::to_string(place) +
                                       (othersFirst ? ", another update and a reindex first" : "");
                const auto inChild = [&](int dieAt) {
                    const pid_t pid = fork();
                    if (pid == 0) {
                        int code = 0;
                        try {
                            ExitAt dying(sys::currentFileIo(), dieAt);
                            sys::ScopedFileIo scope(dying);
                            Store(r);
                        } catch (...) {
                            code = 1;
                        }
                        _exit(code);
                    }
                    int status = 0;
                    waitpid(pid, &status, 0);
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                };
                const int died = inChild(place);
                EXPECT_TRUE(died == ExitAt::kExitCode || died == 0) << at;
                const size_t left = KeylessTurnover().size();
                leaving += left > 0;
                mostLeft = std::max(mostLeft, left);
                leavingOthers += !KeylessLeft().empty();
                if (othersFirst)
                    AnotherUpdateThenReindex(at);
                EXPECT_EQ(inChild(0), 0) << at;
                ExpectOnce(r, before, once, at);
                if (HasFailure())
                    return;
            }
        }
        std::printf("%s: %zu kill points, each twice: %d left turnover without keys (at most %zu records), %d debts, "
                    "card entries or VAT items; none after the retry\n",
                    sys::toUtf8(kind.invoice).c_str(), places.size(), leaving, mostLeft, leavingOthers);
    }
}

// The power goes at each sync round of a store: before the round, or once
// some of its files are on the disk (the first ones in the lock set's
// order, or the last ones), as the files of one round reach the disk in no
// order. Storing again from what the disk kept gives the receipt once.
TEST_F(ExactlyOnceTest, APowerCutAtAnyRoundOrInsideOneThenAStoreAgain) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    for (const Receipt& kind : {SaleWithCustomer(), RefundWithCustomer(), Deposit()}) {
        const Effects once = Once(kind);
        std::vector<int> rounds;
        {
            sys::FaultyFileIo counting(sys::currentFileIo());
            sys::ScopedFileIo scope(counting);
            Store(Fresh(kind));
            rounds = counting.rounds();
        }
        ASSERT_GT(*std::max_element(rounds.begin(), rounds.end()), 1) << "no round of several files";
        struct Cut { int round; int pass; sys::RoundOrder order; };
        std::vector<Cut> cuts;
        for (int i = 0; i < static_cast<int>(rounds.size()); ++i) {
            cuts.push_back({i + 1, 0, sys::RoundOrder::InList});
            for (int pass = 1; pass < rounds[static_cast<size_t>(i)]; ++pass)
                for (sys::RoundOrder order : {sys::RoundOrder::InList, sys::RoundOrder::Reversed})
                    cuts.push_back({i + 1, pass, order});
        }
        Effects before = Now(0);
        for (const Cut& c : cuts) {
            const Receipt r = Fresh(kind);
            const std::string at = sys::toUtf8(kind.invoice) + " power cut at round " + std::to_string(c.round) +
                                   " after " + std::to_string(c.pass) + " files" +
                                   (c.order == sys::RoundOrder::InList ? "" : " from its end");
            {
                sys::PowerCutFileIo power(sys::currentFileIo());
                {
                    PowerGoesAtRound io(power, c.round);
                    io.passBeforeFault(c.pass, c.order);
                    sys::ScopedFileIo scope(io);
                    try {
                        Store(r);
                    } catch (const std::exception&) {
                    }
                }
                power.cut();
            }
            Store(r);
            ExpectOnce(r, before, once, at);
            if (HasFailure())
                return;
        }
    }
}

// The power goes at each sync round of a store, or inside one, its files
// in two folders (the change journal in the year's, the receipt files and
// the turnover in the premises'). Before anything stores again, the readers
// find the receipt posted whole, or not at all with none of its lines left
// behind: never the header without the stock moved, nor the stock moved
// without the turnover.
TEST_F(ExactlyOnceTest, APowerCutAtAnyRoundLeavesTheReceiptPostedWholeOrAbsent) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    const Receipt kind = SaleWithCustomer();
    const Effects once = Once(kind);
    const auto lineCount = [&] { return CTrobRacFiles(year.location).Headers().Lines().GetRecordCount(); };
    std::vector<int> rounds;
    {
        sys::FaultyFileIo counting(sys::currentFileIo());
        sys::ScopedFileIo scope(counting);
        Store(Fresh(kind));
        rounds = counting.rounds();
    }
    int whole = 0, absent = 0;
    for (int i = 0; i < static_cast<int>(rounds.size()); ++i) {
        for (int pass = 0; pass < std::max(1, rounds[static_cast<size_t>(i)]); ++pass) {
            const Receipt r = Fresh(kind);
            const std::string at = "power cut at round " + std::to_string(i + 1) + " after " + std::to_string(pass) + " files";
            const Effects before = Now(0);
            const int lines = lineCount();
            {
                sys::PowerCutFileIo power(sys::currentFileIo());
                {
                    PowerGoesAtRound io(power, i + 1);
                    io.passBeforeFault(pass, sys::RoundOrder::InList);
                    sys::ScopedFileIo scope(io);
                    try {
                        Store(r);
                    } catch (const std::exception&) {
                    }
                }
                power.cut();
            }
            const std::vector<int> found = HeadersOf(r, before.headers);
            ASSERT_LE(found.size(), 1u) << at;
            const int n = found.empty() ? 0 : found[0];
            const Effects now = Now(n);
            if (n == 0) {
                ++absent;
                EXPECT_EQ(lineCount(), lines) << at << ": lines left behind";
                for (auto [article, stock] : now.stock)
                    EXPECT_NEAR(before.stock.at(article), stock, 1e-9) << at << " article " << article;
                EXPECT_NEAR(now.totals.first, before.totals.first, 1e-9) << at;
                continue;
            }
            ++whole;
            {
                CTrobRacSet set(year.location, true);
                EXPECT_TRUE(set.FindStored(HeaderOf(r)).posted) << at;
            }
            EXPECT_EQ(lineCount(), lines + static_cast<int>(r.lines.size())) << at;
            for (auto [article, stock] : now.stock)
                EXPECT_NEAR(before.stock.at(article) - stock, once.stock.at(article), 1e-9) << at << " article " << article;
            EXPECT_NEAR(now.totals.first - before.totals.first, once.totals.first, 1e-9) << at;
            EXPECT_EQ(now.turnover, r.lines.size()) << at;
            const std::vector<int> keyed = TimeKeys(r.signedAt);
            EXPECT_NE(std::find(keyed.begin(), keyed.end(), n), keyed.end()) << at << ": no date-time key";
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(absent, 0);
}

// The line check holds for a package whose base is gone, before anything is
// written.
TEST_F(ExactlyOnceTest, APackageLineWithADeletedBaseIsRefused) {
    int package = 0;
    {
        CRobaSet goods(year.location);
        ROBAREC base;
        goods.ReadByPremises(base, plum);
        package = AddArticle(goods, {.code = "31", .name = "Sljive 10", .tax = 1, .price = 45.00,
                                     .baseMaster = base.o.master, .packageCount = 10});
        goods.GoToPremisesRecord(plum);
        goods.Record().o.deleted = 1;
        goods.Write();
    }
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    { CTrobRacSet opened(year.location, true); }  // files a first open makes
    const auto before = Snapshot(year.db.YearPath());
    EXPECT_THROW(Store({.invoice = u"PKG", .lines = {{apple, 1, 100.00}, {package, 1, 45.00}}}), TurnoverArticleError);
    EXPECT_EQ(Changed(before, Snapshot(year.db.YearPath())), "");
}

}  // namespace

namespace {

// Two registers' processes store receipts into one premises while a third
// is killed at one of its writes (each in turn) and stores its receipt again
// once the others may have moved the same articles: every receipt is there
// once, and stock and totals moved by all of them exactly once.
TEST_F(ExactlyOnceTest, ARegisterKilledMidPostingAmongOthers) {
    const auto receiptOf = [&](int16_t reg, int i) {
        Receipt r = SaleWithCustomer();
        r.reg = reg;
        r.issued = 20'000 + i;
        r.invoice = u"R" + sys::fromUtf8(std::to_string(reg) + "-" + std::to_string(i));
        return r;
    };
    const Effects once = Once(SaleWithCustomer());
    const std::vector<int> places = WritePlacesOf(receiptOf(9, 0));
    const Effects before = Now(0);
    const auto spawn = SpawnBody;
    const auto exitCode = ExitCodeOf;
    constexpr int kEach = 2;
    std::vector<Receipt> all;
    int round = 0;
    for (size_t at = 0; at < places.size(); ++at) {
        ++round;
        std::vector<pid_t> others;
        for (int16_t reg : {2, 3})
            others.push_back(spawn([&, reg] {
                for (int i = 0; i < kEach; ++i)
                    Store(receiptOf(reg, round * 100 + i));
            }));
        const Receipt killed = receiptOf(1, round);
        const pid_t dying = spawn([&] {
            ExitAt io(sys::currentFileIo(), places[at]);
            sys::ScopedFileIo scope(io);
            Store(killed);
        });
        const int died = exitCode(dying);
        EXPECT_TRUE(died == ExitAt::kExitCode || died == 0) << "round " << round;
        for (pid_t pid : others)
            EXPECT_EQ(exitCode(pid), 0) << "round " << round;
        EXPECT_EQ(exitCode(spawn([&] { Store(killed); })), 0) << "round " << round;
        all.push_back(killed);
        for (int16_t reg : {2, 3})
            for (int i = 0; i < kEach; ++i)
                all.push_back(receiptOf(reg, round * 100 + i));
    }
    const Effects now = Now(0);
    for (const Receipt& r : all) {
        CTrobRacSet set(year.location, true);
        const StoredReceipt found = set.FindStored(HeaderOf(r));
        EXPECT_TRUE(found.posted) << sys::toUtf8(r.invoice);
        EXPECT_EQ(InvoiceKeys(r.invoice), std::vector<int>{found.record}) << sys::toUtf8(r.invoice);
        EXPECT_EQ(TurnoverOf(static_cast<uint32_t>(StoredHeader(found.record).posting)).size(), r.lines.size())
            << sys::toUtf8(r.invoice);
    }
    const double receipts = static_cast<double>(all.size());
    for (auto [article, stock] : now.stock)
        EXPECT_NEAR(before.stock.at(article) - stock, receipts * once.stock.at(article), 1e-9) << "article " << article;
    EXPECT_NEAR(now.totals.first - before.totals.first, receipts * once.totals.first, 1e-9);
    EXPECT_EQ(now.headers - before.headers, static_cast<int>(all.size()));
    ExpectNoKeylessTurnover("registers killed among others");
}

// Two registers die at the same place of their postings, with a receipt
// posted whole between them, and start again in turn: the first retry meets
// a later receipt whose stock has not moved yet, and neither the stock of
// the first nor that of the later one moves twice or is missed.
TEST_F(ExactlyOnceTest, TwoRegistersKilledAtTheSamePlaceStartAgainInTurn) {
    const Effects once = Once(SaleWithCustomer());
    const std::vector<int> places = WritePlacesOf(Fresh(SaleWithCustomer()));
    for (int place : places) {
        const std::string at = "both die at write " + std::to_string(place);
        const Effects before = Now(0);
        // Three registers: a register's retry looks for its newest receipt.
        const Receipt first = SaleOfRegister(1), whole = SaleOfRegister(2), later = SaleOfRegister(3);
        StoreDyingAt(first, place);
        StoreInChild(whole);
        StoreDyingAt(later, place);
        for (const Receipt& r : {first, later})
            StoreInChild(r);
        const Effects now = Now(0);
        for (auto [article, stock] : now.stock)
            EXPECT_NEAR(before.stock.at(article) - stock, 3 * once.stock.at(article), 1e-9) << at << " article " << article;
        EXPECT_NEAR(now.totals.first - before.totals.first, 3 * once.totals.first, 1e-9) << at;
        for (const Receipt& r : {first, whole, later}) {
            CTrobRacSet set(year.location, true);
            EXPECT_TRUE(set.FindStored(HeaderOf(r)).posted) << at << " " << sys::toUtf8(r.invoice);
        }
        ExpectNoKeylessTurnover(at);
        if (HasFailure())
            return;
    }
}

// A register dies once its posting's turnover reached the file: no death
// leaves the turnover without the stock (the posting goes forward whole at
// the next lock). A later receipt is then posted whole, or dies the same
// way. The first register's retry dies at each of its writes in turn and is
// made once more, then the later one's: every receipt's stock moves exactly
// once.
TEST_F(ExactlyOnceTest, ARetryKilledAtAnyWriteAfterALaterReceiptMovesEachStockOnce) {
    const Effects once = Once(SaleWithCustomer());
    const std::vector<int> places = WritePlacesOf(Fresh(SaleWithCustomer()));
    // The first place at which a death leaves the turnover on the file.
    int between = 0;
    for (int place : places) {
        const Effects before = Now(0);
        const Receipt probe = SaleOfRegister(1);
        const bool died = StoreDyingAt(probe, place);
        const std::vector<int> found = HeadersOf(probe, 0);
        const bool turnover = died && found.size() == 1 && StoredHeader(found[0]).posting != 0 &&
                              !TurnoverOf(static_cast<uint32_t>(StoredHeader(found[0]).posting)).empty();
        EXPECT_FALSE(turnover && Now(0).stock == before.stock) << "a death at write " << place
                                                                << " leaves the turnover without the stock";
        StoreInChild(probe);
        if (turnover) {
            between = place;
            break;
        }
    }
    ASSERT_NE(between, 0) << "no death leaves the turnover";
    for (const bool laterDies : {false, true})
        for (int place : places) {
            const std::string at = RetryAfterALater(laterDies, place);
            const Effects before = Now(0);
            const Receipt first = SaleOfRegister(1), later = SaleOfRegister(2);
            DieThenRetryAfterALater(first, later, between, laterDies, place);
            StoreInChild(first);
            StoreInChild(later);
            const Effects now = Now(0);
            for (auto [article, stock] : now.stock)
                EXPECT_NEAR(before.stock.at(article) - stock, 2 * once.stock.at(article), 1e-9) << at << " article " << article;
            EXPECT_NEAR(now.totals.first - before.totals.first, 2 * once.totals.first, 1e-9) << at;
            if (HasFailure())
                return;
        }
}

// A register dies once its deposit's debt reached the file: no death leaves
// the debt without the customer's total (the posting goes forward whole).
// Another register's deposit of the same amount is posted whole, or dies
// the same way, and the first one's retry dies at each of its writes in
// turn. A deposit of another
// amount follows, then both registers start again: the paid total moves by
// every deposit exactly once.
TEST_F(ExactlyOnceTest, ALateTotalsMoveKilledAtAnyWriteMovesEveryDebtOnce) {
    const auto ofRegister = [&](int16_t reg, double amount) {
        Receipt r = Fresh(Deposit());
        r.reg = reg;
        r.paid[0].second = amount;
        return r;
    };
    Receipt other = Deposit();
    other.paid[0].second = 20.00;
    const double once = Once(Deposit()).totals.second, third = Once(other).totals.second;
    const std::vector<int> places = WritePlacesOf(Fresh(Deposit()));
    // The last place at which a death leaves the debt.
    int between = 0;
    for (int place : places) {
        const Effects before = Now(0);
        const Receipt probe = ofRegister(1, 50.00);
        const bool died = StoreDyingAt(probe, place);
        const Effects now = Now(0);
        const bool debt = died && now.debts == before.debts + 1;
        EXPECT_FALSE(debt && now.totals == before.totals) << "a death at write " << place
                                                          << " leaves the debt without the total";
        StoreInChild(probe);
        if (debt)
            between = place;
    }
    ASSERT_NE(between, 0) << "no death leaves the debt";
    for (const bool laterDies : {false, true})
        for (int place : places) {
            const std::string at = RetryAfterALater(laterDies, place);
            const Effects before = Now(0);
            const Receipt first = ofRegister(1, 50.00), later = ofRegister(2, 50.00), last = ofRegister(3, 20.00);
            DieThenRetryAfterALater(first, later, between, laterDies, place);
            StoreInChild(last);
            StoreInChild(first);
            StoreInChild(later);
            const Effects now = Now(0);
            EXPECT_NEAR(now.totals.second - before.totals.second, 2 * once + third, 1e-9) << at;
            if (HasFailure())
                return;
        }
}

// The first receipt posted into an empty premises dies at each write in
// turn, another register's receipt follows, then the first is stored again:
// no turnover is left without its keys (before the dead receipt's records
// no record has its keys, which no settle of the next writer takes back),
// and no two receipts share a turnover number.
TEST_F(ExactlyOnceTest, TheFirstPostingKilledAtAnyWriteLeavesNoTurnoverBehind) {
    const SavedFolder saved(sys::toUtf8(year.db.YearFolder()));
    const std::vector<int> places = WritePlacesOf(SaleOfRegister(1));
    for (int place : places) {
        saved.Restore();
        const std::string at = "dies at write " + std::to_string(place);
        const Receipt first = SaleOfRegister(1), other = SaleOfRegister(2);
        StoreDyingAt(first, place);
        StoreInChild(other);
        StoreInChild(first);
        std::set<int32_t> numbers;
        for (const Receipt& r : {first, other}) {
            const std::vector<int> found = HeadersOf(r, 0);
            ASSERT_EQ(found.size(), 1u) << at;
            const auto number = StoredHeader(found[0]).posting;
            EXPECT_TRUE(numbers.insert(number).second) << at << ": turnover number " << number << " shared";
            for (const ROP& t : TurnoverOf(static_cast<uint32_t>(number)))
                EXPECT_EQ(ByValue(t.docRecNo), found[0]) << at;
        }
        ExpectNoKeylessTurnover(at);
        if (HasFailure())
            return;
    }
}

// The first deposit on account of an empty debt file dies once its debt
// reached the file; no death leaves it without its keys or the total (the
// posting goes forward whole). A second register's deposit dies at each write in turn, then
// both start again in turn: the first one's late move must not carry the
// second's debt along unless that debt stays (a settle may take it back,
// and its retry make it again). The paid total moves by each deposit
// exactly once, and no debt or card entry is left without its keys.
TEST_F(ExactlyOnceTest, TheFirstDebtKilledBeforeItsKeysThenAnotherKilledAtAnyWrite) {
    const SavedFolder saved(sys::toUtf8(year.db.YearFolder()));
    const auto ofRegister = [&](int16_t reg, double amount) {
        Receipt r = Fresh(Deposit());
        r.reg = reg;
        r.paid[0].second = amount;
        return r;
    };
    const std::vector<int> places = WritePlacesOf(ofRegister(1, 50.00));
    // The first place at which a death leaves the debt counted.
    int keyless = 0;
    for (int place : places) {
        saved.Restore();
        const Effects before = Now(0);
        const bool died = StoreDyingAt(ofRegister(1, 50.00), place);
        const Effects now = Now(0);
        if (died && now.debts == 1) {
            EXPECT_FALSE(now.totals == before.totals || CKupZad(year.location).CheckIndexes() != "")
                << "a death at write " << place << " leaves the debt without its keys or the total";
            keyless = place;
            break;
        }
    }
    ASSERT_NE(keyless, 0) << "no death leaves the debt counted";
    for (int place : places) {
        saved.Restore();
        const std::string at = "the second dies at write " + std::to_string(place);
        const Effects before = Now(0);
        const Receipt first = ofRegister(1, 50.00), later = ofRegister(2, 70.00);
        StoreDyingAt(first, keyless);
        StoreDyingAt(later, place);
        StoreInChild(first);
        StoreInChild(later);
        const Effects now = Now(0);
        EXPECT_NEAR(now.totals.second - before.totals.second, 120.00, 1e-9) << at;
        EXPECT_EQ(now.debts - before.debts, 2) << at;
        ExpectNoKeylessRecords(at);
        if (HasFailure())
            return;
    }
}

// A register's first receipt dies once its turnover reached the file, where
// it once stayed without keys; it goes forward whole now. Another register
// stores a receipt, then dies in a second one once its turnover reached the
// file. The first receipt's retry dies at each write in turn before both
// are stored again: each receipt moves the stock exactly once.
TEST_F(ExactlyOnceTest, ARetryOfKeylessTurnoverKilledAtAnyWriteMovesTheStockOnce) {
    const SavedFolder saved(sys::toUtf8(year.db.YearFolder()));
    const Effects start = Now(0);
    const std::vector<int> places = WritePlacesOf(SaleOfRegister(1));
    const Effects one = Now(0);
    // The first place at which a death leaves r's turnover on the file. The
    // posting then goes forward whole: never the turnover without its keys
    // or without the stock.
    const auto placeLeaving = [&](const Receipt& r, const SavedFolder& from) {
        for (int place : places) {
            from.Restore();
            const Effects before = Now(0);
            const size_t records = TurnoverRecords(), keyless = KeylessTurnover().size();
            if (StoreDyingAt(r, place) && TurnoverRecords() > records) {
                EXPECT_NE(Now(0).stock, before.stock) << "a death at write " << place << " leaves the stock unmoved";
                EXPECT_EQ(KeylessTurnover().size(), keyless) << "a death at write " << place
                                                            << " leaves the turnover without keys";
                return place;
            }
        }
        return 0;
    };
    const Receipt first = SaleOfRegister(1), other = SaleOfRegister(2), second = SaleOfRegister(2);
    const int firstDies = placeLeaving(first, saved);
    ASSERT_NE(firstDies, 0) << "no death leaves the turnover";
    StoreInChild(other);
    const SavedFolder afterOther(sys::toUtf8(year.db.YearFolder()));
    const int secondDies = placeLeaving(second, afterOther);
    ASSERT_NE(secondDies, 0) << "no death leaves the second's turnover";
    const SavedFolder afterSecond(sys::toUtf8(year.db.YearFolder()));
    for (int place : places) {
        afterSecond.Restore();
        const std::string at = "the first's retry dies at write " + std::to_string(place);
        StoreDyingAt(first, place);
        StoreInChild(second);
        StoreInChild(first);
        const Effects now = Now(0);
        for (const auto& [article, stock] : now.stock)
            EXPECT_NEAR(stock - start.stock.at(article), 3 * (one.stock.at(article) - start.stock.at(article)), 1e-9)
                << at << ", article " << article;
        ExpectNoKeylessTurnover(at);
        if (HasFailure())
            return;
    }
}

// A register dies at each write of its posting, another register stores a
// receipt, then the first stores its own again. The dead posting never
// leaves a counted header naming lines past the line file's count, and no
// two receipts ever name the same line.
TEST_F(ExactlyOnceTest, AKilledPostingLeavesNoHeaderAheadOfItsLines) {
    const std::vector<int> places = WritePlacesOf(Fresh(SaleWithCustomer()));
    std::vector<Receipt> all;
    for (int place : places) {
        const std::string at = "dies at write " + std::to_string(place);
        const Receipt killed = SaleOfRegister(1), other = SaleOfRegister(2);
        StoreDyingAt(killed, place);
        {
            CTrobRacSet set(year.location, true);
            const int lines = set.Headers().Lines().GetRecordCount();
            for (int n = 1; n <= set.GetRecordCount(); ++n) {
                TROBHDR h;
                ASSERT_TRUE(set.Files().ReadHeader(n, h));
                if (h.lineCount > 0) {
                    EXPECT_LE(h.firstLine + h.lineCount - 1, lines) << at << ", record " << n;
                }
            }
        }
        EXPECT_EQ(ExitCodeOf(SpawnBody([&] { Store(other); })), 0) << at;
        EXPECT_EQ(ExitCodeOf(SpawnBody([&] { Store(killed); })), 0) << at;
        all.push_back(killed);
        all.push_back(other);
        if (HasFailure())
            return;
    }
    CTrobRacSet set(year.location, true);
    std::map<int, int> owner;
    for (const Receipt& r : all) {
        const StoredReceipt found = set.FindStored(HeaderOf(r));
        ASSERT_TRUE(found.posted) << sys::toUtf8(r.invoice);
        set.GoTo(found.record);
        const std::vector<TROBROP> want = LinesOf(r), got = set.Headers().Lines().Lines();
        EXPECT_TRUE(got.size() == want.size() && std::memcmp(got.data(), want.data(), got.size() * sizeof got[0]) == 0)
            << sys::toUtf8(r.invoice) << " holds other lines";
        const TROBHDR h = set.Header();
        for (int i = 0; i < h.lineCount; ++i) {
            const auto [it, fresh] = owner.emplace(h.firstLine + i, found.record);
            EXPECT_TRUE(fresh) << "line " << h.firstLine + i << " of records " << it->second << " and "
                               << found.record;
        }
    }
}

// The back office changes or deletes an older receipt while a later one
// waits for its retry: that moves the stock the later receipt's marks were
// taken against, and the retry still moves the later receipt's stock once.
TEST_F(ExactlyOnceTest, AnOlderReceiptChangedWhileALaterOneWaitsForItsRetry) {
    const Effects once = Once(SaleWithCustomer());
    const std::vector<int> places = WritePlacesOf(Fresh(SaleWithCustomer()));
    struct Change {
        const char* what;
        std::function<void(Receipt&, int)> apply;
        int receipts;  // whose stock and totals stay moved
        double extraApples;
        double extraCharged;
    } changes[] = {
        {"two more apples", [&](Receipt& r, int n) { r.lines[0].quantity += 2; WriteAndPost(r, n); }, 2, 2, 0},
        {"100.00 more owed", [&](Receipt& r, int n) { r.paid[0].second += 100; WriteAndPost(r, n); }, 2, 0, 100},
        {"deleted", [&](Receipt&, int n) { DeleteStored(n); }, 1, 0, 0},
    };
    for (const Change& change : changes)
        for (int place : places) {
            const std::string at = std::string(change.what) + ", dies at write " + std::to_string(place);
            const Effects before = Now(0);
            Receipt older = Fresh(SaleWithCustomer());
            const int n = Store(older);
            const Receipt later = Fresh(SaleWithCustomer());
            StoreDyingAt(later, place);
            change.apply(older, n);
            Store(later);
            const Effects now = Now(0);
            for (auto [article, stock] : now.stock)
                EXPECT_NEAR(before.stock.at(article) - stock,
                            change.receipts * once.stock.at(article) + (article == apple ? change.extraApples : 0), 1e-9)
                    << at << " article " << article;
            EXPECT_NEAR(now.totals.first - before.totals.first, change.receipts * once.totals.first + change.extraCharged,
                        1e-9) << at;
            if (HasFailure())
                return;
        }
}

}  // namespace

namespace {

// The marks a posting leaves do not make its lines look changed to the next
// posting: the goods and the turnover records stay as they are.
TEST_F(ExactlyOnceTest, PostingAgainLeavesUnchangedLinesAlone) {
    const Receipt sale = SaleWithCustomer();
    const int n = Store(sale);
    const auto records = [&] {
        CRop rop(year.location);
        return testing_support::KeyedRecords(rop.NumberIndex(), static_cast<uint32_t>(StoredHeader(n).posting));
    };
    const std::vector<int> before = records();
    noSync_->written.clear();
    WriteAndPost(sale, n);
    EXPECT_EQ(records(), before);
    for (const char* name : {"Roba01.dat", "RopRb01.idx", "Komintt.dat"})
        EXPECT_FALSE(noSync_->written.contains(name)) << name;
}

}  // namespace

namespace {

// The power goes at the nth call of kind Sync with exactly the files at the
// chosen places of that round synced (any subset, not only the first or
// last ones); every later call fails. Names each sync call's files.
class PowerGoesWithSubset final : public NamingFiles<sys::FaultyFileIo> {
public:
    PowerGoesWithSubset(sys::FileIo& inner, int nth, std::set<size_t> keep)
        : NamingFiles(inner), nth_(nth), keep_(std::move(keep)) {}
    std::vector<std::vector<std::string>> names;

    int sync(int fd) override {
        names.push_back({NameOf(fd)});
        return FaultyFileIo::sync(fd);
    }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        std::vector<std::string> round;
        for (int fd : fds)
            round.push_back(NameOf(fd));
        names.push_back(round);
        const bool hit = !gone_ && calls(sys::FileCall::Sync) + 1 == nth_;
        const int rc = FaultyFileIo::syncAll(fds, errors);
        if (hit) {
            std::vector<int> part, partErrors;
            for (size_t i : keep_)
                if (i < fds.size())
                    part.push_back(fds[i]);
            FileIoWrapper::syncAll(part, partErrors);
        }
        return rc;
    }

private:
    int injected(sys::FileCall call) override {
        gone_ = gone_ || (nth_ > 0 && call == sys::FileCall::Sync && calls(sys::FileCall::Sync) == nth_);
        return gone_ ? EIO : 0;
    }
    int nth_;
    std::set<size_t> keep_;
    bool gone_ = false;
};

// Dies as it is about to write the named file.
class ExitBeforeWriting final : public NamingFiles<sys::FaultyFileIo> {
public:
    ExitBeforeWriting(sys::FileIo& inner, std::string name) : NamingFiles(inner), name_(std::move(name)) {}
    int pwrite(int fd, const void* b, size_t n, int64_t off, size_t& done) override {
        if (NameOf(fd) == name_)
            _exit(ExitAt::kExitCode);
        return FaultyFileIo::pwrite(fd, b, n, off, done);
    }

private:
    std::string name_;
};

// Power cuts chosen by hand: at the nth sync call, keeping the files of its
// round at the places given.
class RoundCutTest : public ExactlyOnceTest {
protected:
    void CutAt(const Receipt& r, int syncCall, std::set<size_t> keep) {
        sys::PowerCutFileIo power(sys::currentFileIo());
        {
            PowerGoesWithSubset io(power, syncCall, std::move(keep));
            sys::ScopedFileIo scope(io);
            try {
                Store(r);
            } catch (const std::exception&) {
            }
        }
        power.cut();
    }
    testing_support::ScopedRetryAnswer no_{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast_;
};

// A power cut keeps any subset of one round's files: each file alone, and
// all but each one. Storing again gives the receipt once, and the goods-key
// index lists its turnover once.
TEST_F(RoundCutTest, APowerCutKeepingAnySubsetOfARoundThenAStoreAgain) {
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    for (const Receipt& kind : {SaleWithCustomer(), RefundWithCustomer(), Deposit()}) {
        const Effects once = Once(kind);
        std::vector<std::vector<std::string>> rounds;
        {
            PowerGoesWithSubset counting(sys::currentFileIo(), 0, {});
            sys::ScopedFileIo scope(counting);
            Store(Fresh(kind));
            rounds = counting.names;
        }
        struct Cut { int call; std::set<size_t> keep; std::string what; };
        std::vector<Cut> cuts;
        for (size_t i = 0; i < rounds.size(); ++i) {
            const size_t m = rounds[i].size();
            for (size_t j = 0; m >= 2 && j < m; ++j) {
                std::set<size_t> allBut;
                for (size_t k = 0; k < m; ++k)
                    if (k != j)
                        allBut.insert(k);
                cuts.push_back({static_cast<int>(i + 1), {j}, "only " + rounds[i][j]});
                cuts.push_back({static_cast<int>(i + 1), allBut, "all but " + rounds[i][j]});
            }
        }
        Effects before = Now(0);
        for (const Cut& c : cuts) {
            const Receipt r = Fresh(kind);
            const std::string at = sys::toUtf8(kind.invoice) + " power cut at sync call " + std::to_string(c.call) +
                                   " keeping " + c.what;
            CutAt(r, c.call, c.keep);
            Store(r);
            ExpectOnce(r, before, once, at);
        }
    }
}

// The same state from a kill: the write-back dies between the turnover's
// goods-key index and its number index.
TEST_F(RoundCutTest, AKillBetweenTheTwoTurnoverIndexes) {
    Store(Fresh(SaleWithCustomer()));  // the files exist
    const Receipt r = Fresh(SaleWithCustomer());
    EXPECT_EQ(ExitCodeOf(SpawnBody([&] {
                  ExitBeforeWriting io(sys::currentFileIo(), "RopStp01.idx");
                  sys::ScopedFileIo scope(io);
                  Store(r);
              })),
              ExitAt::kExitCode);
    const int n = Store(r);
    const uint32_t number = static_cast<uint32_t>(StoredHeader(n).posting);
    EXPECT_EQ(TurnoverOf(number).size(), r.lines.size());
    EXPECT_EQ(ByGoodsKey(number), r.lines.size());
}

// A receipt waits for its retry with its stock unmoved (the power went in
// the round of stock and totals). A later receipt of another register loses
// power in the round of keys with one of the turnover's two indexes on the
// disk, and its retry completes. The first receipt's retry must still move
// its stock once.
TEST_F(RoundCutTest, AnEarlierRetryAfterALaterReceiptLostOneTurnoverIndex) {
    const Effects once = Once(SaleWithCustomer());
    // Sync call 3 (round 3) lists RopRb01.idx (goods key) first, RopStp01.idx (number) second.
    struct Case { const char* what; int call; std::set<size_t> keep; } cases[] = {
        {"the later receipt stored whole", 0, {}},    // control
        {"both turnover indexes synced", 3, {0, 1}},  // control
        {"only the number index synced", 3, {1}},
        {"only the goods-key index synced", 3, {0}},
    };
    for (const Case& c : cases) {
        const Effects before = Now(0);
        Receipt first = Fresh(SaleWithCustomer());
        first.reg = 1;
        Receipt later = Fresh(SaleWithCustomer());
        later.reg = 2;
        CutAt(first, 4, {});  // records and keys on the disk, stock not
        CutAt(later, c.call, c.keep);
        Store(later);
        Store(first);
        const Effects now = Now(0);
        for (auto [article, stock] : now.stock)
            EXPECT_NEAR(before.stock.at(article) - stock, 2 * once.stock.at(article), 1e-9)
                << c.what << ", article " << article;
        EXPECT_NEAR(now.totals.first - before.totals.first, 2 * once.totals.first, 1e-9) << c.what;
    }
}

// A later receipt's line takes a turnover record a changed receipt freed;
// the power goes in the round of keys with the number index on the disk and
// the goods-key index (which still lists the record as free) not. After the
// retry, the next receipt must not take that record over.
TEST_F(RoundCutTest, ARecordTakenFromTheFreeListStaysTheReceiptsAfterAPowerCut) {
    Receipt changed = Fresh(SaleWithCustomer());
    const int c = Store(changed);
    changed.lines = {{plum, 1, 5.00}};
    WriteAndPost(changed, c);  // two records freed, one taken again
    const Receipt later = Fresh(SaleWithCustomer());
    CutAt(later, 3, {1});      // RopStp01.idx only
    const int n = Store(later);
    Store(Fresh(SaleWithCustomer()));
    const uint32_t number = static_cast<uint32_t>(StoredHeader(n).posting);
    const std::vector<ROP> own = TurnoverOf(number);
    EXPECT_EQ(own.size(), later.lines.size());
    for (const ROP& t : own) {
        EXPECT_EQ(ByValue(t.turnoverNo), number) << "a record under the number belongs to another document";
        EXPECT_EQ(ByValue(t.docRecNo), n);
    }
}

// A sale's header with its reserved turnover number reaches the disk, the
// turnover file's header does not (power cut after round 1; a kill between
// the two write-backs leaves the same). Another register's deposit, which
// posts no turnover record, takes the same number. The sale's retry must
// post under a number of its own: deleting the deposit must not take the
// sale's turnover back.
TEST_F(RoundCutTest, ADepositTakingABrokenSalesReservedNumberDoesNotShareIt) {
    Store(Fresh(SaleWithCustomer()));  // the files exist
    Receipt sale = Fresh(SaleWithCustomer());
    sale.reg = 1;
    Receipt deposit = Fresh(Deposit());
    deposit.reg = 2;
    CutAt(sale, 2, {});  // only the header's round is on the disk
    const double appleBefore = Stock(apple);
    const int d = Store(deposit);
    const int s = Store(sale);
    EXPECT_NE(StoredHeader(s).posting, StoredHeader(d).posting) << "the deposit and the sale share a turnover number";
    EXPECT_DOUBLE_EQ(Stock(apple), appleBefore - 3);
    DeleteStored(d);
    EXPECT_EQ(TurnoverOf(static_cast<uint32_t>(StoredHeader(s).posting)).size(), sale.lines.size())
        << "deleting the deposit took the sale's turnover";
    EXPECT_DOUBLE_EQ(Stock(apple), appleBefore - 3) << "deleting the deposit moved the sale's stock back";
}

}  // namespace
