// The register's own files hold buyer ids, card balances and receipts: each
// one it creates is its user's only, whatever the umask lets through, while
// the accounting database's receipt files stay open to the other programs on
// the share.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "accounting_db/CTrobHdrSet.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "register_app/files/ScaleLayout.h"
#include "register_app/files/CSpeedKey.h"
#include "tests/support/TempDir.h"

namespace {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// Every file under the folder with its permission bits.
std::map<std::string, unsigned> Modes(const std::filesystem::path& root) {
    std::map<std::string, unsigned> modes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            modes[std::filesystem::relative(e.path(), root).string()] = static_cast<unsigned>(e.status().permissions());
    return modes;
}

TEST(RegisterFiles, AreCreatedForTheRegistersUserOnly) {
    ScopedUmask open(0);
    testing_support::TempDir dir;
    {
        CTrobKup customers(dir.folder());
        customers.Rec().SetCode(u"K-1");
        customers.Rec().SetBuyerId(u"10:123456789");
        customers.Rec().SetAccountingNo(1);
        customers.Save();
        CTrobRb goods(dir.folder());
        CTrobHdrSet receipts(dir.folder(), 1);
        CSpeedKey keys(dir.folder(), 1);
        ScaleLayout::Read(dir.folder(), 1);
    }
    const auto modes = Modes(dir.path());
    for (const char* name : {"TrKup.dat", "TrKupId.idx", "TrKupRt.idx", "TrRb.dat", "TrRac01.dat", "TrRop01.dat",
                             "SpKey01.dat"})
        EXPECT_TRUE(modes.contains(name)) << name;
    for (const auto& [name, mode] : modes)
        EXPECT_EQ(mode, 0600u) << name;
}

TEST(RegisterFiles, TheAccountingReceiptFilesStayShared) {
    ScopedUmask open(0);
    testing_support::TempDir dir;
    DataLocation location = DataLocation::FromFolder(dir.folder(), 1, 5);
    location.CreateFolder();
    { CTrobHdrSet receipts(location); }
    const auto modes = Modes(dir.path());
    ASSERT_FALSE(modes.empty());
    for (const auto& [name, mode] : modes)
        EXPECT_EQ(mode, 0666u) << name;
}

}  // namespace
