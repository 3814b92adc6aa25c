#pragma once
// Installs the user interface under the core: the system's message box for
// MsgBox and the standard box, the standard Yes/No box as the record files'
// retry question, the progress window for long operations and the folder
// picker.
#include "platform/qt/QtPresenter.h"

class UiPresenter : public plat::QtPresenter {
public:
    int messageBox(const sys::MessageBoxRequest& request) override;
};

// Call once after the QApplication exists.
void InstallUserInterface();
