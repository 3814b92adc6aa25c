// The processor client against the simulated processors.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fiscal_client/processor/PfrFixture.h"

using processor_sim::Endpoint;
using processor_sim::ScriptedAnswer;
using processor_sim::SimAnswer;

namespace {

std::string Text(const std::u16string& text) { return sys::toUtf8(text); }

}  // namespace

TEST_F(PfrTest, ChoosesByPriorityAndNeverAProcessorWithoutAClient) {
    StartVpfr();
    // Addresses where nothing answers, so that a check against them fails and gives availability
    // 0.
    const std::string closedHttps = ClosedUrl("https"), closedHttp = ClosedUrl("http");
    const std::string vUp = vpfr->BaseUrl(), lUp = lpfr.BaseUrl();
    // availability: -1 never checked, 0 its check failed, 1 it answered;
    // a missing client is made by a failed init after the check (stale value).
    struct Case { bool primary; int v, l; bool vClient, lClient; int want; } cases[] = {
        {true,  -1, -1, true,  true,  1},
        {false, -1, -1, true,  true,  2},
        {true,   1,  1, true,  true,  1},
        {false,  1,  1, true,  true,  2},
        {true,   0,  1, true,  true,  2},
        {false,  1,  0, true,  true,  1},
        {true,   0, -1, true,  true,  2},
        {true,   1,  1, false, true,  2},  // stale 1 without a client
        {false,  1,  1, true,  false, 1},
        {true,  -1, -1, false, false, 0},
        {true,   0,  0, true,  true,  0},
        {false,  0,  0, true,  true,  0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << " " << c.v << " " << c.l << " " << c.vClient << c.lClient);
        // A new client per row brings both availabilities back to unchecked, which the rows with
        // -1 depend on.
        Restart();
        host.shown.clear();
        host.config.vpfrPrimary = c.primary;
        host.config.vpfrUrl = sys::fromUtf8(c.v == 0 ? closedHttps : vUp);
        host.config.lpfrUrl = sys::fromUtf8(c.l == 0 ? closedHttp : lUp);
        ASSERT_TRUE(client->InitVpfr(true));
        client->InitLpfr();
        if (c.v != -1) {
            EXPECT_EQ(client->CheckVpfr(true), c.v == 1);
        }
        if (c.l != -1) {
            EXPECT_EQ(client->CheckLpfr(true), c.l == 1);
        }
        // Removing the client only after the check leaves its old result behind. A choice based on
        // availability alone would then pick a processor it cannot call, so the choice must look
        // at both.
        if (!c.vClient) {
            host.config.vpfrUrl = u"http://127.0.0.1:1";
            EXPECT_FALSE(client->InitVpfr(true));
        }
        if (!c.lClient) {
            // An empty address makes InitLpfr leave no client, while the result of the earlier
            // check stays.
            host.config.lpfrUrl.clear();
            client->InitLpfr();
        }
        host.shown.clear();
        // A value that is no processor number, so that an indicator set to 0 can be told from one
        // that was not touched.
        host.indicator = -1;
        // The primary processor wins unless its check failed or its client is missing; then the
        // other is tried by the same rule. An unchecked one still qualifies: with the VPFR primary
        // at 0 and the LPFR at -1, the answer is 2.
        EXPECT_EQ(client->ChooseProcessor(false, true, false), c.want);
        EXPECT_EQ(host.indicator, c.want);
        if (c.want == 0) {
            ASSERT_EQ(host.shown.size(), 1u);
            EXPECT_EQ(Text(host.shown[0].line), "Greška: Nedostupni su i virtuelni i lokalni procesor fiskalnih računa");
            EXPECT_FALSE(host.shown[0].silent);  // though silence was asked
        } else {
            EXPECT_TRUE(host.shown.empty());
        }
        host.indicator = -1;
        // With the last argument true the same choice is made, but the indicator is left alone.
        EXPECT_EQ(client->ChooseProcessor(false, true, true), c.want);
        EXPECT_EQ(host.indicator, -1) << "quiet";
    }
}

TEST_F(PfrTest, AnAcceptedPinIsNotSentAgainUntilForced) {
    lpfr.Logic().SetPin("1234");
    client->InitLpfr();
    EXPECT_EQ(client->ChooseProcessor(true, true, false), 2);
    // The PIN state is the number read from the answer, so the leading zero disappears.
    EXPECT_EQ(client->PinState(), 100);  // the answer "0100"
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 1u);
    EXPECT_TRUE(client->CheckLpfr(true));
    EXPECT_TRUE(client->CheckLpfr(false));
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 1u);
    // The second argument forces the PIN out again although it was accepted before, hence the
    // count of two below.
    EXPECT_TRUE(client->EnsureReady(true, true));
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 2u);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(PfrTest, PinAnswersBecomeTheirLines) {
    struct Case { const char* what; bool vpfrPrimary; std::string answer; int pinState; const char* line; } cases[] = {
        {"wrong PIN", false, "\"2100\"", 2100, "LPFR: greška: 2100 Netačan PIN kod."},
        {"no digits", false, "\"abc\"", 0, "Greška: Neočekivan odgovor na proveru PIN koda."},
    };
    for (const auto& c : cases) {
        Restart();
        host.shown.clear();
        // A mark left by the refused PIN of the row before would keep the silent check from
        // sending the PIN, and the scripted answer would not be used.
        host.mark.clear();
        host.config.vpfrPrimary = c.vpfrPrimary;
        client->InitLpfr();
        lpfr.Script(Endpoint::Pin, ScriptedAnswer{processor_sim::JsonAnswer(c.answer)});
        EXPECT_FALSE(client->CheckLpfr(true)) << c.what;
        // An answer without digits gives state 0 and a message of its own, so it is not mistaken
        // for a processor code.
        EXPECT_EQ(client->PinState(), c.pinState) << c.what;
        ASSERT_EQ(host.shown.size(), 1u) << c.what;
        EXPECT_EQ(Text(host.shown[0].line), c.line) << c.what;
        // A PIN that is not accepted makes the whole check fail, and the LPFR then counts as
        // unavailable.
        EXPECT_EQ(client->LpfrAvailable(), 0) << c.what;
    }
}

TEST_F(PfrTest, AWrongPinFallsBackToTheVpfrWithItsPrefix) {
    StartVpfr();
    host.config.vpfrPrimary = true;
    lpfr.Logic().SetPin("9999");
    ASSERT_TRUE(client->InitVpfr(true));
    client->InitLpfr();
    EXPECT_FALSE(client->CheckLpfr(true));
    ASSERT_EQ(host.shown.size(), 1u);
    // The prefix names the processor in use, not the one that sent the code: the LPFR refused the
    // PIN, but the VPFR is primary here.
    EXPECT_EQ(Text(host.shown[0].line), "VPFR: greška: 2100 Netačan PIN kod.");
    host.config.vpfrPrimary = false;
    // The cashier closes the prompt without typing a PIN.
    host.typed = {std::nullopt};
    // Succeeds without a PIN because the VPFR can take over. The choice below therefore gives 1,
    // although the LPFR is now primary.
    EXPECT_TRUE(client->EnsureReady(true, false));
    EXPECT_EQ(client->ChooseProcessor(false, true, true), 1);
}

// After the stored PIN was refused, each path that would send it asks the
// cashier instead: the typed PIN goes out once, nothing without one.
TEST_F(PfrTest, ARejectedPinIsNeverSentByItself) {
    enum class Path { Check, EnsureReadyForced, Body1500, SettingsApply };
    enum class Typed { Cancel, Right, Wrong };
    // The number of PINs counts what is sent after the restart. A right PIN goes out once from the
    // prompt, and a second time on the paths that make a check of their own afterwards. A
    // cancelled prompt sends nothing, and a wrong PIN goes out once without being stored.
    struct Case { Path path; Typed typed; size_t pinsSent; bool stored; } cases[] = {
        {Path::Check,             Typed::Cancel, 0, false},
        {Path::Check,             Typed::Right,  1, true},
        {Path::Check,             Typed::Wrong,  1, false},
        {Path::EnsureReadyForced, Typed::Cancel, 0, false},
        {Path::EnsureReadyForced, Typed::Right,  2, true},  // the forced check sends the new one
        {Path::Body1500,          Typed::Cancel, 0, false},
        {Path::Body1500,          Typed::Wrong,  1, false},
        {Path::SettingsApply,     Typed::Cancel, 0, false},
        {Path::SettingsApply,     Typed::Right,  2, true},  // the page's own check sends the new one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.path) << " " << static_cast<int>(c.typed));
        // The refusals add up over the rows in the same simulator, so the limit is set far above
        // their number; otherwise the element would block and later rows would get another answer.
        lpfr.Logic().SetWrongPinLimit(1000);
        lpfr.Logic().SetPin("1234");
        host.pin = u"0000";
        // Cleared before the restart so that the silent check below really sends 0000 and is
        // refused. With the mark of an earlier row it would send nothing.
        host.mark.clear();
        Restart();
        client->InitLpfr();
        EXPECT_FALSE(client->CheckLpfr(true));  // refused: the mark is set
        ASSERT_FALSE(host.mark.empty());
        Restart();                              // and survives a restart
        client->InitLpfr();
        // The refusal above was only preparation, so its requests, prompts and messages are wiped
        // before the path under test runs.
        lpfr.ClearRequests();
        host.asked.clear();
        host.shown.clear();
        host.pinsStored = 0;
        host.typed = {c.typed == Typed::Cancel  ? std::optional<std::u16string>()
                      : c.typed == Typed::Right ? std::optional<std::u16string>(u"1234")
                                                : std::optional<std::u16string>(u"5555")};
        switch (c.path) {
        case Path::Check:
            client->CheckLpfr(false);
            break;
        case Path::EnsureReadyForced:
            client->EnsureReady(true, true);
            break;
        case Path::Body1500:
            // The scripted answer waits for the status request, which LoadTaxRates makes. The
            // silent check before it neither sends the PIN nor asks for one.
            lpfr.Script(Endpoint::Status, ScriptedAnswer{processor_sim::ErrorAnswer(400, "Bad Request", "", 1500)});
            client->CheckLpfr(true);  // a silent check leaves the PIN alone
            client->LoadTaxRates(true);
            break;
        case Path::SettingsApply:
            client->InitLpfr();
            // Choosing and then checking the PIN are two chances to prompt. After a cancelled or
            // refused entry the second call must not ask again, which the count of one prompt
            // below verifies.
            client->ChooseProcessor(true, false, false);
            client->CheckPin(false);
            break;
        }
        EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), c.pinsSent);
        // The body is a JSON string, so the refused PIN is compared with its quotation marks.
        for (const auto& r : lpfr.Requests())
            EXPECT_NE(r.body, "\"0000\"") << "the refused PIN went out again";
        EXPECT_EQ(host.asked.size(), 1u) << "one prompt, never a second";
        if (!host.asked.empty()) {
            // The prompt repeats the reason for the refusal although the client was restarted in
            // between, so the reason has to be kept with the mark and not in the client.
            EXPECT_EQ(Text(host.asked[0]), "LPFR: greška: 2100 Netačan PIN kod.");
        }
        // Only a PIN the processor accepted is stored. After a cancelled or wrong entry the stored
        // one still counts as rejected.
        EXPECT_EQ(host.pinsStored, c.stored ? 1 : 0);
        EXPECT_EQ(client->StoredPinRejected(), !c.stored);
    }
}

TEST_F(PfrTest, AChangedPinIsSentAndNoAskerSendsNothing) {
    host.pin = u"0000";
    client->InitLpfr();
    EXPECT_FALSE(client->CheckLpfr(true));
    lpfr.ClearRequests();
    EXPECT_FALSE(client->CheckLpfr(false));  // no asker answers: nothing sent
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 0u);
    EXPECT_EQ(host.asked.size(), 1u);
    // The mark applies to the PIN that was refused, not to PINs in general. A different stored PIN
    // is therefore sent without a prompt, and its acceptance clears the mark.
    host.pin = u"1234";                        // the settings page stored a new one
    EXPECT_TRUE(client->CheckLpfr(false));
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 1u);
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_TRUE(host.mark.empty());
}

// Code 1300 says the element is missing and nothing about the PIN. It must not mark the PIN as
// refused, so the same one goes out again once the element is back, without asking the cashier.
TEST_F(PfrTest, AnAbsentSecurityElementKeepsTheStoredPin) {
    lpfr.Logic().SetSecurityElementInserted(false);
    client->InitLpfr();
    EXPECT_FALSE(client->CheckLpfr(true));
    EXPECT_EQ(client->PinState(), 1300);
    lpfr.Logic().SetSecurityElementInserted(true);
    EXPECT_TRUE(client->CheckLpfr(false));
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 2u);
    EXPECT_TRUE(host.asked.empty());
}

TEST_F(PfrTest, AnEmptyLpfrAddressMakesNoClientAndSendsNoPin) {
    host.config.lpfrUrl.clear();
    client->InitLpfr();
    EXPECT_FALSE(client->HasLpfrClient());
    EXPECT_FALSE(client->CheckLpfr(false));
    EXPECT_FALSE(client->CheckPin(false));
    // Without a client both checks fail before anything is sent, so not even a status request
    // reaches the simulator.
    EXPECT_TRUE(lpfr.Requests().empty());
}

TEST_F(PfrTest, ErrorBodies) {
    client->InitLpfr();
    // This check sends the PIN once, so the count of two further down means exactly one more
    // verification.
    ASSERT_TRUE(client->CheckLpfr(true));
    const auto body1500 = ScriptedAnswer{processor_sim::ErrorAnswer(400, "Bad Request", "", 1500)};
    // The first 1500 verifies the PIN silently and reports nothing.
    lpfr.Script(Endpoint::Status, body1500);
    // The load fails even though the PIN is verified again successfully: the request is not
    // repeated within the same call, and the caller has to try later.
    EXPECT_FALSE(client->LoadTaxRates(false));
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::Pin), 2u);
    // The second is reported.
    lpfr.Script(Endpoint::Status, body1500);
    // The silent verification is spent on the first 1500. Reporting the second keeps a processor
    // that goes on asking for the PIN from failing without a word.
    EXPECT_FALSE(client->LoadTaxRates(false));
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].code, 1500);
    host.shown.clear();
    // Two codes under one property: two items in order, with the field.
    SimAnswer two = processor_sim::ErrorAnswer(400, "Bad Request", "items", 2801);
    // Each code in the errors array becomes its own item, and both carry the property as their
    // field name.
    two.body = R"({"message":"Bad Request","modelState":[{"property":"items","errors":["2801","2802"]}]})";
    lpfr.Script(Endpoint::Status, ScriptedAnswer{two});
    EXPECT_FALSE(client->LoadTaxRates(false));
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0].code, 2801);
    EXPECT_EQ(host.shown[1].code, 2802);
    EXPECT_NE(host.shown[0].line.find(u"items"), std::u16string::npos);
    host.shown.clear();
    // A silent check of a processor that answered the previous one: shown.
    lpfr.Script(Endpoint::Attention, ScriptedAnswer{processor_sim::ErrorAnswer(400, "Bad Request", "", 2110)});
    EXPECT_FALSE(client->CheckLpfr(true));
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_FALSE(host.shown[0].silent);
    host.shown.clear();
    // A body that is no JSON: the status in the register's words, the
    // error's text in the log only, nothing thrown.
    ASSERT_TRUE(client->CheckLpfr(true));
    SimAnswer garbage;
    garbage.status = 400;
    garbage.contentType = "application/json";
    garbage.body = "<html>nope</html>";
    lpfr.Script(Endpoint::Status, ScriptedAnswer{garbage});
    // Silent loading still yields two items: first the sentence meant for the cashier, then the
    // technical text, which names the failed operation.
    EXPECT_NO_THROW(EXPECT_FALSE(client->LoadTaxRates(true)));
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(Text(host.shown[0].line), "Greška: LPFR je vratio grešku (HTTP 400). Pokušajte ponovo; ako se greška "
                                        "ponovi, proverite podešavanja LPFR-a.");
    EXPECT_TRUE(host.shown[0].silent);
    EXPECT_NE(Text(host.shown[1].line).find("statusGetStatus"), std::string::npos) << Text(host.shown[1].line);
    EXPECT_TRUE(host.shown[1].silent);
}

TEST_F(PfrTest, LoadTaxRatesFillsTheTableOnlyFromAUsableAnswer) {
    client->InitLpfr();
    ASSERT_TRUE(client->LoadTaxRates(true));
    // The simulator's own answer fills the table; the size taken next is the baseline for the
    // failing answers.
    EXPECT_EQ(table.definedCount, 3);
    const auto filled = table.rows.size();
    struct Case { const char* what; const char* body; } cases[] = {
        {"no group", R"({"allTaxRates":[]})"},
        {"validFrom x", R"({"currentTaxRates":{"validFrom":"x","groupId":1,"taxCategories":[]}})"},
        {"not JSON", "nope"},
    };
    for (const auto& c : cases) {
        host.shown.clear();
        lpfr.Script(Endpoint::Status, ScriptedAnswer{processor_sim::JsonAnswer(c.body)});
        // The three bodies fail at different stages: one is no JSON, one has no current group, and
        // one has a validFrom that the model accepts as text but that is no usable date.
        EXPECT_FALSE(client->LoadTaxRates(true)) << c.what;
        EXPECT_EQ(table.definedCount, 3) << c.what;
        // A failed load must leave the rows as they were, so the register keeps the last good
        // rates instead of an empty or half-filled table.
        EXPECT_EQ(table.rows.size(), filled) << c.what;
        ASSERT_EQ(host.shown.size(), 1u) << c.what;
        EXPECT_EQ(Text(host.shown[0].line), "Greška: Nije uspelo učitavanje poreskih stopa sa PFR-a.") << c.what;
        EXPECT_TRUE(host.shown[0].silent) << c.what;
    }
}
