#pragma once
// The configuration record of a register on demo data, for the processor
// simulator (tools/processor_sim) in both roles: the local processor over
// HTTP with its PIN, the virtual one over HTTPS with the access code and the
// simulator's client PKCS#12. Written through CTrobConf, so the record is
// the one the register itself would write (secrets scrambled, file 0600).
#include <cstdint>
#include <filesystem>
#include <string>

namespace demo_seed {

struct DemoConfiguration {
    std::filesystem::path dataFolder;      // the register's year folder
    std::u16string accountingPath;         // the accounting database's year folder
    int32_t companyId = 1;
    int32_t premisesId = 1;
    int16_t registerNo = 1;
    int localPort = 8081;
    std::u16string pin = u"1234";
    int virtualPort = 8443;
    std::u16string pac = u"DEMO1234";
    std::filesystem::path certificates;   // the simulator's --certs folder
    bool useLocal = false;                 // the local processor in use, not the virtual one
    int16_t quantityMode = 0;
    std::u16string printer;                // "" the default printer, or "pdf:<folder>"
};

// A whole demo under root: the accounting year "vesbo/<year>", the register's
// data folder "kasa/<year>" with its configuration (both processors, the
// local one in use, quantity 1 after every code, printer
// "pdf:<root>/stampa"), buyer-code files, quick keys 1.. on the demo goods
// and the scale layout, and the simulator's certificates in "pfr-certs".
struct DemoRoot {
    std::filesystem::path root;
    int year = 0;
    int localPort = 18081;
    std::u16string pin = u"1234";
    // The virtual processor, set up but not in use: the simulator's HTTPS role.
    int virtualPort = 18443;
    std::u16string pac = u"DEMO1234";
    // Only the configuration anew (the processor's port), the data kept.
    bool configurationOnly = false;
};
std::filesystem::path DemoDataFolder(const DemoRoot& demo);
// The calendar year in local time: the year a demo is seeded for.
int CurrentYear();
bool SeedDemo(const DemoRoot& demo);

// Writes the record; false (with the reason on stderr) when the result is
// not complete or a value cannot be stored.
bool SeedConfiguration(const DemoConfiguration& demo);

}  // namespace demo_seed
