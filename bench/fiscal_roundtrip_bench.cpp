// The cashier waits on this call for every receipt: a sale of 20 items and 2
// payments through invoicesCreateInvoice to the parsed result, against the
// same request bytes posted with a bare http_client. The peer is the
// simulator's local role answering a canned signed body of about 4 KB.
// Goal: the full call within 3x the bare round trip of the same run
// (counter "ratio_to_bare" of BM_InvoiceRoundTrip).
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "fiscal_client/api/InvoicesApi.h"
#include "fiscal_client/rest/Conversions.h"
#include "tools/processor_sim/SimServer.h"

using namespace io::swagger::client;

namespace {

// The server is created and started on first use, then shared by both benchmarks, so they measure
// against the same peer. It is never deleted and runs until the process ends.
processor_sim::SimServer& Simulator() {
    static processor_sim::SimServer* server = [] {
        auto* s = new processor_sim::SimServer({processor_sim::Role::Local, 0, std::nullopt});
        s->Logic().SetCanned(true);
        s->Start();
        return s;
    }();
    return *server;
}

// The amounts must agree: 20 items of 2 x 50.50 = 101.00 make 2020.00, which the payments of
// 1000.00 and 1020.00 cover exactly. Change the item count or price and the payments have to
// follow.
std::shared_ptr<model::InvoiceRequest> Sale() {
    auto request = std::make_shared<model::InvoiceRequest>();
    request->setRequestId(api::NewRequestId());
    request->setInvoiceType("Normal");
    request->setTransactionType("Sale");
    request->setCashier("Мирослава Јовановић");
    request->setInvoiceNumber("TROB-2.0");
    std::vector<std::shared_ptr<model::Item>> items;
    for (int i = 0; i < 20; ++i) {
        auto item = std::make_shared<model::Item>();
        item->setName("Чоколада са лешницима " + std::to_string(i + 1) + "/ком");
        // The prefix has 12 digits and i % 10 adds exactly one, so each code has 13; items 11 to
        // 20 repeat the codes of items 1 to 10.
        item->setGtin("860000000000" + std::to_string(i % 10));
        item->setQuantity(api::FormatAmount(2, 3));
        item->setUnitPrice(api::FormatAmount(50.5, 2));
        item->setTotalAmount(api::FormatAmount(101, 2));
        item->setLabels({"Ђ"});
        items.push_back(item);
    }
    request->setItems(items);
    auto cash = std::make_shared<model::Payment>();
    cash->setPaymentType("Cash");
    cash->setAmount(api::FormatAmount(1000, 2));
    auto card = std::make_shared<model::Payment>();
    card->setPaymentType("Card");
    card->setAmount(api::FormatAmount(1020, 2));
    request->setPayment({cash, card});
    return request;
}

std::shared_ptr<api::ApiClient> Client() {
    auto config = std::make_shared<api::ApiConfiguration>();
    config->setBaseUrl(Simulator().BaseUrl());
    return std::make_shared<api::ApiClient>(config);
}

// Carries the bare time from BM_BareRoundTrip to BM_InvoiceRoundTrip; 0 means the bare benchmark
// has not run, for instance because a filter left it out.
double bareSecondsPerCall = 0;

void BM_BareRoundTrip(benchmark::State& state) {
    std::string body = Sale()->WriteJson().serialize();
    // Edits the text in place, before the clock starts, so preparing the body is not part of the
    // bare time.
    api::ApiClient::unquoteAmounts(body);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        web::http::client::http_client client(Simulator().BaseUrl());
        web::http::http_request request(web::http::methods::POST);
        request.set_request_uri("/api/v3/invoices");
        request.set_body(body, "application/json");
        // The second get() waits for the whole body, not just the headers.
        benchmark::DoNotOptimize(client.request(request).get().extract_string().get());
    }
    // The library may call this function several times with growing iteration counts; each call
    // overwrites the value, so the last one stands.
    bareSecondsPerCall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
}
// Benchmarks run in the order they are registered, so this one must stay above
// BM_InvoiceRoundTrip, which divides by its result.
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_InvoiceRoundTrip(benchmark::State& state) {
    auto client = Client();
    const auto request = Sale();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        api::InvoicesApi invoices(client);
        auto result = invoices.invoicesCreateInvoice(request).get();
        if (result->hasAnswerProblem())
            state.SkipWithError(result->getAnswerProblem().c_str());
        benchmark::DoNotOptimize(result);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    // Without a bare time the counter is left out instead of dividing by zero. For example, 3 ms
    // against a bare 1 ms gives 3, the limit of the goal.
    if (bareSecondsPerCall > 0)
        state.counters["ratio_to_bare"] = seconds / bareSecondsPerCall;
}
BENCHMARK(BM_InvoiceRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
