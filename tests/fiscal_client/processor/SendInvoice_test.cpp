// Invoices: one signing per receipt, whatever happens to the answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/fiscal_client/processor/PfrFixture.h"
#include "tests/support/RecordFileBytes.h"

using processor_sim::Endpoint;
using processor_sim::ScriptedAnswer;

namespace {

// Starts each test with the local processor in use (2 is the local one, 1 the virtual one) and
// with an empty request list, so that the counts cover only what the test itself sends.
class SendInvoice : public PfrTest {
protected:
    SendInvoice() {
        client->InitLpfr();
        EXPECT_EQ(client->ChooseProcessor(true, true, false), 2);
        lpfr.ClearRequests();
    }
    // Looks at the record on disk, independently of the id the client reports.
    bool PendingFile() const { return std::filesystem::exists(dir.path() / "RequestPending.dat"); }
    // Counts the creation requests that reached the local simulator since the last ClearRequests,
    // refused ones included. It is therefore a count of attempts, not of signed invoices.
    size_t Creations() const { return Count(lpfr.Requests(), Endpoint::CreateInvoice); }
    // Searches silent lines as well as those the cashier sees, so a match doesn't prove that
    // anything was displayed.
    bool Logged(const std::string& part) const {
        for (const auto& s : host.shown)
            if (sys::toUtf8(s.line).find(part) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace

// A good answer alone doesn't end the doubt: the record stays until ConfirmStored is called with
// its id. If the program stopped between answer and storage, the invoice could still be fetched.
TEST_F(SendInvoice, AGoodAnswerStaysInDoubtUntilStored) {
    const auto outcome = client->SendInvoice(Sale("id-1"));
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.earlierRequest);
    EXPECT_FALSE(outcome.result->hasAnswerProblem());
    EXPECT_EQ(outcome.result->getRequestId(), "id-1");
    EXPECT_EQ(client->PendingRequestId(), "id-1");
    EXPECT_TRUE(PendingFile());
    client->ConfirmStored("id-1");
    EXPECT_FALSE(PendingFile());
    EXPECT_EQ(client->PendingRequestId(), "");
    EXPECT_TRUE(host.shown.empty());

    // No invoice type: the invoice signed under that id is fetched again.
    auto again = Sale("id-1");
    again->setInvoiceType("");
    const auto fetched = client->SendInvoice(again);
    ASSERT_TRUE(fetched.result);
    EXPECT_EQ(fetched.result->getInvoiceNumber(), outcome.result->getInvoiceNumber());
    // Still one creation after two SendInvoice calls: the second went out as a GetInvoice.
    EXPECT_EQ(Creations(), 1u);
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 1u);
}

// A 400 with the processor's own codes proves that nothing was signed, so the record goes at once.
// A 503 leaves the outcome open, so the record stays.
TEST_F(SendInvoice, FailuresThatCannotHaveSignedEndTheDoubt) {
    struct Case { const char* what; std::function<void()> script; bool inDoubt; } cases[] = {
        {"two codes under one property", [&] {
             processor_sim::SimAnswer a = processor_sim::ErrorAnswer(400, "Bad Request", "items", 2801);
             // The ready-made answer holds one code; this body puts two under the same property,
             // to show that both are reported and not just the first.
             a.body = R"({"message":"Bad Request","modelState":[{"property":"items","errors":["2801","2802"]}]})";
             lpfr.Script(Endpoint::CreateInvoice, ScriptedAnswer{a});
         }, false},
        {"a 5xx", [&] {
             lpfr.Script(Endpoint::CreateInvoice, ScriptedAnswer{processor_sim::ErrorAnswer(503, "Busy", "", 0)});
         }, true},
    };
    for (const auto& c : cases) {
        host.shown.clear();
        c.script();
        // The id takes the first letter of the case name: "id-t" for the two codes, "id-a" for the
        // 5xx.
        const auto outcome = client->SendInvoice(Sale(std::string("id-") + c.what[0]));
        EXPECT_FALSE(outcome.result) << c.what;
        EXPECT_EQ(PendingFile(), c.inDoubt) << c.what;
        EXPECT_TRUE(Logged(std::string("ID zahteva: id-") + c.what[0])) << c.what;
        if (!c.inDoubt) {
            ASSERT_GE(host.shown.size(), 2u);
            EXPECT_EQ(host.shown[0].code, 2801);  // in the body's order
            EXPECT_EQ(host.shown[1].code, 2802);
        }
        // Ends the doubt the 5xx leaves. A record still pending would make a following SendInvoice
        // ask about the old id instead of creating an invoice.
        client->ConfirmStored(client->PendingRequestId());
    }
}

// With no connection the request never reached the processor, so it can't have been signed and
// there is no doubt to keep.
TEST_F(SendInvoice, ARefusedConnectionIsNotInDoubt) {
    lpfr.Stop();
    const auto outcome = client->SendInvoice(Sale("id-r"));
    EXPECT_FALSE(outcome.result);
    EXPECT_FALSE(PendingFile());
    EXPECT_TRUE(Logged("ID zahteva: id-r"));
}

// Follows one lost answer through three calls: the first times out, the second can't learn the
// outcome and sends nothing, and the third, after a restart, brings the lost invoice back. Only
// then does the new invoice go out.
TEST_F(SendInvoice, ASignedAnswerLostToTheTimeOutIsFetchedNotSignedAgain) {
    host.timeout = std::chrono::milliseconds(300);
    client->InitLpfr();
    // The client gives up after 300 ms while the simulator answers after 1500 ms: the request has
    // arrived, but its answer is lost.
    lpfr.SetDefaultDelay(std::chrono::milliseconds(1500));
    const auto lost = client->SendInvoice(Sale("id-lost"));
    lpfr.SetDefaultDelay(std::chrono::milliseconds(0));
    EXPECT_FALSE(lost.result);
    EXPECT_TRUE(PendingFile());
    EXPECT_TRUE(Logged("ID zahteva: id-lost"));
    // Together with the 300 ms already spent this is longer than the 1500 ms delay, so the invoice
    // is signed before anyone asks for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the processor signs meanwhile

    // Processor down for the fetch: nothing is created, the doubt stays.
    lpfr.Script(Endpoint::GetInvoice, ScriptedAnswer{processor_sim::ErrorAnswer(503, "Busy", "", 0)});
    // Cleared so that the line looked for below must come from the blocked call and not from the
    // lost one.
    host.shown.clear();
    auto blocked = client->SendInvoice(Sale("id-next"));
    EXPECT_FALSE(blocked.result);
    EXPECT_TRUE(Logged("Nije poznat ishod prethodnog slanja računa na PFR. ID zahteva: id-lost"));
    // The one creation is that of id-lost; id-next never went out.
    EXPECT_EQ(Creations(), 1u);
    EXPECT_TRUE(PendingFile());

    // After a restart the pending file is read, and the earlier answer comes back.
    Restart();
    client->InitLpfr();
    ASSERT_EQ(client->ChooseProcessor(true, true, false), 2);
    // The call was made for id-next but returns the invoice of id-lost, and id-next is not sent.
    // The caller has to look at earlierRequest and requestId, store and confirm that invoice, then
    // send its own again.
    const auto earlier = client->SendInvoice(Sale("id-next"));
    ASSERT_TRUE(earlier.result);
    EXPECT_TRUE(earlier.earlierRequest);
    EXPECT_EQ(earlier.requestId, "id-lost");
    EXPECT_EQ(Creations(), 1u);
    client->ConfirmStored("id-lost");
    EXPECT_FALSE(PendingFile());
    // Now the next one goes.
    EXPECT_TRUE(client->SendInvoice(Sale("id-next")).result);
    EXPECT_EQ(Creations(), 2u);
}

// The processor's 404 for an id it never signed carries its error answer,
// whatever its "modelState" holds: the doubt ends and the creation goes on.
TEST_F(SendInvoice, AnUnknownPendingIdLetsTheCreationGoOn) {
    for (const auto form : {processor_sim::UnknownIdForm::NamesRequestId, processor_sim::UnknownIdForm::EmptyModelState,
                            processor_sim::UnknownIdForm::CodeOnly}) {
        SCOPED_TRACE(static_cast<int>(form));
        lpfr.Logic().SetUnknownIdForm(form);
        // The record is written straight to disk, as if an earlier run had left it, and before
        // Restart, so that the new client finds it.
        PendingRequest(dir.folder()).Put("never-sent");
        Restart();
        client->InitLpfr();
        ASSERT_EQ(client->ChooseProcessor(true, true, false), 2);
        EXPECT_EQ(client->PendingRequestId(), "never-sent");
        lpfr.ClearRequests();
        // One call does both steps: it asks about never-sent, gets the 404, then creates id-2,
        // which takes over as the pending id.
        const auto outcome = client->SendInvoice(Sale("id-2"));
        ASSERT_TRUE(outcome.result);
        EXPECT_FALSE(outcome.earlierRequest);
        EXPECT_EQ(Creations(), 1u);
        EXPECT_EQ(client->PendingRequestId(), "id-2");
        client->ConfirmStored("id-2");
    }
}

// A 404 ends a doubt only as the processor's own word that it holds no
// invoice under the id (AnUnknownPendingIdLetsTheCreationGoOn). Anything
// else in front of it may answer 404 too; that keeps the doubt, and nothing
// new is signed.
TEST_F(SendInvoice, A404NotFromTheProcessorKeepsTheDoubt) {
    const auto notFound = [](std::optional<std::string> type, std::string body) {
        processor_sim::SimAnswer a;
        a.status = 404;
        a.contentType = std::move(type);
        a.body = std::move(body);
        return a;
    };
    // Each answer departs from the processor's error answer, an object with both a message and a
    // modelState array. Even a modelState object that names requestId and a code doesn't count,
    // and neither does the right object wrapped in an array.
    struct Case { const char* what; processor_sim::SimAnswer answer; } cases[] = {
        {"a web server's page", notFound("text/html", "<html><body><h1>404 Not Found</h1></body></html>")},
        {"an empty answer", notFound(std::nullopt, "")},
        {"JSON with a message only", notFound("application/json", R"({"message":"No resource"})")},
        {"JSON with a model state only", notFound("application/json", R"({"modelState":[]})")},
        {"a model state that is no array",
         notFound("application/json", R"({"message":"Not Found","modelState":{"requestId":["2805"]}})")},
        {"a JSON array", notFound("application/json", R"([{"message":"Not Found","modelState":[]}])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 2 records that the request went to the local processor, where the scripted 404 is
        // waiting.
        PendingRequest(dir.folder()).Put("id-doubt", 2);
        Restart();
        client->InitLpfr();
        ASSERT_EQ(client->ChooseProcessor(true, true, false), 2);
        lpfr.ClearRequests();
        host.shown.clear();
        lpfr.Script(Endpoint::GetInvoice, ScriptedAnswer{c.answer});
        const auto outcome = client->SendInvoice(Sale("id-next"));
        // The outcome speaks of the earlier request although it has no result, so a caller can
        // tell that its own invoice was not tried.
        EXPECT_TRUE(outcome.earlierRequest);
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(Creations(), 0u);
        EXPECT_EQ(client->PendingRequestId(), "id-doubt");
        EXPECT_TRUE(PendingFile());
        EXPECT_TRUE(Logged("Nije poznat ishod prethodnog slanja računa na PFR. ID zahteva: id-doubt"));
        EXPECT_TRUE(Logged("Not Found")) << "the cause in the log";
    }
}

// A body that ends early still gives a result, but one flagged by hasAnswerProblem. The invoice
// may be signed, so the record stays until the caller confirms it, as after a good answer.
TEST_F(SendInvoice, ABodyCutShortIsAFlaggedResultKeptInDoubtUntilStored) {
    processor_sim::SimAnswer signedAnswer = processor_sim::JsonAnswer(R"({"invoiceNumber":"X-1","padding":")" +
                                                                      std::string(3000, 'a') + "\"}");
    lpfr.Script(Endpoint::CreateInvoice, ScriptedAnswer{signedAnswer, {}, ScriptedAnswer::Delivery::EndEarly});
    const auto outcome = client->SendInvoice(Sale("id-cut"));
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.result->hasAnswerProblem());
    EXPECT_EQ(client->PendingRequestId(), "id-cut");
    client->ConfirmStored("id-cut");
    EXPECT_FALSE(PendingFile());
}

TEST_F(SendInvoice, NoProcessorSendsNothing) {
    // With no address InitLpfr leaves no local processor to use, and this test never sets up a
    // virtual one. Nothing is sent, so no record is made either.
    host.config.lpfrUrl.clear();
    client->InitLpfr();
    const auto outcome = client->SendInvoice(Sale("id-n"));
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(Logged("Nedostupni su i virtuelni i lokalni procesor fiskalnih računa"));
    EXPECT_FALSE(PendingFile());
}

// A request left in doubt on the local processor, then the cashier makes the
// virtual one the processor in use: the doubt is asked of the local one
// only, and while it cannot answer nothing is signed anywhere.
TEST_F(SendInvoice, TheDoubtIsResolvedOnTheProcessorTheRequestWentTo) {
    // Both passes lose an answer on the local processor, restart with the virtual one in use and
    // send the next invoice. They differ only in whether the restarted client can reach the local
    // one.
    for (const bool localAnswers : {true, false}) {
        SCOPED_TRACE(localAnswers ? "the local processor answers" : "the local processor is down");
        Restart();
        host.timeout = std::chrono::milliseconds(300);
        // The previous pass ended with the virtual processor in use; these settings bring the
        // local one back for the request that gets lost.
        host.config.vpfrPrimary = false;
        host.config.vpfrUsed = false;
        client->InitLpfr();
        ASSERT_EQ(client->ChooseProcessor(true, true, false), 2);
        lpfr.SetDefaultDelay(std::chrono::milliseconds(1500));
        EXPECT_FALSE(client->SendInvoice(Sale("id-local")).result);
        lpfr.SetDefaultDelay(std::chrono::milliseconds(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the local one signs meanwhile
        ASSERT_EQ(client->PendingRequestId(), "id-local");
        const std::string record = testing_support::fileBytes(dir.path() / "RequestPending.dat");
        // The id part takes 80 bytes and a four-byte processor number follows it at offset 80,
        // which makes 84. A change to this layout would affect records already on disk.
        ASSERT_EQ(record.size(), 84u);
        EXPECT_EQ(testing_support::valueAt<int32_t>(record, 80), 2) << "the processor it went to";

        Restart();
        // The 300 ms limit served only to lose the first answer; from here on the calls need time
        // to succeed.
        host.timeout = kHealthyCallTimeout;
        if (!vpfr)
            StartVpfr();
        host.config.vpfrUsed = true;
        host.config.vpfrPrimary = true;
        ASSERT_TRUE(client->InitVpfr(true));
        // In the second pass the local processor isn't set up after the restart. The simulator
        // itself still runs, but the client has no way to ask it.
        if (localAnswers)
            client->InitLpfr();
        ASSERT_EQ(client->ChooseProcessor(true, true, false), 1);
        vpfr->ClearRequests();
        lpfr.ClearRequests();
        host.shown.clear();
        const auto outcome = client->SendInvoice(Sale("id-next"));
        EXPECT_TRUE(outcome.earlierRequest);
        EXPECT_EQ(outcome.requestId, "id-local");
        // Being in use is not enough: a virtual processor asked about id-local would not know it,
        // and that could end the doubt wrongly and let a second invoice be signed.
        EXPECT_TRUE(vpfr->Requests().empty()) << "the virtual processor is neither asked nor given an invoice";
        if (localAnswers) {
            ASSERT_TRUE(outcome.result);
            EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 1u);
            client->ConfirmStored("id-local");
        } else {
            EXPECT_FALSE(outcome.result);
            EXPECT_EQ(client->PendingRequestId(), "id-local");
            EXPECT_TRUE(Logged("Nije poznat ishod prethodnog slanja računa na PFR. ID zahteva: id-local"));
            // Used here only to remove the record, so that it doesn't outlive this pass.
            client->ConfirmStored("id-local");
        }
    }
}

// A record of the 80 bytes written before the processor was kept still
// reads: its doubt goes to the processor in use.
TEST_F(SendInvoice, ARecordWithoutItsProcessorIsAskedOfTheProcessorInUse) {
    std::string old(80, '\0');
    // Writes the id as UTF-16LE: its seven ASCII letters go to the even offsets 0 to 12, the odd
    // bytes stay zero, and the zeros after them end the text.
    for (size_t i = 0; i < 7; ++i)
        old[2 * i] = "id-old1"[i];
    testing_support::writeFileBytes(dir.path() / "RequestPending.dat", old);
    Restart();
    EXPECT_EQ(client->PendingRequestId(), "id-old1");
    client->InitLpfr();
    ASSERT_EQ(client->ChooseProcessor(true, true, false), 2);
    lpfr.ClearRequests();
    const auto outcome = client->SendInvoice(Sale("id-2"));
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 1u) << "asked of the local processor in use";
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.earlierRequest) << "never signed there: the new invoice goes";
}

// The processor asks for the PIN again (its element was unlocked anew): the
// PIN goes out, then the same invoice under the same id, once.
TEST_F(SendInvoice, APinRequestIsAnsweredAndTheSameInvoiceSentOnceMore) {
    // Scripted once for each creation that is to be refused with 1500. When the scripts run out,
    // the simulator handles the next creation itself.
    const ScriptedAnswer pinRequired{processor_sim::ErrorAnswer(400, "Bad Request", "", 1500)};
    enum class Pin { Accepted, Refused };
    // With an accepted PIN the order is creation, PIN, creation, and the second creation signs. A
    // refused PIN stops after the first creation. If the second creation gets 1500 again, the
    // client gives up: no second PIN request and no third creation, so it can't loop.
    struct Case { const char* what; int pinRequests; Pin pin; bool signs; const char* shown; } cases[] = {
        {"accepted PIN", 1, Pin::Accepted, true, nullptr},
        {"refused PIN", 1, Pin::Refused, false, "LPFR: greška: 2100 Netačan PIN kod."},
        {"asked again after the PIN", 2, Pin::Accepted, false, "1500 Potreban je unos PIN koda."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.shown.clear();
        host.mark.clear();
        lpfr.ClearRequests();
        // The simulator's own counter tells signed invoices from mere attempts. It runs on from
        // case to case, so only the difference counts.
        const int signedBefore = lpfr.Logic().TotalCounter();
        for (int i = 0; i < c.pinRequests; ++i)
            lpfr.Script(Endpoint::CreateInvoice, pinRequired);
        if (c.pin == Pin::Refused)
            lpfr.Script(Endpoint::Pin, ScriptedAnswer{processor_sim::JsonAnswer("\"2100\"")});
        const std::string id = std::string("id-pin-") + c.what[0];
        const auto outcome = client->SendInvoice(Sale(id));

        EXPECT_EQ(bool(outcome.result), c.signs);
        EXPECT_EQ(outcome.requestId, id);
        EXPECT_EQ(lpfr.Logic().TotalCounter() - signedBefore, c.signs ? 1 : 0);
        EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 1u);
        const size_t creations = c.pin == Pin::Refused ? 1u : 2u;
        ASSERT_EQ(Creations(), creations);
        // Looks at the header that was really sent: the repeated creation has to carry the same
        // id, or the processor would take it for another invoice.
        for (const auto& r : lpfr.Requests())
            if (processor_sim::EndpointOf(r.method, r.target) == Endpoint::CreateInvoice) {
                EXPECT_EQ(r.header("RequestId").value_or(""), id);
            }
        // Keeps only the lines that are not silent, which are the ones the cashier sees. On
        // success this list must be empty, so the PIN exchange goes unnoticed.
        std::vector<std::string> shown;
        for (const auto& s : host.shown)
            if (!s.silent)
                shown.push_back(sys::toUtf8(s.line));
        if (c.shown) {
            bool found = false;
            for (const auto& line : shown)
                found |= line.find(c.shown) != std::string::npos;
            EXPECT_TRUE(found) << "the cashier sees why";
            EXPECT_TRUE(Logged("Račun nije potpisan. ID zahteva: " + id));
        } else {
            EXPECT_TRUE(shown.empty());
        }
        client->ConfirmStored(outcome.requestId);
        host.mark.clear();
        // After a refused or repeated PIN request the next case needs a processor that accepts the
        // stored PIN again.
        ASSERT_TRUE(client->CheckPin(true));
    }
}

// An answer past the limit fails as one that cannot be read, and the invoice
// stays in doubt under its id: the processor may have signed it.
TEST_F(SendInvoice, AnAnswerPastTheLimitIsUnreadableAndStaysInDoubt) {
    // Set before InitLpfr, so that the local client is set up anew with the limit in place.
    host.answerLimit = 64 * 1024;
    client->InitLpfr();
    ASSERT_EQ(client->ChooseProcessor(true, true, false), 2);
    // The journal alone is 1 MiB, sixteen times the 64 KiB limit.
    const std::string huge = R"({"invoiceNumber":"X-1","journal":")" + std::string(1 << 20, 'a') + "\"}";
    // The second case is cut short too, but beyond the limit. It must fail like the whole one and
    // not give the flagged result of ABodyCutShortIsAFlaggedResultKeptInDoubtUntilStored.
    struct Case { const char* what; ScriptedAnswer::Delivery delivery; } cases[] = {
        {"whole", ScriptedAnswer::Delivery::Whole},
        {"cut short past the limit", ScriptedAnswer::Delivery::EndEarly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.shown.clear();
        lpfr.Script(Endpoint::CreateInvoice, ScriptedAnswer{processor_sim::JsonAnswer(huge), {}, c.delivery});
        const std::string id = std::string("id-big-") + c.what[0];
        const auto outcome = client->SendInvoice(Sale(id));
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(outcome.requestId, id);
        EXPECT_EQ(client->PendingRequestId(), id);
        EXPECT_TRUE(PendingFile());
        EXPECT_TRUE(Logged("Odgovor LPFR-a nije moguće pročitati."));
        EXPECT_TRUE(Logged("Nije poznat ishod slanja računa na PFR. ID zahteva: " + id));
        // Ends this doubt, or the next invoice would first ask for the outcome of this id.
        client->ConfirmStored(id);
    }
    // An answer within the limit still reads.
    EXPECT_TRUE(client->SendInvoice(Sale("id-small")).result);
}
