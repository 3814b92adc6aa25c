#pragma once
// What the settings dialog's OK and Cancel do with the record, apart from
// the dialog: applyAll applies every page (with or without validation) and
// answers false when one refused.
#include <functional>

class CTrobConf;

using ApplyAllPages = std::function<bool(bool validate)>;

// True when the dialog ends: the record complete as IsComplete says, and
// saved. A refusing page puts the record back to the snapshot.
bool SettingsOk(CTrobConf& conf, const ApplyAllPages& applyAll);
// The pages taken without checks; a changed record is saved when the user
// answers Yes to "Sačuvati unete izmene?", else the snapshot comes back.
void SettingsCancel(CTrobConf& conf, const ApplyAllPages& applyAll);
