#pragma once
// What the processor client needs of the application: the processor values
// of the configuration record, its three secrets in clear, the processor
// indicator, the PIN prompt and the message list. The application installs
// itself here; tests install their own. With none installed nothing is
// configured, nothing is shown and no PIN can be asked for.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "fiscal_client/processor/MsgItem.h"
#include "fiscal_client/rest/ApiConfiguration.h"
#include "platform/sys/scoped_hook.h"

struct PfrConfig {
    bool vpfrUsed = false;
    bool vpfrPrimary = false;
    std::u16string vpfrUrl;
    int certSource = 0;            // 0 certificate file, else the certificate store
    std::u16string certIssuer;
    std::string certSerial;        // hexadecimal
    std::u16string certFile;
    std::u16string lpfrUrl;
};

enum class PfrSecret { Pac, CertPassword, LpfrPin };

class PfrHost {
public:
    virtual ~PfrHost() = default;

    virtual PfrConfig Config() const = 0;
    // The stored secret unscrambled; the caller wipes its copy.
    virtual std::u16string Secret(PfrSecret which) const = 0;
    // The PIN field as stored (scrambled): what the mark of a rejected PIN
    // is a digest of, so the mark never holds the PIN.
    virtual std::u16string StoredPinField() const = 0;
    // Stores a PIN the processor accepted, scrambled, and saves the record.
    virtual bool StorePin(std::u16string_view pin) = 0;
    // The mark of a rejected stored PIN, kept across runs; "" for none.
    virtual std::string RejectedPinMark() const = 0;
    virtual void SetRejectedPinMark(const std::string& mark) = 0;

    virtual void SetProcessorIndicator(int processor) = 0;
    // The cashier's PIN, asked with the reason line; nullopt when cancelled.
    virtual std::optional<std::u16string> AskPin(std::u16string_view reason) = 0;
    virtual void ShowMessages(MsgList list) = 0;

    // The certificate store's folder and an extra CA file for the virtual
    // processor's server ("" for none), UTF-8.
    virtual std::string CertStoreFolder() const = 0;
    virtual std::string ExtraTrustAnchor() const = 0;
    // Where "RequestPending.dat" lives; "" is the data folder.
    virtual std::u16string DataFolder() const = 0;
    // How long one processor call may take.
    virtual std::chrono::milliseconds RequestTimeout() const { return std::chrono::seconds(30); }
    // The most bytes a processor's answer may hold.
    virtual size_t AnswerLimit() const { return io::swagger::client::api::ApiConfiguration::kDefaultAnswerLimit; }
};

// Answers "nothing": configures nothing, shows nothing, asks for no PIN.
// What GetPfrHost gives with none installed, and a base for stand-ins that
// answer only a few calls.
class NullPfrHost : public PfrHost {
public:
    PfrConfig Config() const override { return {}; }
    std::u16string Secret(PfrSecret) const override { return {}; }
    std::u16string StoredPinField() const override { return {}; }
    bool StorePin(std::u16string_view) override { return false; }
    std::string RejectedPinMark() const override { return {}; }
    void SetRejectedPinMark(const std::string&) override {}
    void SetProcessorIndicator(int) override {}
    std::optional<std::u16string> AskPin(std::u16string_view) override { return std::nullopt; }
    void ShowMessages(MsgList) override {}
    std::string CertStoreFolder() const override { return {}; }
    std::string ExtraTrustAnchor() const override { return {}; }
    std::u16string DataFolder() const override { return {}; }
};

// The installed host, or a NullPfrHost.
PfrHost& GetPfrHost();
// Installs (null uninstalls) and returns the previous one.
PfrHost* SetPfrHost(PfrHost* host);
using ScopedPfrHost = sys::ScopedHook<PfrHost*, &SetPfrHost>;
