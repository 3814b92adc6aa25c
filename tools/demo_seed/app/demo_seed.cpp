// Writes the configuration record of a register on demo data:
//   demo_seed --data DIR --accounting DIR --certs DIR
//             [--company N] [--premises N] [--register N]
//             [--local PORT] [--pin PIN] [--virtual PORT] [--pac PAC]
// --certs, --pin and --pac as given to pfr_simulator.
//   demo_seed --demo ROOT [--year YYYY] [--local PORT] [--pin PIN] [--virtual PORT] [--pac PAC]
// seeds a whole demo under ROOT (accounting year, register data, certificates);
// --config-only 1 rewrites only the configuration (another processor port).
#include <iostream>
#include <string>

#include "platform/sys/utf.h"
#include "tools/demo_seed/DemoSeed.h"

namespace {

// Returns 2 so that a caller can print the text and leave in one statement; 2 marks a wrong
// command line, 1 a seeding that failed.
int Usage() {
    std::cerr << "usage: demo_seed --data DIR --accounting DIR --certs DIR [--company N] [--premises N]\n"
                 "                 [--register N] [--local PORT] [--pin PIN] [--virtual PORT] [--pac PAC]\n"
                 "       demo_seed --demo ROOT [--year YYYY] [--local PORT] [--pin PIN] [--virtual PORT] [--pac PAC]\n"
                 "                 [--config-only 1]\n";
    return 2;
}

// Takes the text only when all of it is one integer within low..high. std::stoi stops at the first
// foreign character, so "80a" gives used 2 of 3 characters and is refused; no digits or an
// overflow throws and is refused too. On refusal out keeps its old value.
bool Number(const std::string& text, int low, int high, int& out) {
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used != text.size() || v < low || v > high)
            return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int SeedWholeDemo(int argc, char** argv) {
    demo_seed::DemoRoot demo;
    demo.year = demo_seed::CurrentYear();
    // Starts at 1, so the leading --demo pair is read here like the others; main has made sure
    // that every option has a value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        // A number out of range fails its own condition and falls through the chain to the last
        // else, so "--local 70000" ends in the usage text just as an unknown option does.
        int n = 0;
        if (option == "--demo")
            demo.root = value;
        else if (option == "--year" && Number(value, 2000, 2999, n))
            demo.year = n;
        else if (option == "--local" && Number(value, 1, 65535, n))
            demo.localPort = n;
        else if (option == "--pin")
            demo.pin = sys::fromUtf8(value);
        else if (option == "--virtual" && Number(value, 1, 65535, n))
            demo.virtualPort = n;
        else if (option == "--pac")
            demo.pac = sys::fromUtf8(value);
        else if (option == "--config-only" && Number(value, 0, 1, n))
            demo.configurationOnly = n == 1;
        else
            return Usage();
    }
    // A relative root is refused before anything is written.
    if (demo.root.empty() || !demo.root.is_absolute())
        return Usage();
    if (!demo_seed::SeedDemo(demo))
        return 1;
    std::cout << "demo seeded: " << demo_seed::DemoDataFolder(demo).string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --demo selects this mode only as the first argument; later on the line it is an unknown
    // option. The program name plus whole pairs makes argc odd, so an even argc means an option
    // without its value.
    if (argc > 1 && std::string(argv[1]) == "--demo")
        return argc % 2 == 0 ? Usage() : SeedWholeDemo(argc, argv);
    demo_seed::DemoConfiguration demo;
    if (argc % 2 == 0)
        return Usage();
    // --register stops at 99, which keeps the narrowing to int16_t lossless. No option sets
    // useLocal, so it stays false here.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        int n = 0;
        if (option == "--data")
            demo.dataFolder = value;
        else if (option == "--accounting")
            demo.accountingPath = sys::fromUtf8(value);
        else if (option == "--certs")
            demo.certificates = value;
        else if (option == "--company" && Number(value, 1, 0x7FFFFFFF, n))
            demo.companyId = n;
        else if (option == "--premises" && Number(value, 1, 0x7FFFFFFF, n))
            demo.premisesId = n;
        else if (option == "--register" && Number(value, 1, 99, n))
            demo.registerNo = static_cast<int16_t>(n);
        else if (option == "--local" && Number(value, 1, 65535, n))
            demo.localPort = n;
        else if (option == "--virtual" && Number(value, 1, 65535, n))
            demo.virtualPort = n;
        else if (option == "--pin")
            demo.pin = sys::fromUtf8(value);
        else if (option == "--pac")
            demo.pac = sys::fromUtf8(value);
        else
            return Usage();
    }
    // These three have no default; a call without arguments passes the parity check with argc 1
    // and ends here.
    if (demo.dataFolder.empty() || demo.accountingPath.empty() || demo.certificates.empty())
        return Usage();
    if (!demo_seed::SeedConfiguration(demo))
        return 1;
    std::cout << "configuration written: " << (demo.dataFolder / "TrobCfg.dat").string() << "\n";
    return 0;
}
