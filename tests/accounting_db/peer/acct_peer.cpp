// Another register adding to an accounting database at the same time:
//   acct_peer companies <year folder> <count>
//   acct_peer premises <year folder> <company> <count>
//   acct_peer post <year folder> <company> <premises> <count> <article> <article>
//     (receipts of one of each article, their turnover numbers printed)
// Retries pause 1 ms and never ask, so two peers contend hard.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "accounting_db/Companies.h"
#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Premises.h"
#include "accounting_db/CRop.h"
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
        } else if (std::strcmp(argv[1], "post") == 0 && argc == 8) {
            QuantityDecimals = 3;
            const DataLocation location =
                DataLocation::FromFolder(sys::fromUtf8(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
            CRobaSet goods(location);
            const int count = std::atoi(argv[5]);
            for (int i = 0; i < count; ++i) {
                CRop receipt(location);
                for (int article : {std::atoi(argv[6]), std::atoi(argv[7])}) {
                    receipt.GoToLine(0);
                    receipt.Line().article = article;
                    receipt.Line().quantity = 1;
                    receipt.WriteLine(false);
                }
                std::printf("%u\n", receipt.PostDocument(i + 1, MLib::DTime::FromValue(1714989600), 4, goods));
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
