// The upload's protocol over a store that stands in for the accounting
// receipts: order, what counts as sent, the carried date-time, refusals and
// failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <algorithm>
#include <cstring>
#include <map>

#include "foundation/mlib/MFileException.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ByValue.h"
#include "platform/sys/atomic_write.h"
#include "tests/support/PowerCut.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;

// Receipts by identity, as the accounting side keeps them: a receipt sent
// again is recognised and not stored twice.
struct FakeStore {
    struct Stored {
        TROBHDR header;
        std::vector<TROBROP> lines;
    };
    std::vector<int> sent;  // +292 of every call, in order
    std::map<std::pair<int64_t, std::u16string>, Stored> stored;
    int refuse = 0;         // this receipt is refused while set
    int failAtCall = 0;     // this call throws a file error (1 = first)
    bool failAlways = false;

    repl::ReceiptStore Store() {
        return [this](const TROBHDR& h, const std::vector<TROBROP>& lines) {
            sent.push_back(h.sourceRecord);
            if (failAlways || static_cast<int>(sent.size()) == failAtCall)
                throw MLib::MFileException(MLib::kHardIO, u"/vesbo/2025/001/TrRac01.dat");
            if (h.sourceRecord == refuse)
                throw repl::ReceiptRefused(u"stavka 2: artikal 52 je obrisan.", 52);
            stored.try_emplace({ByValue(h.issueTime), h.GetInvoiceNo()}, Stored{h, lines});
        };
    }
};

class UploadTest : public LinkTest {
protected:
    UploadTest() {
        EXPECT_TRUE(link->Start());
        link->SetReceiptStore(store.Store());
        MakeReceipts(year.DataFolder(), 7);
        host.messages.clear();
        host.states.clear();
    }
    fs::path dir() const { return DataPath().parent_path(); }
    int Sent() { return repl::ReadCounter(year.DataFolder(), repl::kRepToFile); }
    void SetSent(int n) { repl::WriteCounter(year.DataFolder(), repl::kRepToFile, n); }
    void SetTime(int k, int64_t t) {
        CTrobHdrSet set(year.DataFolder(), 1);
        set.GoTo(k);
        set.Header().processorTime = t;
        set.WriteHeaderOnly();
    }
    TROBHDR Stored(int k) {
        for (const auto& [key, s] : store.stored)
            if (s.header.sourceRecord == k)
                return s.header;
        ADD_FAILURE() << "receipt " << k << " not stored";
        return {};
    }

    FakeStore store;
};

TEST_F(UploadTest, WithoutACounterEveryReceiptGoesUpInOrder) {
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(store.sent, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Sent(), 7);
    ASSERT_EQ(store.stored.size(), 7u);
    const TROBHDR three = Stored(3);
    EXPECT_EQ(three.GetInvoiceNo(), u"ABCD1234-ABCD1234-3");
    EXPECT_EQ(ByValue(three.total), 30.0);
    const auto& lines = store.stored.at({ByValue(three.issueTime), three.GetInvoiceNo()}).lines;
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(ByValue(lines[1].goods), 32);
    EXPECT_EQ(link->busy, 0);
    // Nothing pending: nothing sent.
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(store.sent.size(), 7u);
}

TEST_F(UploadTest, AReceiptWithoutDateTimeTakesThePreviousOneAndKeepsIt) {
    SetTime(1, 0);
    SetTime(4, 0);
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(ByValue(Stored(1).processorTime), 0);  // nothing before it
    EXPECT_EQ(ByValue(Stored(4).processorTime), 1'700'000'103);
    CTrobHdrSet own(year.DataFolder(), 1);
    own.GoTo(4);
    EXPECT_EQ(ByValue(own.Header().processorTime), 1'700'000'103);
    EXPECT_EQ(own.Lines().Lines().size(), 2u);
}

TEST_F(UploadTest, ACounterAboveTheReceiptsIsLoweredAndLogged) {
    SetSent(9);
    EXPECT_TRUE(link->Upload());
    EXPECT_TRUE(store.sent.empty());
    EXPECT_EQ(Sent(), 7);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].silent);
    EXPECT_TRUE(host.messages[0].logged);
    MakeReceipts(year.DataFolder(), 8, 7);
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(store.sent, std::vector<int>{8});
    EXPECT_EQ(Sent(), 8);
}

TEST_F(UploadTest, AFailureKeepsWhatWasStoredAndTheNextPollGoesOn) {
    store.failAtCall = 5;
    EXPECT_FALSE(link->Upload());
    EXPECT_EQ(Sent(), 4);
    EXPECT_EQ(link->busy, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find(u"TrRac01.dat"), std::u16string::npos);
    EXPECT_EQ(host.messages[0].text.find(u'\n'), std::u16string::npos);
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(store.sent, (std::vector<int>{1, 2, 3, 4, 5, 5, 6, 7}));
    EXPECT_EQ(Sent(), 7);
}

TEST_F(UploadTest, ACounterThatCannotBeWrittenSendsTheReceiptAgainNeverSkipsIt) {
    {
        // The first rename is the counter's after receipt 1 was stored.
        testing_support::ScopedFileFaults fault(sys::FileCall::Rename, 1, EIO);
        EXPECT_FALSE(link->Upload());
    }
    EXPECT_EQ(Sent(), 0);
    EXPECT_EQ(store.sent, std::vector<int>{1});
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(store.sent, (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(store.stored.size(), 7u);
}

TEST_F(UploadTest, ARefusedReceiptStopsTheUploadUntilItIsTaken) {
    store.refuse = 5;
    EXPECT_FALSE(link->Upload());
    EXPECT_EQ(Sent(), 4);
    EXPECT_EQ(store.stored.size(), 4u);
    EXPECT_EQ(host.Texts(), std::vector<std::u16string>{
                                u"Račun 5 (ABCD1234-ABCD1234-5) nije prenet u Vesbo bazu: stavka 2: artikal 52 je obrisan."});
    EXPECT_EQ(host.panes, (std::vector<std::pair<std::u16string, bool>>{{u"VESBO GREŠKA", true}}));
    // Each poll retries receipt 5 and logs nothing more.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(link->Upload());
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(store.stored.size(), 4u);
    EXPECT_TRUE(host.states.empty());

    store.refuse = 0;
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(Sent(), 7);
    EXPECT_EQ(store.stored.size(), 7u);
    EXPECT_EQ(host.states, std::vector<int>{repl::kLinkConnected});
}

TEST_F(UploadTest, TheSameFailureIsLoggedFiveTimesThenOnceMoreAsARepeat) {
    store.failAlways = true;
    std::vector<std::u16string> logged, shown;
    for (int i = 0; i < 11; ++i) {
        EXPECT_FALSE(link->Upload());
        if (i == 0) {
            EXPECT_TRUE(host.panes.empty()) << "a single failure may be a lock held for a moment";
        }
    }
    for (const Message& m : host.messages)
        (m.silent ? logged : shown).push_back(m.text);
    ASSERT_EQ(logged.size(), 6u);
    EXPECT_EQ(logged[5], u"Poslednja greška se ponavlja.");
    // The second failure in a row is a stall: once in a box, and in the pane.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(u"TrRac01.dat"), std::u16string::npos) << sys::toUtf8(shown[0]);
    EXPECT_NE(shown[0].find(MLib::FileCauseText(MLib::kHardIO)), std::u16string::npos);
    EXPECT_EQ(host.messages[2].text, shown[0]);
    EXPECT_EQ(host.panes.back(), (std::pair<std::u16string, bool>{u"VESBO GREŠKA", true}));
    EXPECT_EQ(Sent(), 0);
    // A clean upload starts the count again.
    store.failAlways = false;
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(link->uploadErrors.RepeatCount(), 0);
    EXPECT_EQ(host.states, std::vector<int>{repl::kLinkConnected});
}

TEST_F(UploadTest, NothingGoesUpWhileTheContextPointsElsewhere) {
    const int other = year.AddCompany({.name = "Druga"});
    year.AddPremises(other, {.name = "Objekat 2"});
    year.Context().SetCompanyAndPremises(other, 1);
    EXPECT_FALSE(link->Upload());
    EXPECT_TRUE(store.sent.empty());
    EXPECT_EQ(Sent(), 0);
}

// A store that keeps what it took in a file of its own, replaced whole and
// synced before it returns, as the accounting side's update is.
class DurableStore {
public:
    explicit DurableStore(fs::path file) : file_(std::move(file)) {}
    std::vector<int32_t> Stored() const {
        std::string bytes;
        repl::ReadFileBytes(U(file_), bytes);
        std::vector<int32_t> out(bytes.size() / 4);
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    repl::ReceiptStore Store() {
        return [this](const TROBHDR& h, const std::vector<TROBROP>&) {
            std::vector<int32_t> all = Stored();
            if (std::find(all.begin(), all.end(), h.sourceRecord) != all.end())
                return;  // found by its identity: nothing written
            all.push_back(h.sourceRecord);
            if (const auto r = sys::writeFileAtomically(file_.string(), all.data(), all.size() * 4); !r)
                throw MLib::MFileException(MLib::kHardIO, U(file_));
        };
    }

private:
    fs::path file_;
};

TEST_F(UploadTest, APowerCutAnywhereNeverCountsAReceiptTheAccountingSideLost) {
    DurableStore durable(dir() / "accounting.dat");
    link->SetReceiptStore(durable.Store());
    testing_support::PowerCutAtEveryCall(
        [&] {
            // A backlog of three: 1..4 went up before.
            const int32_t before[] = {1, 2, 3, 4};
            testing_support::writeFileBytes(dir() / "accounting.dat",
                                            std::string(reinterpret_cast<const char*>(before), sizeof before));
            SetSent(4);
        },
        [&] { link->Upload(); },
        [&](int n, bool done) {
            const std::vector<int32_t> stored = durable.Stored();
            const int sent = Sent();
            ASSERT_GE(sent, 4) << "cut at call " << n;
            ASSERT_LE(sent, static_cast<int>(stored.size())) << "cut at call " << n;
            for (int k = 1; k <= sent; ++k)
                EXPECT_EQ(stored[k - 1], k) << "cut at call " << n;
            // The next poll after the power is back completes the backlog once.
            EXPECT_TRUE(link->Upload()) << "cut at call " << n;
            EXPECT_EQ(durable.Stored(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7})) << "cut at call " << n;
            EXPECT_EQ(Sent(), 7);
        });
}

}  // namespace

namespace {

// A counted header whose lines are not its own (past the line file's count,
// as a crash between the two files left it, or over another receipt's) is
// never sent: the upload stops before it, as for a refused receipt.
TEST_F(UploadTest, AReceiptWhoseLinesAreNotWholeIsNeverSent) {
    const auto rac = DataPath() / "TrRac01.dat";
    const auto firstLineOf = [](int k) { return 16 + size_t(k - 1) * sizeof(TROBHDR) + offsetof(TROBHDR, firstLine); };
    // Of two receipts whose lines overlap neither is sent: which one's they are cannot be told.
    struct Case {
        const char* what;
        int broken, stopsAt;
        std::function<int32_t(const std::string&)> firstLine;
    } cases[] = {
        {"past the count", 7, 7,
         [&](const std::string&) { return CTrobHdrSet(year.DataFolder(), 1).Lines().GetRecordCount() + 1; }},
        {"over the lines of the receipt before", 5, 4,
         [&](const std::string& bytes) { return testing_support::valueAt<int32_t>(bytes, firstLineOf(4)); }},
    };
    const std::string whole = testing_support::fileBytes(rac);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        testing_support::setValueAt(bytes, firstLineOf(c.broken), c.firstLine(bytes));
        testing_support::writeFileBytes(rac, bytes);
        SetSent(0);
        store.sent.clear();
        store.stored.clear();
        host.messages.clear();
        EXPECT_FALSE(link->Upload());
        EXPECT_EQ(Sent(), c.stopsAt - 1);
        EXPECT_EQ(store.sent.size(), size_t(c.stopsAt - 1)) << "nothing of it reached the store";
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find(u"nije prenet u Vesbo bazu: stavke računa nisu cele u datoteci kase."),
                  std::u16string::npos)
            << sys::toUtf8(host.messages[0].text);
        testing_support::writeFileBytes(rac, whole);
        EXPECT_TRUE(link->Upload());
        EXPECT_EQ(Sent(), 7);
    }
}

}  // namespace
