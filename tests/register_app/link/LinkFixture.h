/*
 * Sets up the surroundings in which the link runs and records what comes out of it. Constructing
 * LinkTest makes the year, then its company and premises, then a configuration with their numbers,
 * and last the link over that configuration; starting the link is left to the test. The link's
 * reports go to a RecordingHost, which installs itself while it lives and keeps them for
 * comparison. MakeReceipts supplies the signed receipts that a poll can upload.
 */
#pragma once
// The link's test world: an accounting year with one company and one
// premises, the register's data folder named by the same year with its
// configuration pointing there, the program's version 2.0.0.0, and a host
// that records what the link reports and shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/CTrobHdrSet.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/Version.h"
#include "platform/sys/utf.h"
#include "register_app/link/LinkHost.h"
#include "register_app/link/CReplication.h"
#include "register_app/settings/CTrobConf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ReceiptBuilder.h"

namespace link_test {

// The arguments of one ReportMessage call, so that a test can check how a text was reported and
// not just that it was.
struct Message {
    std::u16string text;
    bool silent;
    bool blocking;
    int severity;
    bool logged;
};

// Keeps messages, states and pane texts in the order of the calls and merely counts timer and exit
// requests. QueueExit thus ends nothing, and a test can go on checking after it.
class RecordingHost : public repl::LinkHost {
public:
    void ReportMessage(const std::u16string& text, bool silent, bool blocking, int severity, bool logged) override {
        messages.push_back({text, silent, blocking, severity, logged});
    }
    void SetLinkIndicator(int state) override { states.push_back(state); }
    void SetLinkPaneText(const std::u16string& text, bool red) override { panes.emplace_back(text, red); }
    void StopLinkTimer() override { ++timerStops; }
    void StartLinkTimer() override { ++timerStarts; }
    void QueueExit() override { ++exits; }

    // The texts of the messages, in order.
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> out;
        for (const auto& m : messages)
            out.push_back(m.text);
        return out;
    }
    // Compares whole texts; a message that only contains the text is not counted.
    int Count(const std::u16string& text) const {
        int n = 0;
        for (const auto& m : messages)
            n += m.text == text;
        return n;
    }
    // The first message with exactly this text, or null when there is none. The pointer leads into
    // messages and is good only until the next report or a clear.
    const Message* Find(const std::u16string& text) const {
        for (const auto& m : messages)
            if (m.text == text)
                return &m;
        return nullptr;
    }

    std::vector<Message> messages;
    std::vector<int> states;
    std::vector<std::pair<std::u16string, bool>> panes;
    int timerStops = 0;
    int timerStarts = 0;
    int exits = 0;

private:
    // Declared last, so it is constructed after the vectors and destroyed before them; no report
    // can arrive while they do not exist.
    repl::ScopedLinkHost scope_{this};
};

// A host under which the accounting year folder goes away right after the
// link logs its connect, as an unmounted share leaves its mount point: the
// start's copies then find no share.
class ShareGoesAfterTheConnect : public RecordingHost {
public:
    explicit ShareGoesAfterTheConnect(std::filesystem::path year) : year_(std::move(year)) {}
    // The existence check keeps a second connect message from renaming a folder that is already
    // away, which would throw. The folder goes before the message is recorded, so it is missing by
    // the time the link continues.
    void ReportMessage(const std::u16string& text, bool silent, bool blocking, int severity, bool logged) override {
        if (text == u"PC Trob povezana na bazu podataka poslovnog objekta." && std::filesystem::exists(year_))
            std::filesystem::rename(year_, Away());
        RecordingHost::ReportMessage(text, silent, blocking, severity, logged);
    }
    // Appended to the text instead of joined as a path: a folder 2025 becomes 2025.away beside it,
    // not a folder inside it.
    std::filesystem::path Away() const { return year_.string() + ".away"; }

private:
    std::filesystem::path year_;
};

// Signed receipts from+1..n of register 1 with two lines each, counter n.
inline void MakeReceipts(const std::u16string& folder, int n, int from = 0) {
    std::filesystem::create_directories(sys::toUtf8(folder));
    CTrobHdrSet set(folder, 1);
    // With n 5 and from 3 this stages receipts 4 and 5, with totals 40 and 50 and goods 41, 42, 51
    // and 52. A later batch can so continue an earlier one without repeating its numbers.
    for (int k = from + 1; k <= n; ++k) {
        testing_support::StageReceipt(
            set, {.issued = 1'700'000'000 + k,
                  .signedAt = 1'700'000'100 + k,
                  .invoice = u"ABCD1234-ABCD1234-" + sys::fromUtf8(std::to_string(k)),
                  .total = 10.0 * k,
                  .lines = {{.goods = k * 10 + 1}, {.goods = k * 10 + 2}}});
        set.Write();
    }
    // The counter gets n, the number of the last receipt, not how many this call staged. For n 0
    // no counter is written.
    if (n > 0)
        set.WriteWithCounter(n);
}

inline std::u16string U(const std::filesystem::path& p) { return sys::fromUtf8(p.string()); }

class LinkTest : public ::testing::Test {
protected:
    // Tests spell out paths with 2025 and its follower 2026, so another year here means changing
    // them too.
    static constexpr int kYear = 2025;

    LinkTest() {
        MLib::CVerInfo::ResetCache();
        year.Open();
        company = year.AddCompany({.name = "Prodavnica"});
        premises = year.AddPremises(company, {.name = "Objekat 1"});
        conf = std::make_unique<CTrobConf>(year.DataFolder());
        conf->rec.registerNo = 1;
        conf->rec.companyId = company;
        conf->rec.premisesId = premises;
        conf->SetAccountingPath(year.YearFolder());
        link = std::make_unique<repl::CReplication>(*conf);
    }
    ~LinkTest() override { MLib::CVerInfo::ResetCache(); }

    std::filesystem::path DataPath() const { return sys::toUtf8(year.DataFolder()); }
    std::filesystem::path YearPath() const { return year.YearPath(); }
    // Companies' folders are named by number in three digits, and the fixture adds only one
    // company.
    std::filesystem::path CompanyPath() const { return YearPath() / "001"; }

    MLib::ScopedVersionSource version{[](std::u16string_view key) {
        return key == u"ProductVersion" ? std::u16string(u"2.0.0.0") : std::u16string();
    }};
    // Retry questions get No and waits return at once, so a file that cannot be had fails quickly
    // instead of holding up the test.
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
    testing_support::AcctDbYear year{kYear};
    RecordingHost host;
    int company = 0;
    int premises = 0;
    // Stays before link: members are destroyed in reverse, so the link goes while the
    // configuration it was built over still exists.
    std::unique_ptr<CTrobConf> conf;
    std::unique_ptr<repl::CReplication> link;
};

}  // namespace link_test
