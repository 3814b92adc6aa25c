// Another register adding to an accounting database at the same time:
//   acct_peer companies <year folder> <count>
//   acct_peer premises <year folder> <company> <count>
// Retries pause 1 ms and never ask, so two peers contend hard.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "accounting_db/Companies.h"
#include "accounting_db/Premises.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    sys::setSleeper([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    MLib::MFile::SetAskOnRetry(false);
    MLib::MFile::SetRetryCount(1'000'000);
    const MLib::MPath folder(sys::fromUtf8(argv[2]));
    try {
        if (std::strcmp(argv[1], "companies") == 0) {
            const int count = std::atoi(argv[3]);
            for (int i = 0; i < count; ++i) {
                CPredMnp file(folder);
                std::printf("%d\n", file.AddNew());
            }
        } else if (std::strcmp(argv[1], "premises") == 0 && argc == 5) {
            const int company = std::atoi(argv[3]);
            const int count = std::atoi(argv[4]);
            for (int i = 0; i < count; ++i) {
                CObjMnp file(folder, company);
                std::printf("%d\n", file.AddNew());
            }
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
