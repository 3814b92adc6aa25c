/*
 * Hands the record's processor settings over as plain values: PfrConfigOf copies settings but none
 * of the secrets, and StoredSecretOf unscrambles one secret per call.
 */
#include "register_app/settings/ConfPfrValues.h"

#include <stdexcept>

#include "register_app/settings/ScrambleText.h"

PfrConfig PfrConfigOf(const ConfRecord& rec) {
    PfrConfig c;
    c.vpfrUsed = rec.vpfrUsed != 0;
    c.vpfrPrimary = rec.vpfrPrimary != 0;
    c.vpfrUrl = rec.vpfrUrl.get();
    c.certSource = rec.certSource;
    c.certIssuer = rec.certIssuer.get();
    c.certSerial = std::string(rec.certSerial.raw());
    c.certFile = rec.certFile.get();
    c.lpfrUrl = rec.lpfrUrl.get();
    return c;
}

std::u16string StoredSecretOf(const ConfRecord& rec, PfrSecret which) {
    // A value other than Pac or CertPassword selects lpfrPin.
    const std::u16string stored = which == PfrSecret::Pac            ? rec.pac.get()
                                  : which == PfrSecret::CertPassword ? rec.certPassword.get()
                                                                     : rec.lpfrPin.get();
    try {
        return std::u16string(ScrambleText(stored, kUnscramble).view());
    } catch (const std::invalid_argument&) {
        // Text that cannot be unscrambled gives an empty secret, so the caller sees no exception
        // for it.
        return {};
    }
}
