// The access code, the PINs and the certificate password never reach the
// log or a box, whatever fails on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/sys/msgbox.h"
#include "tests/fiscal_client/processor/LoggingHost.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScriptedPresenter.h"

using processor_sim::Endpoint;
using processor_sim::ScriptedAnswer;

namespace {

// Every failure path runs against one log file and one recorder of boxes, and the search for
// secrets comes once, after the last path. A path that reported nothing fails on its own, so the
// final search can't succeed merely because nothing was written.
TEST_F(PfrTest, NoSecretReachesTheLogOrABox) {
    const std::u16string pac = u"PAC-Q7X2", storedPin = u"482916", typedPin = u"739154",
                         wrongPassword = u"Tajna-9Lz";
    testing_support::ScriptedPresenter boxes;
    // The answers are queued ahead because the test doesn't count how many boxes the paths raise.
    for (int i = 0; i < 200; ++i)
        boxes.answerBox(IDOK);
    StartVpfr().Logic().SetPac("PAC-other");  // refuses ours
    // One second lies between the simulator's normal delay of 0 and the 3000 ms used by the
    // time-out path, so only that path is meant to run out of time.
    host.timeout = std::chrono::milliseconds(1000);
    LoggingHost sweep(host);
    sweep.log.emplace(CMsgLogFile::LogDaysSource{}, dir.folder());
    sweep.pac = pac;
    // Several paths make the simulator refuse a PIN. The high limit keeps those refusals from
    // adding up to a block that would change what later paths meet.
    lpfr.Logic().SetWrongPinLimit(1000);
    // The correct password is a secret too: the last loop looks for it beside the wrong one.
    const std::u16string goodPassword = sys::fromUtf8(kit_->p12Password);
    const std::u16string goodFile = host.config.certFile;

    // Each path starts from a register that works on the local processor
    // with the stored PIN.
    auto reset = [&] {
        sweep.config.vpfrUsed = false;
        sweep.config.certFile = goodFile;
        sweep.certPassword = goodPassword;
        sweep.pin = storedPin;
        sweep.mark.clear();
        sweep.typed.clear();
        // Simulator and host get the same PIN again, since refusePin in an earlier path may have
        // left 1234 in the simulator.
        lpfr.Logic().SetPin(sys::toUtf8(storedPin));
        lpfr.SetDefaultDelay(std::chrono::milliseconds(0));
        // An invoice path can leave a request in doubt, and the next SendInvoice would then ask
        // about that one first. The record goes before Restart because a new client reads it.
        PendingRequest(dir.folder()).Clear();
        Restart();
        client->InitLpfr();
        ASSERT_EQ(client->ChooseProcessor(true, true, false), kLpfr);
    };
    auto useVpfr = [&] { sweep.config.vpfrUsed = true; };
    // Only the simulator's PIN changes. The host still offers 482916, which no longer matches
    // 1234.
    auto refusePin = [&] { lpfr.Logic().SetPin("1234"); };
    const auto body1500 = ScriptedAnswer{processor_sim::ErrorAnswer(400, "Bad Request", "", 1500)};
    const auto busy = ScriptedAnswer{processor_sim::ErrorAnswer(503, "Busy", "", 0)};

    struct Path { const char* what; std::function<void()> run; } paths[] = {
        {"wrong certificate password", [&] {
             useVpfr();
             sweep.certPassword = wrongPassword;
             client->InitVpfr(false);
         }},
        {"missing certificate file", [&] {
             useVpfr();
             sweep.config.certFile = u"/nonexistent/klijent.p12";
             client->InitVpfr(false);
         }},
        {"access code refused", [&] {
             useVpfr();
             ASSERT_TRUE(client->InitVpfr(false));
             client->CheckVpfr(false);
         }},
        {"stored PIN refused", [&] {
             refusePin();
             client->CheckPin(false);
         }},
        {"typed PIN refused", [&] {
             refusePin();
             client->CheckPin(true);
             // 739154 differs from the simulator's 1234 as well, so a PIN entered at the prompt is
             // refused just like the stored one.
             sweep.typed = {typedPin};
             client->CheckPin(false);
         }},
        {"prompt cancelled", [&] {
             refusePin();
             client->CheckPin(true);
             sweep.typed = {std::nullopt};
             client->EnsureReady(false, true);
         }},
        {"PIN answer without digits", [&] {
             lpfr.Script(Endpoint::Pin, ScriptedAnswer{processor_sim::JsonAnswer("\"abc\"")});
             client->CheckPin(false);
         }},
        {"1500 twice", [&] {
             // Two scripted answers, one for each LoadTaxRates call below.
             lpfr.Script(Endpoint::Status, body1500);
             lpfr.Script(Endpoint::Status, body1500);
             client->LoadTaxRates(false);
             client->LoadTaxRates(false);
         }},
        {"tax rates not JSON", [&] {
             lpfr.Script(Endpoint::Status, ScriptedAnswer{processor_sim::JsonAnswer("nope")});
             client->LoadTaxRates(false);
         }},
        {"invoice refused", [&] {
             lpfr.Script(Endpoint::CreateInvoice,
                         ScriptedAnswer{processor_sim::ErrorAnswer(400, "Bad Request", "items", 2801)});
             client->SendInvoice(Sale("sweep-1"));
         }},
        {"invoice failed, then its outcome unknown", [&] {
             lpfr.Script(Endpoint::CreateInvoice, busy);
             client->SendInvoice(Sale("sweep-2"));
             lpfr.Script(Endpoint::GetInvoice, busy);
             client->SendInvoice(Sale("sweep-3"));
         }},
        {"invoice lost to the time-out", [&] {
             // The answer comes after 3000 ms while the client waits 1000 ms, so the call ends
             // without it.
             lpfr.SetDefaultDelay(std::chrono::milliseconds(3000));
             client->SendInvoice(Sale("sweep-4"));
         }},
        {"both processors gone", [&] {
             useVpfr();
             // The virtual client is set up while its processor still runs; both are stopped only
             // afterwards, so the failure falls on the calls and not on the setup.
             client->InitVpfr(true);
             lpfr.Stop();
             vpfr->Stop();
             client->ChooseProcessor(true, false, false);
             client->SendInvoice(Sale("sweep-5"));
         }},
    };
    for (const auto& p : paths) {
        reset();
        const size_t before = sweep.shown.size();
        p.run();
        EXPECT_GT(sweep.shown.size(), before) << p.what << ": the path reported nothing";
    }
    // The log is closed before it is read back, so that the file holds what the paths wrote.
    sweep.log->Close();

    std::ifstream in(dir.path() / "Log.txt", std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    // An empty log or an empty list of boxes would let the searches below succeed without having
    // looked at anything.
    ASSERT_FALSE(log.empty());
    ASSERT_FALSE(boxes.boxes.empty());
    for (const std::u16string& secret : {pac, storedPin, typedPin, wrongPassword, goodPassword}) {
        const std::string utf8 = sys::toUtf8(secret);
        // The file is searched as raw bytes in UTF-16LE and again in UTF-8, because a secret
        // written in one encoding would not match the other.
        EXPECT_EQ(log.find(testing_support::utf16le(secret)), std::string::npos) << utf8 << " is in the log";
        EXPECT_EQ(log.find(utf8), std::string::npos) << utf8 << " is in the log";
        for (const auto& box : boxes.boxes)
            EXPECT_EQ(box.text.find(secret), std::u16string::npos) << utf8 << " is in a box";
    }
}

}  // namespace
