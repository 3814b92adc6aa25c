// A scanned GTIN to its line on screen: the register started in-process on
// the seeder's demo data against the processor simulator (local role), the
// register's goods grown to 100,000 and 50 lines already on the receipt.
// Timed: the Enter after the scanned digits (typed untimed into the code
// field, as a scanner types them) until the new row is in the list and the
// list is painted. Quantity mode 1 (a line of 1 after every code); each
// iteration, in every repetition, scans another article, so every Enter
// adds a row.
// Peer in the same run: what that costs at the least, CTrobRb::FindByCode
// of the same code plus one render() of the receipt window.
// Goal: BM_ScanToLine within 3 times BM_FindAndRender. Run by hand:
//   build/bench/scan_to_line_bench
#include <benchmark/benchmark.h>

// Before any header that brings cpprestsdk's U() macro.
#include "tests/support/qt/QtTestKit.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/users/CUser.h"
#include "platform/qt/Cursor.h"
#include "platform/sys/utf.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/files/CTrobRb.h"
#include "register_app/views/CTrobLstView.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"
#include "tools/demo_seed/DemoSeed.h"
#include "tools/processor_sim/SimServer.h"

namespace {

constexpr int kGoods = 100'000;
constexpr int kLinesBefore = 50;
constexpr int kScans = 50;

std::string Code(int i) {
    char code[16];
    std::snprintf(code, sizeof code, "862%010d", i);
    return code;
}

void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The register's goods file of kGoods articles written inside one update, as
// the link's full copy writes it.
void GrowRegisterGoods(const std::u16string& data) {
    CTrobRb rb(data);
    LockSet locks;
    rb.AddWriteLocks(locks);
    const int have = rb.GetRecordCount();
    for (int i = have; i < kGoods; ++i) {
        rb.Clear();
        RbRecord& r = rb.Rec();
        r.code = Code(i).c_str();
        const std::string name = "Artikal " + std::to_string(i);
        r.name = name.c_str();
        r.unit = "kom";
        r.price = 10 + i % 997;
        r.taxLabel = 4;
        r.taxRate = 20;
        r.accountingNo = 1'000'000 + i;  // lines merge by it; clear of the link's own numbers
        rb.Save();
    }
    locks.UnlockAll();
}

struct Register {
    Register() : settings{settingsDir.path()} {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        static int argc = 1;
        static char name[] = "scan_to_line_bench";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        sim.Start();
        demo.root = dir.path() / "demo";
        demo.year = demo_seed::CurrentYear();
        demo.localPort = sim.Port();
        if (!demo_seed::SeedDemo(demo))
            throw std::runtime_error("seeding failed");
        data = sys::fromUtf8(demo_seed::DemoDataFolder(demo).string());
        // Before the start: the link's copy at start then adds nothing.
        GrowRegisterGoods(data);
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs({u"trob", u"/H", data});
        context.emplace();
        app = std::make_unique<CTrobApp>();
        if (app->InitInstance(user, {}) != std::nullopt)
            throw std::runtime_error("the register did not start");
        app->MainFrame().StopLinkTimer();  // the link's polls stay out of the figures
        // A window the run did not expect is named and closed, not waited on.
        auto* watch = new QTimer(application.get());
        QObject::connect(watch, &QTimer::timeout, [] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                std::fprintf(stderr, "scan_to_line_bench: unexpected %s:", m->metaObject()->className());
                for (const QLabel* label : m->findChildren<QLabel*>())
                    std::fprintf(stderr, " %s", qPrintable(label->text()));
                std::fprintf(stderr, "\n");
                m->close();
            }
        });
        watch->start(2000);
        Settle();
        list = app->GetActiveListView();
        for (int i = 0; i < kLinesBefore; ++i)
            Scan(i * 997 % kGoods);
        if (list->model()->rowCount() < kLinesBefore)
            throw std::runtime_error("the receipt did not take the lines");
    }
    ~Register() {
        app.reset();
        context.reset();
        MLib::ResetAppFolders();
        plat::CursorCounter::show(true);
    }

    void Type(int i) { testing_support::typeText(QString::fromStdString(Code(i)), &app->MainFrame()); }
    bool Enter() {
        const int rows = list->model()->rowCount();
        testing_support::typeKey(Qt::Key_Return, Qt::NoModifier, &app->MainFrame());
        for (int i = 0; i < 100 && list->model()->rowCount() == rows; ++i)
            Settle();
        list->viewport()->repaint();
        return list->model()->rowCount() > rows;
    }
    void Scan(int i) {
        Type(i);
        Enter();
        Settle();
    }

    testing_support::TempDir dir;
    testing_support::TempDir settingsDir;
    testing_support::ScopedSettingsFolder settings;
    testing_support::ScriptedPresenter boxes;
    std::unique_ptr<QApplication> application;
    processor_sim::SimServer sim{{}};
    demo_seed::DemoRoot demo;
    std::u16string data;
    std::optional<CAcctDbContext> context;
    users::CUser user;
    users::ScopedLoginRunner login{[](users::CUser& u) { u.SetLoggedInNo(1); }};
    std::unique_ptr<CTrobApp> app;
    CTrobLstView* list = nullptr;
    int nextScan = kLinesBefore;  // the next article to scan, across repetitions
};

Register& TheRegister() {
    static Register r;
    return r;
}

void BM_ScanToLine(benchmark::State& state) {
    Register& r = TheRegister();
    for (auto _ : state) {
        state.PauseTiming();
        r.Type(r.nextScan++ * 997 % kGoods);
        state.ResumeTiming();
        if (!r.Enter()) {
            state.SkipWithError("no new row");
            break;
        }
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = r.list->model()->rowCount();
}
BENCHMARK(BM_ScanToLine)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kScans);

void BM_FindAndRender(benchmark::State& state) {
    Register& r = TheRegister();
    CTrobRb rb(r.data);
    QWidget* window = r.app->ChildFrame();
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    int next = kLinesBefore;
    for (auto _ : state) {
        if (!rb.FindByCode(sys::fromUtf8(Code(next++ * 997 % kGoods)))) {
            state.SkipWithError("not found");
            break;
        }
        window->render(&image);
    }
}
BENCHMARK(BM_FindAndRender)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kScans);

}  // namespace
