/*
 * Passes the processor steps on to the real client, and answers the tax label question from the
 * rate table. Both are held by reference and must outlive this object.
 */
#include "register_app/settings/ProcessorSteps.h"

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"

bool PfrClientSteps::InitVpfr(bool silent) { return client_.InitVpfr(silent); }
void PfrClientSteps::InitLpfr() { client_.InitLpfr(); }
int PfrClientSteps::ChooseProcessor(bool refresh, bool silent, bool quiet) {
    return client_.ChooseProcessor(refresh, silent, quiet);
}
// Without a VPFR client the answer is 0 and the client's own query is never made.
int PfrClientSteps::VpfrAvailable() const { return client_.HasVpfrClient() ? client_.VpfrAvailable() : 0; }
int PfrClientSteps::LpfrAvailable() const { return client_.HasLpfrClient() ? client_.LpfrAvailable() : 0; }
bool PfrClientSteps::CheckPin(bool silent) { return client_.CheckPin(silent); }
bool PfrClientSteps::LoadTaxRates(bool silent) { return client_.LoadTaxRates(silent); }
bool PfrClientSteps::AnyTaxLabel() const {
    // Entry 0 does not count: a table defining only that one answers false.
    for (int i = 1; i < static_cast<int>(kTaxLabels.size()); ++i)
        if (table_.IsDefined(i))
            return true;
    return false;
}
