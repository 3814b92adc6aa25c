#pragma once
// What a correct fiscal processor answers on the six endpoints, without the
// HTTP around it. The local role checks the PIN and its security element; the
// virtual role checks the "PAC" header. Thread-safe: the listener calls it
// from its workers.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/processor_sim/QrImage.h"
#include "tools/processor_sim/SimAnswer.h"

namespace processor_sim {

enum class Role { Local, Virtual };
enum class Endpoint { Attention, Status, Environment, Pin, CreateInvoice, GetInvoice, Unknown };

Endpoint EndpointOf(const std::string& method, const std::string& path);
const char* EndpointName(Endpoint endpoint);

struct TaxRateSetting {
    std::string label;
    double rate = 0;
    std::string categoryName;
    int categoryType = 0;
};

// Ђ 20, Е 10, А 0.
std::vector<TaxRateSetting> DefaultTaxRates();

using HeaderLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The forms of the 404 error answer to a fetch of an id the processor holds
// no invoice under; all carry "message" and a "modelState" array.
enum class UnknownIdForm {
    NamesRequestId,   // [{"property": "requestId", "errors": ["2805"]}]
    EmptyModelState,  // [], the id only in "message"
    CodeOnly,         // [{"errors": ["2805"]}], no property named
};

class ProcessorLogic {
public:
    explicit ProcessorLogic(Role role);

    SimAnswer Handle(const std::string& method, const std::string& path, const std::string& body,
                     const HeaderLookup& header);

    void SetPin(const std::string& pin);
    void SetWrongPinLimit(int limit);
    void SetSecurityElementInserted(bool inserted);  // out: the PIN answer is "1300"
    void SetLocked(bool locked);                     // locked: the PIN answer is "2110"
    void SetTaxRates(const std::vector<TaxRateSetting>& rates);
    void SetPac(const std::string& pac);
    void SetQrFormat(QrFormat format);
    // Every invoice gets the same prepared signed answer, without checks.
    void SetCanned(bool canned);
    void SetUnknownIdForm(UnknownIdForm form);
    // Counts on from the file's counters and stores them after every
    // signature; an invoice whose counters cannot be stored is refused.
    void SetCounterFile(const std::filesystem::path& file);

    bool PinVerified() const;
    bool SecurityElementInserted() const;
    bool Locked() const;  // by hand or after too many wrong PINs
    int TotalCounter() const;
    Role role() const { return role_; }

private:
    SimAnswer Pin(const std::string& body);
    SimAnswer CreateInvoice(const std::string& body, const std::optional<std::string>& requestId);
    SimAnswer GetInvoice(const std::string& path);
    SimAnswer UnknownIdAnswer(const std::string& id) const;
    std::optional<SimAnswer> SecurityGate() const;
    std::string Sign(const std::string& body, const std::string& requestId);
    std::string StatusJson() const;
    std::set<std::string> Labels() const;

    const Role role_;
    mutable std::mutex mutex_;
    std::string pin_ = "1234";
    int wrongPinLimit_ = 3;
    int wrongPins_ = 0;
    bool inserted_ = true;
    bool locked_ = false;
    bool pinVerified_ = false;
    std::string pac_;
    std::vector<TaxRateSetting> rates_ = DefaultTaxRates();
    QrFormat qrFormat_ = QrFormat::Gif;
    std::optional<std::string> canned_;
    UnknownIdForm unknownIdForm_ = UnknownIdForm::NamesRequestId;
    int total_ = 0;
    std::map<std::string, int> kindCounters_;
    std::filesystem::path counterFile_;
    std::map<std::string, std::string> signedById_;
};

}  // namespace processor_sim
