#pragma once
// The register's user interface installed for one scope: what
// InstallUserInterface puts in is taken out again at its end.
#include "foundation/ui/ProgressDlg.h"
#include "foundation/ui/UserInterface.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/presenter.h"
#include "platform/sys/prompts.h"

class ScopedUserInterface {
public:
    ScopedUserInterface() { InstallUserInterface(); }

private:
    const sys::ScopedPresenter presenter_;
    const sys::ScopedYesNoAsker asker_;
    const ScopedProgressWindowFactory progress_;
    const sys::ScopedFolderPicker folders_;
};
