// Another register for the cross-process index test:
//   index_peer insert <folder> <name> <first> <count> <step>
//     inserts (k, k) for k = first, first + step, ..., one update per key;
//   index_peer lookup <folder> <name> <first> <count> <step> <rounds>
//     looks every such key up, rounds times, outside any update;
//   index_peer post <folder> <number> <killAt> [<number>]
//     adds one record to the fixture table (tests/accounting_db/FixtureTable.h),
//     or two in one update, and dies by SIGKILL as its killAt-th write is
//     about to be made; prints "ok <writes made>" when it gets through.
// Prints "ok" or what went wrong; the exit status is 0 only for "ok". Waits
// for the other processes' locks by yielding instead of sleeping.
#include <sched.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "accounting_db/IndexFile.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/foundation/mlib/IoRecorder.h"

namespace {

using index_test::CodeOf;

int Post(const std::u16string& folder, int number, int killAt, int second) {
    index_test::FixtureTable table(folder);
    testing_support::IoRecorder io;
    io.onWrite = [&] {
        if (static_cast<int>(io.writes().size()) == killAt)
            ::raise(SIGKILL);
    };
    {
        LockSet update;
        table.AddWriteLocks(update);
        table.Add(number, CodeOf(number));
        if (second)
            table.Add(second, CodeOf(second));
    }
    std::printf("ok %zu\n", io.writes().size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "post") {
        try {
            return Post(sys::fromUtf8(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argc == 6 ? std::atoi(argv[5]) : 0);
        } catch (const std::exception& e) {
            std::printf("%s\n", e.what());
            return 1;
        }
    }
    if (argc < 7)
        return 2;
    const std::string mode = argv[1];
    const std::u16string folder = sys::fromUtf8(argv[2]);
    const std::u16string name = sys::fromUtf8(argv[3]);
    const int first = std::atoi(argv[4]), count = std::atoi(argv[5]), step = std::atoi(argv[6]);
    const int rounds = argc > 7 ? std::atoi(argv[7]) : 1;

    sys::setSleeper([](int) { sched_yield(); });
    MLib::MFile::SetRetryCount(100'000'000);
    MLib::MFile::SetAskOnRetry(false);
    try {
        IndexFile<int> idx;
        idx.Open(folder.c_str(), name);
        if (mode == "insert") {
            for (int i = 0; i < count; ++i) {
                const int k = first + i * step;
                LockSet locks;
                locks.AddWrite(idx.Handle());
                idx.Insert(k, k);
            }
        } else if (mode == "lookup") {
            for (int round = 0; round < rounds; ++round)
                for (int i = 0; i < count; ++i) {
                    const int k = first + i * step;
                    if (const int r = idx.Find(k); r != k) {
                        std::printf("key %d found as %d\n", k, r);
                        return 1;
                    }
                }
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
