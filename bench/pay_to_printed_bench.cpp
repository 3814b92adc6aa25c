// What the cashier waits for after "Plati": a 20-line cash sale from
// building the request through signing, storing (receipt, lines, counter,
// "Request.dat") to the last page rendered on a 203-dpi image target,
// against the bare post of the same request bytes to the same simulator
// (local role, canned signed answer with journal and QR picture) in the same
// run. The payment dialog and the processor check before it are not timed.
// Goal: the register's own share (counter "own_ms" of BM_PayToPrinted, its
// time less the bare post's) under 50 ms, a tenth of the half second a
// 200 mm/s receipt printer needs for the receipt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "fiscal_client/processor/PfrHost.h"
#include "fiscal_client/rest/ApiClient.h"
#include "fiscal_client/rest/Conversions.h"
#include "foundation/users/MasterPassword.h"
#include "platform/qt/PrintTarget.h"
#include "platform/sys/utf.h"
#include "register_app/document/DocumentHost.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CReceiptPrinter.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/SimServer.h"

namespace {

class BenchHost : public NullPfrHost {
public:
    explicit BenchHost(processor_sim::SimServer& sim) : sim_(sim) {}
    PfrConfig Config() const override {
        PfrConfig c;
        c.lpfrUrl = sys::fromUtf8(sim_.BaseUrl());
        return c;
    }
    std::u16string Secret(PfrSecret which) const override { return which == PfrSecret::LpfrPin ? u"1234" : u""; }
    std::u16string StoredPinField() const override { return u"*1234"; }
    bool StorePin(std::u16string_view) override { return true; }

private:
    processor_sim::SimServer& sim_;
};

// The window as far as paying needs it: the payment dialog and a 203-dpi image printer.
class ImageWindow : public doc::NullDocumentHost {
public:
    explicit ImageWindow(const ConfRecord& conf)
        : printer_(conf, [](QString& name) -> std::unique_ptr<plat::PrintTarget> {
              name = QStringLiteral("image");
              return std::make_unique<plat::ImagePrintTarget>(203, QSize(640, 29 * 200), QMargins(32, 0, 32, 0));
          }) {}
    bool RunPaymentDialog(doc::PaymentLogic& logic) override { return payment && payment(logic); }
    bool Print(std::vector<PrintLine>& lines, const std::string& qr, MsgList* messages) override {
        return printer_.PrintPrintout(lines, qr, messages);
    }
    doc::PaymentDialogRunner payment;

private:
    CReceiptPrinter printer_;
};

// One register with its data folder, processor and document for the run.
struct Register {
    Register() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pay_to_printed_bench";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
        sim.Logic().SetCanned(true);
        sim.Start();
        {
            CTrobRb file(dir.folder());
            for (int i = 0; i < 20; ++i) {
                file.Clear();
                RbRecord& r = file.Rec();
                r.SetAccountingNo(100 + i);
                r.SetCode(sys::fromUtf8(std::to_string(200 + i)));
                r.SetName(u"Čokolada sa lešnicima " + sys::fromUtf8(std::to_string(i + 1)));
                r.SetUnit(u"kom");
                r.SetPrice(50.5);
                r.SetTaxLabel(4);  // Ђ
                r.SetTaxRate(20);
                file.Save();
            }
        }
        conf.rec.registerNo = 1;
        conf.rec.paymentType[1] = 1;
        conf.rec.fontFamily = 16;
        conf.rec.charsPerInch.set(12.7);
        conf.rec.linesPerInch.set(7.0);
        conf.rec.alignment = -1;
        client.InitLpfr();
        client.EnsureReady(true, true);
        client.LoadTaxRates(true);
        doc = std::make_unique<CTrobDoc>(conf, client, table, window);
    }
    void EnterSale() {
        doc->NewReceipt(false);
        for (int i = 0; i < 20; ++i)
            doc->AddGoods(100 + i, 2, 0, false);
    }

    users::ScopedSettingReader settings{[](const std::u16string&) { return std::optional<std::u16string>(); }};
    testing_support::TempDir dir;
    processor_sim::SimServer sim{{processor_sim::Role::Local, 0, std::nullopt}};
    BenchHost host{sim};
    ScopedPfrHost installed{&host};
    CTaxRateTable table;
    CPfrClient client{table, dir.folder()};
    CTrobConf conf{dir.folder(), [](const std::u16string&, int) { return true; }};
    ImageWindow window{conf.rec};
    std::unique_ptr<CTrobDoc> doc;
};

Register& TheRegister() {
    static Register* r = new Register();
    return *r;
}

double bareSeconds = 0;

void BM_BarePost(benchmark::State& state) {
    Register& r = TheRegister();
    r.EnterSale();
    std::string body = r.doc->BuildInvoiceRequest(0)->WriteJson().serialize();
    io::swagger::client::api::ApiClient::unquoteAmounts(body);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        web::http::client::http_client client(r.sim.BaseUrl());
        web::http::http_request request(web::http::methods::POST);
        request.set_request_uri("/api/v3/invoices");
        request.headers().add("RequestId", io::swagger::client::api::NewRequestId());
        request.set_body(body, "application/json");
        benchmark::DoNotOptimize(client.request(request).get().extract_string().get());
    }
    bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                  double(state.iterations());
}
BENCHMARK(BM_BarePost)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PayToPrinted(benchmark::State& state) {
    Register& r = TheRegister();
    double timed = 0;
    std::chrono::steady_clock::time_point from;
    r.window.payment = [&](doc::PaymentLogic& logic) {
        logic.Init();
        logic.SetSlot(1, 2100);
        logic.Taken(0);
        from = std::chrono::steady_clock::now();
        return true;
    };
    for (auto _ : state) {
        state.PauseTiming();
        r.EnterSale();
        state.ResumeTiming();
        r.doc->Pay();
        timed += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        if (!r.doc->Finished())
            state.SkipWithError("the sale was not signed");
    }
    r.window.payment = {};  // it holds this run's locals
    const double pay = timed / double(state.iterations());
    state.counters["pay_ms"] = pay * 1000;
    state.counters["own_ms"] = (pay - bareSeconds) * 1000;
}
BENCHMARK(BM_PayToPrinted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
