/*
 * Shows requests from the system layer with Qt widgets and hands back the answers. Text arrives as
 * UTF-16 and is converted by q(); for a message box the sys:: helpers derive the buttons, the
 * default and the escape answer from the type bits. These methods store nothing between calls, and
 * both dialogs block until the user is done.
 */
#include "platform/qt/QtPresenter.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/sys/msgbox.h"

namespace plat {
namespace {

QString q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The mask keeps only the icon bits, so the button bits do not matter: 0x24 becomes 0x20. A
// nonzero value without a case of its own shows as a warning.
QMessageBox::Icon iconOf(unsigned type) {
    switch (type & 0xF0) {
    case 0: return QMessageBox::NoIcon;
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::Warning;
    }
}

}  // namespace

// A caption that is present but empty still wins; the kind decides only when there is none.
std::u16string defaultCaption(const sys::MessageBoxRequest& request) {
    if (request.caption) return *request.caption;
    switch (request.kind) {
    // The standard box bears the program's title too, not the program file's name.
    case sys::BoxKind::Program:
    case sys::BoxKind::Standard: return u"Vesbo";
    case sys::BoxKind::Plain: return u"Greška";
    }
    return {};
}

int QtPresenter::messageBox(const sys::MessageBoxRequest& request) {
    // An active modal widget is preferred as parent, so the box stands over an open dialog. The
    // text is cut at 65535 UTF-16 units.
    QMessageBox box(iconOf(request.type), q(defaultCaption(request)), q(request.text.substr(0, 65535)),
                    QMessageBox::NoButton, QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                             : QApplication::activeWindow());
    auto buttons = sys::boxButtons(request.type & ~MB_HELP);
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // ActionRole leaves Qt no Reject or No role from which to pick an escape button itself.
        auto* b = box.addButton(q(buttons[i].caption), QMessageBox::ActionRole);
        ids.emplace_back(b, buttons[i].id);
        if (static_cast<int>(i) == sys::defaultButtonIndex(request.type)) box.setDefaultButton(b);
        // Escape and Close: Cancel, or OK in the OK box; nothing in the others.
        if (sys::escapeCloses(request.type) && buttons[i].id == sys::escapeAnswer(request.type))
            box.setEscapeButton(b);
    }
    box.exec();
    // With custom buttons the value of exec() does not identify the choice, so the clicked pointer
    // is looked up.
    for (auto& [button, id] : ids)
        if (box.clickedButton() == button) return id;
    return sys::escapeAnswer(request.type);
}

std::optional<std::u16string> QtPresenter::saveFileName(const sys::SaveFileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(q(request.defaultExtension));
    if (!request.filter.empty()) dialog.setNameFilter(q(request.filter));
    dialog.selectFile(q(request.proposedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdU16String();
}

void QtPresenter::help(unsigned) {}  // the program has no help

void QtPresenter::beep(int, int) { QApplication::beep(); }

void QtPresenter::messageBeep(unsigned) { QApplication::beep(); }

void QtPresenter::setClipboardText(const std::u16string& text) { QGuiApplication::clipboard()->setText(q(text)); }

}  // namespace plat
