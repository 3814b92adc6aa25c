/*
 * Connects the core's hooks for boxes, questions, progress and folder choice to their Qt versions.
 * A standard box request arrives at UiPresenter and is shown by MsgBoxEx.
 */
#include "foundation/ui/UserInterface.h"

#include <QApplication>
#include <QFileDialog>

#include "foundation/ui/MsgBox.h"
#include "foundation/ui/ProgressDlg.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/prompts.h"

int UiPresenter::messageBox(const sys::MessageBoxRequest& request) {
    // Ends the round trip for system-modal errors, which MsgBoxEx sends back here as Plain.
    if (request.kind == sys::BoxKind::Plain) return QtPresenter::messageBox(request);
    std::u16string caption = plat::defaultCaption(request);
    return MsgBoxEx(nullptr, request.text, caption.c_str(), request.type, nullptr);
}

void InstallUserInterface() {
    // Static because setPresenter is handed its address, which must outlive this call.
    static UiPresenter presenter;
    plat::registerWindowMessages();
    sys::setPresenter(&presenter);
    sys::setYesNoAsker([](const std::u16string& text) { return StandardMessageBox(text, MB_YESNO) == IDYES; });
    SetProgressWindowFactory([](ProgressWindow** slot, bool show) { return new CModelessDlg(slot, show); });
    sys::setFolderPicker([](const std::u16string& title, const std::u16string& start) -> std::optional<std::u16string> {
        const QString chosen = QFileDialog::getExistingDirectory(
            QApplication::activeWindow(), QString::fromStdU16String(title), QString::fromStdU16String(start));
        // An empty string means the user cancelled.
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.toStdU16String();
    });
}
