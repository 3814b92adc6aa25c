/*
 * Shows the progress of a long operation in a window of two sizes. The constructor places the
 * widgets for the large layout, derives the small one from it and starts small; ShowLarge switches
 * over and reveals the list and buttons. The ProgressWindow base drives the window through the
 * overridden Show, Add and Refresh methods, which paint at once instead of waiting for the event
 * loop. The close button, Escape and a window close all lead to the base's Close.
 */
#include "foundation/ui/ProgressDlg.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "foundation/ui/CLogListBox.h"
#include "platform/qt/ControlId.h"

CModelessDlg::CModelessDlg(ProgressWindow** slot, bool show)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ProgressWindow(slot, show) {
    // The template's dialog units on this font.
    QFontMetrics fm(font());
    const double ux =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0 / 4.0;
    const double uy = fm.height() / 8.0;
    // Converts a rectangle in dialog units to pixels, rounding each value to the nearest.
    auto du = [&](int x, int y, int w, int h) {
        return QRect(int(x * ux + 0.5), int(y * uy + 0.5), int(w * ux + 0.5), int(h * uy + 0.5));
    };
    frame_ = new QGroupBox(this);
    frame_->setGeometry(du(7, 7, 301, 236));
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setGeometry(du(14, 17, 287, 27));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setGeometry(du(14, 49, 287, 12));
    list_ = new CLogListBox(this);
    list_->setGeometry(du(14, 68, 287, 155));
    save_ = new QPushButton(QStringLiteral("Sačuvaj"), this);
    save_->setGeometry(du(14, 226, 60, 14));
    close_ = new QPushButton(QStringLiteral("Zatvori"), this);
    close_->setGeometry(du(241, 226, 60, 14));
    close_->setDefault(true);
    plat::setControlId(status_, kStatusId);
    plat::setControlId(bar_, kBarId);
    plat::setControlId(frame_, kFrameId);
    plat::setControlId(list_, kListId);
    plat::setControlId(save_, kSaveId);
    plat::setControlId(close_, kCloseId);
    connect(close_, &QPushButton::clicked, this, [this] { Close(); });
    connect(save_, &QPushButton::clicked, this, &CModelessDlg::OnSave);

    // Small: the window and the frame lose the height from the list's top to
    // the buttons' bottom, which hides them.
    fullSize_ = du(0, 0, 315, 250).size();
    fullFrame_ = frame_->geometry();
    // With 2 pixels to a vertical unit the list starts at 136 and the buttons end at 479, so cut
    // is 343. The window shrinks from 500 to 157 and the frame from 472 to 129.
    const int cut = close_->geometry().bottom() - list_->geometry().top();
    smallSize_ = QSize(fullSize_.width(), fullSize_.height() - cut);
    smallFrame_ = fullFrame_.adjusted(0, 0, 0, -cut);
    list_->hide();
    save_->hide();
    close_->hide();
    frame_->setGeometry(smallFrame_);
    setFixedSize(smallSize_);
    list_->setMenuId(kMenuId);
    // Comes last, when the widgets and both sizes exist, since calls from the base into the
    // overrides below need them.
    Init();
}

void CModelessDlg::ShowTitle(const std::u16string& title) { setWindowTitle(QString::fromStdU16String(title)); }

void CModelessDlg::ShowStatus(const std::u16string& text) { status_->setText(QString::fromStdU16String(text)); }

// QProgressBar ignores a value outside its range, so without the cap a 101 would leave the bar
// where it was.
void CModelessDlg::ShowBar(int percent) { bar_->setValue(std::min(percent, 100)); }

// repaint draws immediately, whereas update would only queue an event that nobody processes during
// the operation.
void CModelessDlg::Refresh() {
    if (isVisible()) repaint();
}

bool CModelessDlg::IsShown() const { return isVisible(); }

void CModelessDlg::ShowNow() {
    show();
    repaint();
    setFocus(Qt::OtherFocusReason);
}

// Undoes the shrinking done in the constructor; there is no way back to the small size.
void CModelessDlg::ShowLarge() {
    setFixedSize(fullSize_);
    frame_->setGeometry(fullFrame_);
    list_->show();
    save_->show();
    close_->show();
    close_->setFocus();
    repaint();
}

int CModelessDlg::AddLine(const std::u16string& line) { return list_->AddLine(QString::fromStdU16String(line)); }

bool CModelessDlg::ListEmpty() const { return list_->count() == 0; }

// Deletion waits for the event loop, so this may be called while one of the window's own handlers
// is still running.
void CModelessDlg::Dispose() {
    hide();
    deleteLater();
}

void CModelessDlg::OnSave() { list_->SaveAsText(); }

// Replaces QDialog's version, which would merely hide the window behind the base's back.
void CModelessDlg::reject() { Close(); }

void CModelessDlg::closeEvent(QCloseEvent* event) {
    // Ignored so that Qt does not hide the window itself; what happens to it is left to Close.
    event->ignore();
    Close();
}
