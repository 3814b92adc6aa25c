/*
 * Checks that a running register can be found by title and that a second one cannot take its
 * place. Servers listen on a socket in the runtime folder, which the fixture redirects to a
 * temporary one through the environment. A server answers from the event loop of its own thread,
 * so blocking calls run on a helper thread while the test thread processes events. The last test
 * removes the runtime folder setting and watches for Qt warnings.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/qt/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace {

// Each test its own runtime folder, so runs never meet.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An XDG runtime folder must belong to its user alone, so the mode is set to owner access
        // only.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        previous_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous_); }

    // The probe runs on its own thread while this one serves the events.
    static bool ProbeWhileServing(const QString& title) {
        // -1 means the probe is still running. Called on this thread, the probe would block the
        // event loop that a server here needs to answer it.
        std::atomic<int> result{-1};
        std::thread probe([&] { result = plat::ProbeRunningInstance(title, 2000) ? 1 : 0; });
        while (result < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        probe.join();
        return result == 1;
    }

    testing_support::TempDir dir;
    QByteArray previous_;
};

TEST_F(SingleInstanceTest, AListeningRegisterAnswersAndNoneDoesNot) {
    EXPECT_FALSE(ProbeWhileServing("Trob"));
    plat::SingleInstanceServer server;
    ASSERT_TRUE(server.Listen("Trob"));
    EXPECT_TRUE(ProbeWhileServing("Trob"));
    EXPECT_FALSE(ProbeWhileServing("Other"));
    EXPECT_TRUE(plat::SingleInstanceSocket("Trob").startsWith(QString::fromStdString(dir.path().string())));
}

// A plain file in the socket's place stands for the leftover, and Listen succeeds despite it.
// Against the live server a second Listen fails, and the first still answers afterwards.
TEST_F(SingleInstanceTest, AStaleSocketDoesNotBlockAStartButALiveOneDoes) {
    {
        QFile stale(plat::SingleInstanceSocket("Trob"));  // left by a register that died
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    plat::SingleInstanceServer first;
    ASSERT_TRUE(first.Listen("Trob"));
    std::atomic<int> second{-1};
    // The second start runs elsewhere so that the first server's events are served while it tries.
    std::thread starter([&] {
        plat::SingleInstanceServer other;
        second = other.Listen("Trob") ? 1 : 0;
    });
    while (second < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    starter.join();
    EXPECT_EQ(second, 0);  // the live socket is never taken over
    EXPECT_TRUE(ProbeWhileServing("Trob"));
}

}  // namespace

namespace {

// A Qt message handler is a plain function and cannot capture, so it reaches the test's list
// through this pointer. Null means nothing is collected.
QStringList* warnings = nullptr;
void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (warnings && type == QtWarningMsg)
        warnings->push_back(text);
}

// Without a runtime folder the register listens in a private folder of its
// own, and says nothing about it on every start.
TEST(SingleInstanceWithoutRuntimeFolder, ListensInAPrivateFolderWithoutWarnings) {
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    QStringList seen;
    warnings = &seen;
    const QtMessageHandler before = qInstallMessageHandler(Collect);
    QString socket;
    {
        plat::SingleInstanceServer server;
        EXPECT_TRUE(server.Listen("TrobNoRuntime"));
        EXPECT_FALSE(plat::ProbeRunningInstance("TrobNoRuntime-other", 100));
        socket = plat::SingleInstanceSocket("TrobNoRuntime");
    }
    // The old handler goes back before the pointer is cleared and before the checks, so nothing
    // more is added to seen.
    qInstallMessageHandler(before);
    warnings = nullptr;
    // A null value means the variable was not set before, and then it stays unset.
    if (!previous.isNull())
        qputenv("XDG_RUNTIME_DIR", previous);
    EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();
    EXPECT_TRUE(socket.contains(QStringLiteral("/trob-"))) << socket.toStdString();
}

}  // namespace
