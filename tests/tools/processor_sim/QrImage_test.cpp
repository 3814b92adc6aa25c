// The QR code decodes with QImage, and zbarimg reads its text back where installed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"
#include "tests/tools/processor_sim/LogicFixture.h"
#include "tools/processor_sim/QrImage.h"
#include "tools/processor_sim/SimBase64.h"

// POSIX leaves the declaration of environ to the program; it hands the test's own environment to
// the child.
extern char** environ;

using namespace processor_sim;

namespace {

const std::string kUrl = "https://verify.sim.invalid/v/?vl=U0lNMEFCMTItU0lNMEFCMTItMXwxLzHQn9Cf";

// Judging by grey level works alike for a palette image and a true-colour one.
bool Dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// Output of a program started without a shell.
std::string RunProgram(const std::vector<std::string>& argv) {
    // The child writes its standard output into the pipe and the parent reads until end of file.
    // Failure to make the pipe or start the program gives an empty string, and the exit status is
    // not reported.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Holds pointers into the strings of argv, which outlive the call, and needs the null at its
    // end.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see the end of the
    // output.
    close(pipeFds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(pipeFds[0]);
    if (spawned == 0)
        waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace

TEST(SimQr, BothFormatsDecodeToARealCode) {
    testing_support::TempDir folder;
    for (auto [format, name] : {std::pair{QrFormat::Gif, "GIF"}, std::pair{QrFormat::Png, "PNG"}}) {
        const std::string bytes = QrImageBytes(kUrl, format);
        ASSERT_FALSE(bytes.empty()) << name;
        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), name)) << name;
        EXPECT_EQ(image.width(), image.height());
        // A QR code of version v has 17 + 4v modules a side, so version 1 has 21 and leaves 4
        // here. The quiet zone is taken off on both sides first.
        EXPECT_EQ((image.width() / kQrModulePixels - 2 * kQrQuietModules - 17) % 4, 0) << "a QR version's side";
        // Each finder pattern: a dark ring, a light ring, a dark 3x3 core.
        const int modules = image.width() / kQrModulePixels - 2 * kQrQuietModules;
        // Samples one pixel in from the module's top left corner, counting modules from inside the
        // quiet zone.
        auto module = [&](int mx, int my) {
            return Dark(image, (kQrQuietModules + mx) * kQrModulePixels + 1, (kQrQuietModules + my) * kQrModulePixels + 1);
        };
        // Finder patterns are 7 modules wide and stand in three corners, not the bottom right. In
        // a 21-module code the far ones start at 14.
        for (auto [cx, cy] : {std::pair{0, 0}, {modules - 7, 0}, {0, modules - 7}}) {
            EXPECT_TRUE(module(cx, cy)) << name << " finder at " << cx << "," << cy;
            EXPECT_FALSE(module(cx + 1, cy + 1)) << name;
            EXPECT_TRUE(module(cx + 3, cy + 3)) << name;
        }
        EXPECT_FALSE(Dark(image, 0, 0)) << name << ": quiet zone";

        if (!std::filesystem::exists("/usr/bin/zbarimg"))
            continue;
        const auto file = folder.path() / (std::string("qr.") + name);
        std::ofstream(file, std::ios::binary) << bytes;
        // zbarimg ends the decoded text with a newline.
        EXPECT_EQ(RunProgram({"/usr/bin/zbarimg", "--raw", "-q", file.string()}), kUrl + "\n") << name;
    }
}

TEST(SimQr, TheSignedInvoiceCarriesTheVerificationUrlAsBase64Gif) {
    sim_testing::ProcessorLogic logic(Role::Virtual);
    const auto body = web::json::value::parse(
        sim_testing::Call(logic, "POST", "/api/v3/invoices", sim_testing::SaleBody(), {{"PAC", ""}}).body);
    const std::string url = body.at("verificationUrl").as_string();
    // The image is built again from the URL in the same answer, so the two fields must agree byte
    // for byte.
    EXPECT_EQ(body.at("verificationQRCode").as_string(), SimBase64(QrImageBytes(url, QrFormat::Gif)));
    EXPECT_EQ(body.at("verificationQRCode").as_string().rfind("R0lGOD", 0), 0u);  // "GIF8"
}
