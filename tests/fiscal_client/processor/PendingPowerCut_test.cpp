// The doubt over an invoice survives a power cut: once its id is on the
// disk, whatever the power takes afterwards (the answer, the log lines of a
// lost answer), the next run asks for that invoice before it signs anything
// new.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fiscal_client/processor/LoggingHost.h"
#include "tests/support/PowerCut.h"

using processor_sim::Endpoint;

namespace {

class PendingPowerCut : public PfrTest {
protected:
    size_t Creations() const { return Count(lpfr.Requests(), Endpoint::CreateInvoice); }

    // A client as a new run of the register makes it.
    void NewRun() {
        Restart();
        client->InitLpfr();
        ASSERT_EQ(client->ChooseProcessor(true, true, false), kLpfr);
    }
};

TEST_F(PendingPowerCut, ASignedInvoiceIsFetchedAfterACutAtAnyCall) {
    using std::chrono::milliseconds;
    struct Case { const char* what; milliseconds answerDelay, timeout; } cases[] = {
        {"the answer came", milliseconds(0), kHealthyCallTimeout},
        {"the answer was lost to the time-out", milliseconds(3000), milliseconds(1000)},
    };
    LoggingHost logging(host);
    logging.boxes = false;  // only the log lines: a lost answer writes them after its request went out
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string id;
        int round = 0;
        testing_support::PowerCutAtEveryCall(
            [&] {
                PendingRequest(dir.folder()).Clear();
                logging.log.emplace(CMsgLogFile::LogDaysSource{}, dir.folder());
                logging.timeout = c.timeout;
                NewRun();
                lpfr.ClearRequests();
                id = "cut-" + std::to_string(c.answerDelay.count()) + "-" + std::to_string(++round);
            },
            // The processor signs; the power goes before the receipt is
            // stored, at the n-th file call.
            [&] {
                lpfr.SetDefaultDelay(c.answerDelay);
                client->SendInvoice(Sale(id));
                lpfr.SetDefaultDelay(milliseconds(0));
                logging.log.reset();
            },
            [&](int n, bool done) {
                SCOPED_TRACE("power gone at call " + std::to_string(n));
                logging.log.reset();
                const size_t signedBefore = Creations();
                ASSERT_LE(signedBefore, 1u);
                logging.timeout = kHealthyCallTimeout;
                if (done) {
                    EXPECT_EQ(signedBefore, 1u) << "a run with the power on sends the invoice";
                }
                NewRun();
                if (signedBefore == 1) {
                    EXPECT_EQ(client->PendingRequestId(), id) << "a signed id is still in doubt";
                }
                const auto next = client->SendInvoice(Sale(id + "-next"));
                ASSERT_TRUE(next.result);
                if (signedBefore == 1) {
                    EXPECT_TRUE(next.earlierRequest) << "the signed one comes back first";
                    EXPECT_EQ(next.requestId, id);
                    EXPECT_EQ(Creations(), 1u) << "and is never signed twice";
                } else {
                    // The power went before the id was durable, and then
                    // nothing was sent: the next invoice is signed at once.
                    EXPECT_FALSE(next.earlierRequest);
                    EXPECT_EQ(Creations(), 1u);
                }
                client->ConfirmStored(next.requestId);
            });
    }
}

}  // namespace
