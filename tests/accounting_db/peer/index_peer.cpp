// Another register for the cross-process index test:
//   index_peer insert <folder> <name> <first> <count> <step>
//     inserts (k, k) for k = first, first + step, ..., one update per key;
//   index_peer lookup <folder> <name> <first> <count> <step> <rounds>
//     looks every such key up, rounds times, outside any update.
// Prints "ok" or what went wrong; the exit status is 0 only for "ok". Waits
// for the other processes' locks by yielding instead of sleeping.
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "accounting_db/IndexFile.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"

int main(int argc, char** argv) {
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
