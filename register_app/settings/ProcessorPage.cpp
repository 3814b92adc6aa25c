/*
 * Moves the processor settings between the record and the page's values, and checks them against
 * the live clients. LoadProcessorPage turns flags into radio indexes and unscrambles the secrets,
 * StoreProcessorPage does the reverse, and ApplyProcessorPage stores first, then tries the
 * connections and returns 0 to accept or -1 to refuse.
 */
#include "register_app/settings/ProcessorPage.h"

#include "foundation/mlib/Cp1250.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ProcessorSteps.h"

namespace settings {

namespace {

SecretText Unscrambled(const std::u16string& stored) {
    // A field that was not stored by the page (hand-edited, say) is shown
    // empty rather than refused.
    try {
        return ScrambleText(stored, kUnscramble);
    } catch (const std::exception&) {
        return {};
    }
}

template <size_t N>
void StoreSecret(conf::WideText<N>& field, const SecretText& secret) {
    // A secret that is unstorable or too long leaves the field's former content in place; pac,
    // with N of 10, takes up to 9 characters.
    if (IsStorableSecret(secret.view()) && secret.size() <= N - 1)
        StoreScrambled(field, secret.view());
}

}  // namespace

bool IsStorableSecret(std::u16string_view secret) {
    // The limit also shuts out surrogates, so characters beyond U+FFFF are refused; an empty
    // secret passes.
    for (char16_t c : secret)
        if (c > u'\uD6FF')
            return false;
    return true;
}

ProcessorPageValues LoadProcessorPage(const ConfRecord& rec) {
    ProcessorPageValues v;
    v.useChoice = rec.vpfrUsed ? 0 : 1;
    v.primaryChoice = rec.vpfrPrimary ? 0 : 1;
    v.vpfrUrl = rec.vpfrUrl.get();
    v.pac = Unscrambled(rec.pac.get());
    v.certSource = rec.certSource ? 0 : 1;
    v.certIssuer = rec.certIssuer.get();
    v.certSerial = rec.certSerial.get();
    v.certFile = rec.certFile.get();
    v.certPassword = Unscrambled(rec.certPassword.get());
    v.lpfrUrl = rec.lpfrUrl.get();
    v.pin = Unscrambled(rec.lpfrPin.get());
    return v;
}

ProcessorEnables ProcessorEnableGroups(const ProcessorPageValues& v) {
    const bool both = v.useChoice == 0;
    return {both, both && v.certSource == 0, both && v.certSource == 1};
}

void NormaliseProcessorChoices(ProcessorPageValues& v) {
    if (v.useChoice == 1)
        v.primaryChoice = 1;
}

bool VpfrConnectionChanged(const ProcessorPageValues& v, const ConfRecord& rec) {
    // Only the virtual processor's address and the certificate values count; pac, the choices and
    // the local processor's fields are not compared.
    return v.vpfrUrl != rec.vpfrUrl.get() || !(v.certPassword == Unscrambled(rec.certPassword.get()).view()) ||
           v.certIssuer != rec.certIssuer.get() || v.certSerial != rec.certSerial.get() ||
           v.certFile != rec.certFile.get();
}

void StoreProcessorPage(const ProcessorPageValues& v, ConfRecord& rec) {
    rec.complete = 0;
    rec.vpfrUsed = v.useChoice == 0;
    rec.vpfrPrimary = v.useChoice == 0 && v.primaryChoice == 0;
    rec.vpfrUrl.set(v.vpfrUrl);
    StoreSecret(rec.pac, v.pac);
    rec.certIssuer.set(v.certIssuer);
    rec.certSerial.set(v.certSerial);
    rec.certFile.set(v.certFile);
    StoreSecret(rec.certPassword, v.certPassword);
    rec.certSource = v.certSource == 0;
    rec.lpfrUrl.set(v.lpfrUrl);
    StoreSecret(rec.lpfrPin, v.pin);
}

int ApplyProcessorPage(const ProcessorPageValues& v, CTrobConf& conf, bool validate, bool checksPassed,
                       ProcessorSteps& client) {
    // Must be worked out before the store, which clears complete and overwrites the fields
    // compared here.
    const bool unchanged = conf.rec.complete != 0 && !VpfrConnectionChanged(v, conf.rec);
    // Stored even when the result is -1, so a refused page still changes rec.
    StoreProcessorPage(v, conf.rec);
    if (!validate)
        return 0;
    if (!checksPassed)
        return -1;
    const bool vpfrUsed = v.useChoice == 0;
    if (vpfrUsed && !client.InitVpfr(false))
        return -1;
    client.InitLpfr();
    client.ChooseProcessor(true, false, false);
    const bool vpfrOk = client.VpfrAvailable() != 0 || !vpfrUsed;
    const bool lpfrOk = client.LpfrAvailable() != 0 || v.lpfrUrl.empty();
    // With a complete record and an unchanged connection, an unavailable processor does not block
    // the page here; an empty lpfrUrl means no local one is expected.
    if (!(vpfrOk && lpfrOk) && !unchanged)
        return -1;
    if (client.LpfrAvailable() != 0 && !client.CheckPin(false))
        return -1;
    return 0;
}

}  // namespace settings
