/*
 * Closes the dialog by saving the record or restoring its snapshot, which is needed because pages
 * write straight into the record. A refused OK keeps the snapshot for the next attempt.
 */
#include "register_app/settings/SettingsDialogRules.h"

#include "platform/sys/msgbox.h"
#include "register_app/settings/CTrobConf.h"

bool SettingsOk(CTrobConf& conf, const ApplyAllPages& applyAll) {
    if (!applyAll(true)) {
        conf.RestoreSnapshot();
        return false;
    }
    // Applying a page clears this flag, so it is computed again before saving.
    conf.rec.complete = conf.IsComplete();
    conf.Save();
    conf.DropSnapshot();
    return true;
}

void SettingsCancel(CTrobConf& conf, const ApplyAllPages& applyAll) {
    applyAll(false);
    conf.rec.complete = conf.IsComplete();
    if (conf.IsChanged() && MsgBox(u"Sačuvati unete izmene?", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        conf.Save();
    } else {
        conf.RestoreSnapshot();
        conf.rec.complete = conf.IsComplete();
    }
    conf.DropSnapshot();
}
