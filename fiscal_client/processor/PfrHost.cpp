#include "fiscal_client/processor/PfrHost.h"

#include <utility>

namespace {

class NoHost : public PfrHost {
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

PfrHost* installed = nullptr;

}  // namespace

PfrHost& GetPfrHost() {
    static NoHost none;
    return installed ? *installed : none;
}

PfrHost* SetPfrHost(PfrHost* host) { return std::exchange(installed, host); }
