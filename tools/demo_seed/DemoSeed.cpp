/*
 * Writes the register's side of the demo and joins it to the accounting data and the simulator.
 * SeedDemo derives the folders from one root and a year, runs SeedAccounting unless only the
 * configuration is wanted, writes two lookup tables, and passes the paths, ports and secrets on to
 * SeedConfiguration. That function loads or makes the certificate kit, fills the configuration
 * record and saves it only once it is complete. Each stage prints its own reason to stderr and
 * returns false, which ends the run and leaves earlier files in place.
 */
#include "tools/demo_seed/DemoSeed.h"

#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>

#include "platform/sys/utf.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ScrambleText.h"
#include "tools/demo_seed/DemoAccounting.h"
#include "tools/processor_sim/CertificateKit.h"

namespace demo_seed {

bool SeedConfiguration(const DemoConfiguration& demo) {
    try {
        std::filesystem::create_directories(demo.dataFolder);
        // The same kit the simulator loads from that folder, made now when
        // the simulator has not run yet.
        const processor_sim::CertificateKit kit = processor_sim::LoadOrMakeCertificateKit(demo.certificates);
        // The field holds 16-bit characters, so half its size less one for the terminator is the
        // limit: a field of 64 bytes would take 31. The password's UTF-8 length is never smaller
        // than its UTF-16 length, so the test cannot let a too long one through.
        if (kit.p12Password.size() > sizeof(ConfRecord::certPassword) / 2 - 1) {
            std::cerr << "demo_seed: the certificates folder holds a password longer than the register keeps; "
                         "remove the folder and let the simulator make it anew\n";
            return false;
        }
        CTrobConf conf(sys::fromUtf8(demo.dataFolder.string()));
        ConfRecord& r = conf.rec;
        r.registerNo = demo.registerNo;
        r.companyId = demo.companyId;
        r.premisesId = demo.premisesId;
        // Only this switch depends on useLocal. The addresses and secrets of both processors are
        // stored either way.
        r.vpfrUsed = demo.useLocal ? 0 : 1;
        r.vpfrPrimary = r.vpfrUsed;  // as the processor page stores a local-only register
        r.quantityMode = demo.quantityMode;
        r.printerName.set(demo.printer);
        r.vpfrUrl.set(sys::fromUtf8("https://127.0.0.1:" + std::to_string(demo.virtualPort)));
        // The PAC, the certificate password and the PIN go through StoreScrambled, while the other
        // texts are set as they are.
        StoreScrambled(r.pac, demo.pac);
        r.certSource = 0;
        r.certFile.set(sys::fromUtf8(kit.clientP12.string()));
        StoreScrambled(r.certPassword, sys::fromUtf8(kit.p12Password));
        r.lpfrUrl.set(sys::fromUtf8("http://127.0.0.1:" + std::to_string(demo.localPort)));
        StoreScrambled(r.lpfrPin, demo.pin);
        conf.SetAccountingPath(demo.accountingPath);
        // Checked after the last field, the accounting path, has been set. On failure nothing is
        // saved, so an earlier configuration file is not replaced.
        if (!conf.IsComplete()) {
            std::cerr << "demo_seed: the configuration is not complete\n";
            return false;
        }
        r.complete = 1;
        conf.Save();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "demo_seed: " << e.what() << "\n";
        return false;
    }
}

namespace {

// UTF-8 with a byte-order mark, as the register reads it.
void WriteTable(const std::filesystem::path& file, const char* text) {
    // Binary mode keeps the line ends as written, and trunc replaces a table from an earlier run.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "\xEF\xBB\xBF" << text;
    // A failed open is caught here too, as writing to a stream that did not open leaves it in the
    // failed state.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int CurrentYear() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 126 gives 2026. The year changes at local midnight, not at
    // midnight UTC.
    return local.tm_year + 1900;
}

std::filesystem::path DemoDataFolder(const DemoRoot& demo) { return demo.root / "kasa" / std::to_string(demo.year); }

bool SeedDemo(const DemoRoot& demo) {
    const std::filesystem::path accounting = demo.root / "vesbo" / std::to_string(demo.year);
    const std::filesystem::path data = DemoDataFolder(demo);
    // With configurationOnly the accounting step is skipped. The data folder must then exist
    // already, since the tables below are written before SeedConfiguration would create it.
    if (!demo.configurationOnly && !SeedAccounting(accounting, data))
        return false;
    try {
        // This is the folder that the "pdf:" printer set below points to.
        std::filesystem::create_directories(demo.root / "stampa");
        WriteTable(data / "SifIdKupca.dat",
                   "Šifra;Vrsta identifikacije kupca\n10;PIB kupca\n11;JMBG\n20;Broj lične karte\n");
        WriteTable(data / "SifOptKup.dat",
                   "Šifra;Opciono polje kupca\n10;Broj otpremnice\n20;Broj narudžbenice\n");
    } catch (const std::exception& e) {
        std::cerr << "demo_seed: " << e.what() << "\n";
        return false;
    }
    DemoConfiguration conf;
    conf.dataFolder = data;
    conf.accountingPath = sys::fromUtf8(accounting.string());
    conf.localPort = demo.localPort;
    conf.pin = demo.pin;
    conf.virtualPort = demo.virtualPort;
    conf.pac = demo.pac;
    // The certificate folder lies directly under the root, outside the year folders, so seeding
    // another year uses the same kit.
    conf.certificates = demo.root / "pfr-certs";
    conf.useLocal = true;
    conf.quantityMode = 1;
    conf.printer = u"pdf:" + sys::fromUtf8((demo.root / "stampa").string());
    return SeedConfiguration(conf);
}

}  // namespace demo_seed
