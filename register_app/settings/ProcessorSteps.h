#pragma once
// What the processor page and the configure-and-connect loop ask of the
// processor client, so both can be driven with the real client or a fake.
class CPfrClient;
class CTaxRateTable;

class ProcessorSteps {
public:
    virtual ~ProcessorSteps() = default;

    virtual bool InitVpfr(bool silent) = 0;
    virtual void InitLpfr() = 0;
    virtual int ChooseProcessor(bool refresh, bool silent, bool quiet) = 0;
    // 0 unavailable (a processor without a client included), else available.
    virtual int VpfrAvailable() const = 0;
    virtual int LpfrAvailable() const = 0;
    virtual bool CheckPin(bool silent) = 0;
    virtual bool LoadTaxRates(bool silent) = 0;
    // Whether the last load defined any tax label.
    virtual bool AnyTaxLabel() const = 0;
};

// The application's processor client and its tax-rate table.
class PfrClientSteps : public ProcessorSteps {
public:
    PfrClientSteps(CPfrClient& client, CTaxRateTable& table) : client_(client), table_(table) {}

    bool InitVpfr(bool silent) override;
    void InitLpfr() override;
    int ChooseProcessor(bool refresh, bool silent, bool quiet) override;
    int VpfrAvailable() const override;
    int LpfrAvailable() const override;
    bool CheckPin(bool silent) override;
    bool LoadTaxRates(bool silent) override;
    bool AnyTaxLabel() const override;

private:
    CPfrClient& client_;
    CTaxRateTable& table_;
};
