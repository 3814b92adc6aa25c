// A PIN the cashier typed and the processor accepted, but that the record
// could not keep (a full disk, say).
#include <gtest/gtest.h>

#include "tests/fiscal_client/processor/LoggingHost.h"

using processor_sim::Endpoint;

namespace {

class UnsavedPinHost : public LoggingHost {
public:
    using LoggingHost::LoggingHost;
    bool StorePin(std::u16string_view) override {
        ++pinsStored;
        return false;
    }
};

}  // namespace

// The record still holds the refused PIN, so it stays marked: the next run
// asks the cashier again instead of sending the refused PIN by itself.
TEST_F(PfrTest, ATypedPinThatCannotBeStoredKeepsTheRefusedOneMarked) {
    lpfr.Logic().SetWrongPinLimit(1000);
    lpfr.Logic().SetPin("1234");
    UnsavedPinHost unsaved(host);
    unsaved.pin = u"0000";
    client->InitLpfr();
    EXPECT_FALSE(client->CheckLpfr(true));
    ASSERT_TRUE(client->StoredPinRejected());

    unsaved.typed = {u"1234"};
    EXPECT_TRUE(client->CheckLpfr(false)) << "the typed PIN unlocks this run";
    EXPECT_EQ(unsaved.pinsStored, 1);
    EXPECT_TRUE(client->StoredPinRejected());

    Restart();
    client->InitLpfr();
    lpfr.ClearRequests();
    EXPECT_FALSE(client->CheckLpfr(false));  // asked; nobody types
    EXPECT_EQ(unsaved.asked.size(), 2u);
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 0u) << "the refused PIN went out by itself";
}
