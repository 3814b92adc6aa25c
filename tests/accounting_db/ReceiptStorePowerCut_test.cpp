// A register's receipt files after a power cut at any call of storing a
// signed receipt, and with the write-out the power went in torn at any of
// its pages: every receipt the counter holds, and one a restart would count
// (a signed header past the counter), names lines the line file holds, its
// own lines, shared with no other receipt.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "accounting_db/CTrobHdrSet.h"
#include "platform/sys/utf.h"
#include "tests/support/ByValue.h"
#include "tests/support/ReceiptBuilder.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/SharedPowerCut.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRegister = 2;

// Receipt k: issued at 1000 + k, signed, with k + 1 lines whose goods are
// 100 k + j.
void Store(const std::u16string& folder, int k) {
    testing_support::ReceiptSpec receipt{.reg = kRegister, .issued = 1000 + k, .signedAt = 2000 + k,
                                         .invoice = u"AB-" + std::u16string(1, char16_t(u'0' + k))};
    for (int j = 1; j <= k + 1; ++j)
        receipt.lines.push_back({.goods = 100 * k + j, .quantity = double(j)});
    CTrobHdrSet set(folder, kRegister);
    testing_support::StageReceipt(set, receipt);
    const int n = set.Write();
    set.WriteWithCounter(n);
}

// What the receipt files tell about receipts 1..counter and a signed one
// past it; empty when all is whole.
std::string Damage(const std::u16string& folder) try {
    CTrobHdrSet set(folder, kRegister);
    const int counter = set.GetReceiptCounter();
    const int records = set.GetRecordCount();
    const int lines = set.Lines().GetRecordCount();
    if (counter > records)
        return "the counter " + std::to_string(counter) + " is past the " + std::to_string(records) + " records";
    int last = counter;
    if (records > counter) {
        TROBHDR h;
        set.ReadRecord(&h, records);
        if (h.issueTime != 0 && (h.processorTime != 0 || !h.GetInvoiceNo().empty()))
            last = records;  // a restart counts it
    }
    std::map<int, int> owner;  // line record -> receipt
    std::string damage;
    for (int n = 1; n <= last; ++n) {
        if (n > counter && n < last)
            continue;
        TROBHDR h;
        set.ReadRecord(&h, n);
        const std::string what = "receipt " + std::to_string(n) + (n > counter ? " (past the counter)" : "");
        const int k = static_cast<int>(ByValue(h.issueTime) - 1000);
        if (ByValue(h.firstLine) < 1 || ByValue(h.firstLine) + ByValue(h.lineCount) - 1 > lines ||
            ByValue(h.lineCount) != k + 1) {
            damage += what + " names lines " + std::to_string(h.firstLine) + " + " + std::to_string(h.lineCount) +
                      " of " + std::to_string(lines) + "; ";
            continue;
        }
        for (int j = 1; j <= h.lineCount; ++j) {
            const int line = h.firstLine + j - 1;
            TROBROP l;
            set.Lines().ReadRecord(&l, line);
            if (ByValue(l.goods) != 100 * k + j)
                damage += what + " line " + std::to_string(j) + " holds goods " + std::to_string(l.goods) + "; ";
            if (const auto [it, added] = owner.emplace(line, n); !added)
                damage += what + " shares line record " + std::to_string(line) + " with receipt " +
                          std::to_string(it->second) + "; ";
        }
    }
    return damage;
} catch (const std::exception& e) {
    return std::string("the files do not read: ") + e.what();
}

class ReceiptStorePowerCut : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::TempDir modelDir;
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
    // The register's folder with receipts 1 and 2 stored, then a cut sweep of
    // storing receipt 3; the calls swept and the torn write-outs among them.
    std::pair<int, int> Sweep(bool tornPages) {
        const fs::path data = dir.path() / "data";
        fs::create_directories(data);
        const std::u16string folder = sys::fromUtf8(data.string());
        for (int k = 1; k <= 2; ++k)
            Store(folder, k);
        std::map<fs::path, std::string> before;
        for (const auto& e : fs::directory_iterator(data))
            before[e.path()] = testing_support::fileBytes(e.path());
        int calls = 0, torn = 0;
        testing_support::SharedCutAtEveryCall(
            disk, {data.string()}, sys::CutCount::EveryCall, tornPages,
            [&] {
                for (const auto& e : fs::directory_iterator(data))
                    if (!before.count(e.path()))
                        fs::remove(e.path());
                for (const auto& [path, bytes] : before)
                    testing_support::writeFileBytes(path, bytes);
            },
            [&] { Store(folder, 3); },
            [&](const testing_support::SharedCut& cut, bool) {
                EXPECT_EQ(Damage(folder), "") << cut.Text();
                calls = cut.call;
                torn += cut.tornPage >= 0;
            });
        std::printf("receipt store power cut sweep: %d calls, %d torn cuts\n", calls, torn);
        return {calls, torn};
    }

    sys::SharedDisk disk{(modelDir.path() / "model").string()};
};

TEST_F(ReceiptStorePowerCut, EveryCountedReceiptKeepsItsOwnLinesAtACutAtAnyCallOfTheStore) {
    EXPECT_GT(Sweep(false).first, 10);
}

TEST_F(ReceiptStorePowerCut, EveryCountedReceiptKeepsItsOwnLinesWhenTheWriteOutTearsAPage) {
    EXPECT_GT(Sweep(true).second, 0) << "the store syncs what it writes";
}

}  // namespace
