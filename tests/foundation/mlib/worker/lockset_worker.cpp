#include <chrono>
#include <thread>
// Runs <updates> updates on <folder>: each reads the counter record of
// "Counter.dat", adds one and appends a record to "Journal.dat", both under
// one lock set. Retries pause 1 ms and never ask, so two workers contend hard.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/mlib/LockSet.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::u16string folder = sys::fromUtf8(argv[1]);
    const int updates = std::atoi(argv[2]);
    sys::setSleeper([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    MLib::MFile::SetAskOnRetry(false);
    MLib::MFile::SetRetryCount(1'000'000);
    try {
        constexpr int kFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;
        MLib::MFileRef counter, journal;
        counter.Open(folder.c_str(), u"Counter.dat", 4, kFlags, 0);
        journal.Open(folder.c_str(), u"Journal.dat", 4, kFlags, 0);
        for (int i = 0; i < updates; ++i) {
            LockSet set;
            set.AddWrite(counter);
            set.AddWrite(journal);
            int32_t value = 0;
            if (counter.GetRecordCount() > 0)
                counter.ReadRecord(&value, 1);
            ++value;
            counter.WriteRecord(&value, 1);
            journal.WriteRecord(&value, journal.GetRecordCount() + 1);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
