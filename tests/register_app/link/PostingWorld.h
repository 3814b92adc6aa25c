#pragma once
// The link over the real posting: a premises with goods in stock, a tax
// rate, a card customer paid through payment entry 2, and registers whose
// data folders hold signed sales, refunds and card deposits. The oracle says
// every receipt of every register went up exactly once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting_db/CKupZad.h"
#include "accounting_db/CPopdv.h"
#include "accounting_db/Premises.h"
#include "accounting_db/Reindex.h"
#include "accounting_db/CRop.h"
#include "accounting_db/CRobaSet.h"
#include "accounting_db/TrobRacPosting.h"
#include "accounting_db/CTrobRacSet.h"
#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ReceiptBuilder.h"

namespace link_test {

// Test folders on tmpfs where there is one: the posting syncs every file it
// writes, and a sweep repeats it hundreds of times.
class ScopedTmpfsFolders {
public:
    ScopedTmpfsFolders() {
        if (const char* old = getenv("TMPDIR"))
            old_ = old;
        if (access("/dev/shm", W_OK | X_OK) == 0)
            setenv("TMPDIR", "/dev/shm", 1);
    }
    ~ScopedTmpfsFolders() {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

// Every file under a folder, by path; Restore puts them back as they were
// and removes what was added since.
class FolderSnapshot {
public:
    explicit FolderSnapshot(std::filesystem::path root) : root_(std::move(root)) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
            if (e.is_regular_file())
                files_[e.path()] = testing_support::fileBytes(e.path());
    }
    void Restore() const {
        std::vector<std::filesystem::path> extra;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
            if (e.is_regular_file() && !files_.contains(e.path()))
                extra.push_back(e.path());
        for (const auto& p : extra)
            std::filesystem::remove(p);
        for (const auto& [path, bytes] : files_)
            if (testing_support::fileBytes(path) != bytes)
                testing_support::writeFileBytes(path, bytes);
    }
    const std::map<std::filesystem::path, std::string>& Files() const { return files_; }

private:
    std::filesystem::path root_;
    std::map<std::filesystem::path, std::string> files_;
};

// Counts the calls of the file-I/O seam that change a file or make it
// durable. Stopping anywhere between two of them leaves the files as
// stopping at the next one does: a read, a lock or the open of an existing
// file changes nothing.
class ChangeCounter : public sys::FaultyFileIo {
public:
    explicit ChangeCounter(sys::FileIo& inner) : FaultyFileIo(inner) {}

    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        creates_ = mode != sys::OpenMode::OpenExisting && access(path.c_str(), F_OK) != 0;
        return FaultyFileIo::open(path, mode, fd);
    }

protected:
    // The call's number among the changes (syncs too when withSyncs), or 0
    // when it changes nothing.
    int Counted(sys::FileCall call, bool withSyncs) {
        using sys::FileCall;
        const bool change = (call == FileCall::Open && creates_) || call == FileCall::Write ||
                            call == FileCall::Truncate || call == FileCall::Reserve || call == FileCall::Rename ||
                            call == FileCall::Link || call == FileCall::Remove ||
                            (withSyncs && (call == FileCall::Sync || call == FileCall::SyncFolder));
        return change ? ++changes_ : 0;
    }

private:
    int changes_ = 0;
    bool creates_ = false;
};

// Ends the process before the nth change, as a register killed there: a
// write of a page reaches the file whole or not at all, and a sync matters
// only to a power cut.
class KilledAtChange final : public ChangeCounter {
public:
    static constexpr int kExitCode = 99;

    KilledAtChange(sys::FileIo& inner, int nth) : ChangeCounter(inner), nth_(nth) {}

private:
    int injected(sys::FileCall call) override {
        if (Counted(call, false) == nth_)
            _exit(kExitCode);
        return 0;
    }

    int nth_;
};

// The power goes before the nth change or sync: that call and every later
// one fail and reach nothing, except the files of a round of syncs that
// passBeforeFault lets through.
class PowerGoesAtChange final : public ChangeCounter {
public:
    PowerGoesAtChange(sys::FileIo& inner, int nth) : ChangeCounter(inner), nth_(nth) {}
    bool Gone() const { return gone_; }
    // The files of the round the power went at; 0 when it went elsewhere.
    int RoundAtCut() const { return roundAtCut_; }

private:
    int injected(sys::FileCall call) override {
        if (!gone_ && Counted(call, true) == nth_) {
            gone_ = true;
            roundAtCut_ = call == sys::FileCall::Sync ? rounds().back() : 0;
        }
        return gone_ ? EIO : 0;
    }

    int nth_;
    bool gone_ = false;
    int roundAtCut_ = 0;
};

// Where the power goes: before the nth change or sync, or, at a round of
// syncs, once some of its files are on the disk (the first ones in the
// round's order, or the last ones).
struct PowerCut {
    int change;
    int pass = 0;
    sys::RoundOrder order = sys::RoundOrder::InList;

    std::string Text() const {
        std::string text = "power cut at change " + std::to_string(change);
        if (pass > 0)
            text += " after " + std::to_string(pass) + " files of its round" +
                    (order == sys::RoundOrder::InList ? "" : " from the end");
        return text;
    }
};

// Runs run with the power going at its 1st, 2nd, ... change or sync, and
// inside each round of several files after each number of them in either
// order, the disk then cut back to what the syncs made durable and handed
// to check, until a run finishes with the power on (done).
inline void PowerCutAtEveryChange(const std::function<void()>& prepare, const std::function<void()>& run,
                                  const std::function<void(const PowerCut& cut, bool done)>& check) {
    for (int n = 1;; ++n) {
        std::vector<PowerCut> cuts = {{n}};
        for (size_t i = 0; i < cuts.size(); ++i) {
            const PowerCut c = cuts[i];
            prepare();
            bool done;
            {
                sys::PowerCutFileIo power(sys::currentFileIo());
                PowerGoesAtChange cut(power, n);
                cut.passBeforeFault(c.pass, c.order);
                {
                    sys::ScopedFileIo scope(cut);
                    try {
                        run();
                    } catch (const std::exception& e) {
                        if (!cut.Gone())
                            ADD_FAILURE() << "the run failed with the power on, before change " << n << ": "
                                          << e.what();
                    }
                }
                done = !cut.Gone();
                if (c.pass == 0)
                    for (int pass = 1; pass < cut.RoundAtCut(); ++pass)
                        for (sys::RoundOrder order : {sys::RoundOrder::InList, sys::RoundOrder::Reversed})
                            cuts.push_back({n, pass, order});
                power.cut();
            }
            check(c, done);
            if (done || ::testing::Test::HasFailure())
                return;
        }
    }
}

// Starts body in a forked child that exits with its result (2 when it
// throws). The parent's record files must all be closed, or the child would
// share their open descriptions and with them the locks.
inline pid_t Spawn(const std::function<int()>& body) {
    EXPECT_TRUE(MLib::MFileRegistry::Instance().Empty()) << "record files open across fork";
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 2;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    EXPECT_GT(pid, 0);
    return pid;
}

// The child's exit code; a child ended by a signal fails the test.
inline int Reap(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int InChild(const std::function<int()>& body) { return Reap(Spawn(body)); }

// The posting world of the link tests.
class PostingWorldTest : private ScopedTmpfsFolders, public LinkTest {
protected:
    static constexpr int kCardEntry = 2;
    static constexpr double kInitialStock = 10'000;
    static constexpr int64_t kIssued = 1'767'261'000;  // 2026-01-01

    PostingWorldTest() : loc(DataLocation::FromFolder(year.YearFolder(), company, premises)) {
        PriceDecimals = 2;
        QuantityDecimals = 3;
        loc.CreateFolder();
        {
            CObjMnp file(MLib::MPath(year.YearFolder()), company);
            file.GoTo(premises);
            file.Record().maxRegisterNumber = 8;
            file.Record().cardPaymentEntry = kCardEntry;
            file.Save();
        }
        year.Context().SetCompanyAndPremises(company, premises);
        testing_support::AddTaxRate(loc, {1, 20, 0, "PDV"});
        CRobaSet goods(loc);
        const char* codes[] = {"1", "2", "3"};
        for (size_t i = 0; i < articles.size(); ++i)
            articles[i] = testing_support::AddArticle(
                goods, {.code = codes[i], .name = "Artikal", .tax = 1, .price = 10, .stock = kInitialStock});
        customer = testing_support::AddPartner(testing_support::PartnerLocation(year, company),
                                               {.name = "Kupac", .code = "K1", .flags = 0x08});
    }
    ~PostingWorldTest() override {
        PriceDecimals = savedPrice;
        QuantityDecimals = savedQuantity;
    }

    // The data folder of register r (register 1's is the configured one),
    // named by the business year as every register's is.
    std::u16string DataOf(int r) const {
        return r == 1 ? year.DataFolder()
                      : U(DataPath().parent_path() / ("kasa" + std::to_string(r)) / DataPath().filename());
    }

    // Signed receipts from+1..to of register r, counter to. By k: a sale
    // paid by card with the customer, a refund to the customer, two cash
    // sales, a card deposit; sales and refunds of 1..3 lines.
    void MakeReceipts(int r, int to, int from = 0) {
        std::filesystem::create_directories(sys::toUtf8(DataOf(r)));
        CTrobHdrSet set(DataOf(r), r);
        for (int k = from + 1; k <= to; ++k) {
            const int64_t issued = kIssued + r * 100'000 + k;
            testing_support::ReceiptSpec receipt{
                .reg = static_cast<int16_t>(r), .issued = issued, .signedAt = issued + 30};
            const int kind = k % 5;
            if (kind == 0) {
                receipt.customer = customer;
                receipt.paid = {{0, 10}, {kCardEntry, 5}};
            } else {
                receipt.invoice = u"R" + Number(r) + u"-" + Number(k);
                const bool refund = kind == 2;
                receipt.transaction = refund ? receipt_posting::kTransactionRefund : 0;
                for (int j = 0; j <= k % 3; ++j) {
                    const double quantity = (refund ? -1 : 1) * (1 + (k + j) % 2);
                    receipt.lines.push_back({.goods = articles[(k + j) % articles.size()], .quantity = quantity,
                                             .price = 10, .label = 1, .rate = 20});
                    receipt.total += 10.0 * quantity;
                }
                const bool card = kind == 1 || kind == 2;
                if (card)
                    receipt.customer = customer;
                receipt.paid = {{card ? kCardEntry : 1, receipt.total}};
            }
            testing_support::StageReceipt(set, receipt);
            set.Write();
        }
        set.WriteWithCounter(to);
    }

    // A link of register r on its own data folder, started: the context
    // points at the premises and the link at the year.
    repl::CReplication& LinkOf(int r) {
        if (r == 1)
            return *link;
        auto& slot = others[r];
        if (!slot) {
            slot = std::make_unique<Register>();
            std::filesystem::create_directories(sys::toUtf8(DataOf(r)));
            slot->conf = std::make_unique<CTrobConf>(DataOf(r));
            slot->conf->rec.registerNo = static_cast<int16_t>(r);
            slot->conf->rec.companyId = company;
            slot->conf->rec.premisesId = premises;
            slot->conf->SetAccountingPath(year.YearFolder());
            slot->link = std::make_unique<repl::CReplication>(*slot->conf);
        }
        return *slot->link;
    }
    void StartLinks(int registers) {
        for (int r = 1; r <= registers; ++r)
            EXPECT_TRUE(LinkOf(r).Start()) << "register " << r;
        host.messages.clear();
        host.states.clear();
        host.panes.clear();
    }
    // Register 1 started; receipts 1..4 went up, and 5..7 (a card deposit,
    // a card sale, a refund to the customer) wait.
    void StartWithABacklogOfThree() {
        StartLinks(1);
        MakeReceipts(1, 4);
        EXPECT_TRUE(link->Upload());
        MakeReceipts(1, 7, 4);
    }
    int SentOf(int r) { return repl::ReadCounter(DataOf(r), repl::kRepToFile); }

    // Each receipt k <= "RepTo.dat" of register r is fully posted.
    void ExpectSentIsStored(int r, const std::string& at) {
        const int sent = SentOf(r);
        CTrobHdrSet own(DataOf(r), r);
        ASSERT_LE(sent, own.GetReceiptCounter()) << at;
        CTrobRacSet stored(loc, true);
        for (int k = 1; k <= sent; ++k) {
            own.GoTo(k);
            EXPECT_TRUE(stored.FindStored(own.Header()).posted) << "register " << r << " receipt " << k << ", " << at;
        }
    }

    // Registers 1..registers each sent all their receipts, and every one is
    // stored once, fully posted: one header per identity and nothing else,
    // its lines turned over once (stock moved once), its debt on the
    // customer once (the totals add up the debts), every index clean.
    void ExpectPostedOnce(int registers, const std::string& at) {
        std::map<int, double> stock;
        for (int a : articles)
            stock[a] = kInitialStock;
        int expectedHeaders = 0;
        int expectedDebts = 0;
        CTrobRacSet stored(loc, true);
        std::map<std::pair<int, int64_t>, int> seen;  // identity -> headers
        for (int n = 1; n <= stored.GetRecordCount(); ++n) {
            TROBHDR h;
            stored.Files().ReadHeader(n, h);
            if (!h.IsEmpty())
                ++seen[{ByValue(h.registerNo), ByValue(h.issueTime)}];
        }
        CRop turnover(loc);
        CKupZad debts(loc);
        for (int r = 1; r <= registers; ++r) {
            CTrobHdrSet own(DataOf(r), r);
            const int c = own.GetReceiptCounter();
            EXPECT_EQ(SentOf(r), c) << "register " << r << ", " << at;
            expectedHeaders += c;
            for (int k = 1; k <= c; ++k) {
                own.GoTo(k);
                const TROBHDR h = own.Header();
                const std::string what = "register " + std::to_string(r) + " receipt " + std::to_string(k) + ", " + at;
                EXPECT_EQ((seen[{ByValue(h.registerNo), ByValue(h.issueTime)}]), 1) << what;
                const StoredReceipt s = stored.FindStored(h);
                EXPECT_TRUE(s.posted) << what;
                if (!s.posted)
                    continue;
                TROBHDR kept;
                stored.Files().ReadHeader(s.record, kept);
                EXPECT_EQ(ByValue(kept.sourceRecord), k) << what;
                const auto items = testing_support::KeyedRecords(turnover.NumberIndex(),
                                                                 static_cast<uint32_t>(kept.posting));
                EXPECT_EQ(items.size(), own.Lines().Lines().size()) << what;
                for (const TROBROP& line : own.Lines().Lines())
                    stock[ByValue(line.goods)] -= ByValue(line.quantity);
                if (h.cardCustomer != 0) {
                    ++expectedDebts;
                    debts.FindDocument(premises, s.record);
                    EXPECT_EQ(ByValue(debts.Record().partner), customer) << what;
                }
            }
        }
        int headers = 0;
        for (const auto& [identity, count] : seen)
            headers += count;
        EXPECT_EQ(headers, expectedHeaders) << at;

        CRobaSet goods(loc);
        for (int a : articles) {
            ROBAREC rec;
            goods.ReadByPremises(rec, a);
            EXPECT_DOUBLE_EQ(ByValue(rec.o.stock), stock[a]) << "article " << a << ", " << at;
        }
        // The customer's totals are the sum of its debts, each counted once.
        double charged = 0, paid = 0;
        int customerDebts = 0;
        for (int n = 1; n <= debts.GetRecordCount(); ++n) {
            KUPZAD d;
            debts.ReadRecord(&d, n);
            if (ByValue(d.partner) != customer)
                continue;
            ++customerDebts;
            (ByValue(d.kind) < 0 ? charged : paid) += ByValue(d.amount);
        }
        EXPECT_EQ(customerDebts, expectedDebts) << at;
        EXPECT_EQ(testing_support::PartnerTotals(testing_support::PartnerLocation(year, company), customer),
                  std::make_pair(charged, paid))
            << at;

        ExpectIndexesClean(stored, turnover, debts, goods, at);
    }

    void ExpectIndexesClean(CTrobRacSet& stored, CRop& turnover, CKupZad& debts, CRobaSet& goods,
                            const std::string& at) {
        auto& records = stored.Headers().FileRef();
        const int count = stored.GetRecordCount();
        const auto never = [](const char*) { return false; };
        const auto time = stored.Files().TimeIndex().Check(
            count, KeysOfRecords<RacTimeKey>(records, never, [](const char* r, std::vector<RacTimeKey>& k) {
                k.push_back(CTrobRacFiles::TimeKey(*reinterpret_cast<const TROBHDR*>(r)));
            }));
        const auto invoice = stored.Files().InvoiceIndex().Check(
            count, KeysOfRecords<RacInvoiceKey>(records, never, [](const char* r, std::vector<RacInvoiceKey>& k) {
                k.push_back(CTrobRacFiles::InvoiceKey(*reinterpret_cast<const TROBHDR*>(r)));
            }));
        EXPECT_TRUE(time.Clean()) << time.Text() << at;
        EXPECT_TRUE(invoice.Clean()) << invoice.Text() << at;
        // Against the records: no turnover a broken posting left without keys.
        EXPECT_EQ(turnover.CheckIndexes(), "") << at;
        EXPECT_EQ(debts.CheckIndexes(), "") << at;
        EXPECT_EQ(debts.Cards().CheckIndexes(), "") << at;
        EXPECT_EQ(testing_support::CheckGoodsIndexes(goods), "") << at;
        CPopdvLink vat(loc, CTrobRacSet::kDocType, premises);
        EXPECT_EQ(vat.CheckIndex(), "") << at;
    }

    static std::u16string Number(int n) { return sys::fromUtf8(std::to_string(n)); }

    struct Register {
        std::unique_ptr<CTrobConf> conf;
        std::unique_ptr<repl::CReplication> link;
    };

    int savedPrice = PriceDecimals;
    int savedQuantity = QuantityDecimals;
    DataLocation loc;
    std::array<int, 3> articles{};
    int customer = 0;
    std::map<int, std::unique_ptr<Register>> others;
};

}  // namespace link_test
