#pragma once
// The processor page's logic (dialog 191): which processors are used, their
// addresses, the access code, the client certificate and the PIN, and the
// rule by which a validated apply re-initialises the processor client.
#include <string>

#include "register_app/settings/ConfRecord.h"
#include "register_app/settings/ScrambleText.h"

class CTrobConf;
class ProcessorSteps;

namespace settings {

enum ProcessorPageControl {
    kCertFileButton = 1190,
    kVpfrUrlEdit = 1191,
    kPacEdit = 1192,
    kIssuerEdit = 1193,
    kSerialEdit = 1194,
    kCertFileEdit = 1195,
    kCertPasswordEdit = 1196,
    kLpfrUrlEdit = 1197,
    kPinEdit = 1198,
    kCertStoreRadio = 1520,
    kCertFileRadio = 1521,
    kBothUsedRadio = 1527,
    kLpfrOnlyRadio = 1528,
    kVpfrPrimaryRadio = 1533,
    kLpfrPrimaryRadio = 1534,
};

// What each edit holds at most: the record's field less its terminator.
constexpr int kMaxPac = 9;
constexpr int kMaxPin = 9;
constexpr int kMaxCertPassword = 19;
constexpr int kMaxCertText = 127;
constexpr int kMaxAddress = 239;

constexpr char16_t kForbiddenCharacter[] = u"Polje sadrži nedozvoljen znak.";

struct ProcessorPageValues {
    int useChoice = 1;      // 0 both processors, 1 the LPFR only
    int primaryChoice = 0;  // 0 the VPFR first, 1 the LPFR first
    std::u16string vpfrUrl;
    SecretText pac;
    int certSource = 0;     // 0 the certificate folder, 1 a PKCS#12 file
    std::u16string certIssuer;
    std::u16string certSerial;
    std::u16string certFile;
    SecretText certPassword;
    std::u16string lpfrUrl;
    SecretText pin;
};

ProcessorPageValues LoadProcessorPage(const ConfRecord& rec);

struct ProcessorEnables {
    bool vpfr = false;
    bool certStore = false;
    bool certFile = false;
};
ProcessorEnables ProcessorEnableGroups(const ProcessorPageValues& values);
// The LPFR alone is also the primary one.
void NormaliseProcessorChoices(ProcessorPageValues& values);

// ScrambleText takes every unit up to U+D6FF.
bool IsStorableSecret(std::u16string_view secret);

// Whether the VPFR's connection data differ from the record's.
bool VpfrConnectionChanged(const ProcessorPageValues& values, const ConfRecord& rec);

// Writes the page into the record, complete cleared. A secret that cannot
// be stored leaves its field as it was.
void StoreProcessorPage(const ProcessorPageValues& values, ConfRecord& rec);

// The page's apply: stores the values, and when validating and the checks
// passed, re-initialises the processor client and answers -1 or 0.
int ApplyProcessorPage(const ProcessorPageValues& values, CTrobConf& conf, bool validate, bool checksPassed,
                       ProcessorSteps& client);

}  // namespace settings
