/*
 * Keeps the percent, discount and new value fields in step through a doc::DiscountCalc, which
 * holds the values while the fields only show them. When a field loses focus, eventFilter hands it
 * to Left, which parses the text, lets calc_ refuse or take the number, and rewrites the fields
 * through Show. Result therefore reads calc_ and not the text. Runner wraps the whole dialog in a
 * function for the receipt document.
 */
#include "register_app/dialogs/receipt/CPopustDlg.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/mlib/NumberText.h"
#include "foundation/ui/Balloon.h"
#include "foundation/ui/Strings.h"
#include "foundation/ui/UserDialogsCommon.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/KeyboardDialog.h"
#include "platform/sys/msgbox.h"
#include "register_app/settings/CTrobConf.h"

namespace {

constexpr unsigned kNoticeTitle = 130;

QString Amount(double x) { return QString::fromStdString(MLib::FormatDecimal(x, 2)); }

plat::FieldEdit* Field(QWidget* parent, int id, bool readOnly = false) {
    auto* edit = new plat::FieldEdit(parent, true);
    plat::setControlId(edit, id);
    edit->setReadOnly(readOnly);
    // Keeps the focus on the fields that can be edited.
    if (readOnly)
        edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QLabel* Label(QWidget* parent, const QString& text, int id = 0) {
    auto* label = new QLabel(text, parent);
    // An id of 0 means the label gets none.
    if (id)
        plat::setControlId(label, id);
    return label;
}

}  // namespace

CPopustDlg::CPopustDlg(doc::DiscountRequest::Mode mode, double oldValue, double newValue, double maxPercent,
                       QWidget* parent)
    : QDialog(parent), mode_(mode), calc_(oldValue, newValue, maxPercent), max_(maxPercent) {
    plat::setControlId(this, kDialogId);
    const bool receipt = mode == doc::DiscountRequest::Receipt;
    setWindowTitle(receipt ? QStringLiteral("Popust na celom računu") : QStringLiteral("Popust"));
    old_ = Field(this, kOldId, true);
    percent_ = Field(this, kPercentId);
    discount_ = Field(this, kDiscountId);
    new_ = Field(this, kNewId);
    auto* form = new QFormLayout;
    form->addRow(Label(this, receipt ? QStringLiteral("Stari iznos računa:") : QStringLiteral("Stara cena:"),
                       kOldLabelId),
                 old_);
    form->addRow(Label(this, QStringLiteral("Rabat %:")), percent_);
    form->addRow(Label(this, QStringLiteral("Popust:")), discount_);
    form->addRow(Label(this, receipt ? QStringLiteral("Novi iznos računa:") : QStringLiteral("Nova cena:"),
                       kNewLabelId),
                 new_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(user_dialogs::OkCancelRow(this));
    // The old value is left out: it cannot be typed into, and Left would take it for the new
    // value.
    for (auto* f : {percent_, discount_, new_})
        f->installEventFilter(this);
    plat::attachKeyboardDialog(this, IDOK);
    Show();
    // The values passed in may already reach the limit, so the notice can be due on opening,
    // before anything is typed.
    if (calc_.LimitHit())
        ShowBalloonMsgFor(kNoticeTitle, QString::fromStdU16String(doc::MaxDiscountText(max_)), percent_,
                          BalloonIconInfo);
    percent_->setFocus();
}

double CPopustDlg::Result() const {
    return mode_ == doc::DiscountRequest::Line ? calc_.New() : calc_.Percent();
}

void CPopustDlg::Show() {
    old_->setText(Amount(calc_.Old()));
    percent_->setText(Amount(calc_.Percent()));
    discount_->setText(Amount(calc_.Discount()));
    new_->setText(Amount(calc_.New()));
}

void CPopustDlg::Left(plat::FieldEdit* field) {
    const double typed = MLib::ParseDecimal(field->text().toStdU16String());
    using F = doc::DiscountCalc::Field;
    // A field that is neither percent nor discount counts as the new value; this holds because
    // only three fields carry the filter.
    const F which = field == percent_ ? F::Percent : field == discount_ ? F::Discount : F::NewValue;
    if (auto refusal = calc_.Refusal(which, typed)) {
        // Nothing has been set in calc_ yet, so this puts the previous number back in place of the
        // refused one.
        Show();  // the value it had
        ShowBalloonMsgFor(IDS_ERROR, QString::fromStdU16String(*refusal), field, BalloonIconError);
        return;
    }
    bool hit = false;
    if (which == F::Percent)
        hit = calc_.SetPercent(typed);
    else if (which == F::Discount)
        hit = calc_.SetDiscount(typed);
    else
        hit = calc_.SetNewValue(typed);
    // Rewrites the other fields too, since one entry changes them, and brings the typed text to
    // two decimals.
    Show();
    // The limit notice points at the percent, whichever field was left.
    if (hit)
        ShowBalloonMsgFor(kNoticeTitle, QString::fromStdU16String(doc::MaxDiscountText(max_)), percent_,
                          BalloonIconInfo);
}

// Qt sends FocusOut also when the window is deactivated, so Left can run without a move to another
// field. The event is passed on, so the field still handles its own loss of focus.
bool CPopustDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        if (auto* field = qobject_cast<plat::FieldEdit*>(watched))
            Left(field);
    return QDialog::eventFilter(watched, event);
}

// The returned function keeps conf by reference and parent as a plain pointer, so both must
// outlive it. An empty result means the cashier cancelled.
doc::DiscountRunner CPopustDlg::Runner(const CTrobConf& conf, QWidget* parent) {
    return [&conf, parent](const doc::DiscountRequest& r) -> std::optional<double> {
        CPopustDlg dlg(r.mode, r.oldValue, r.newValue, conf.rec.maxDiscountPct.get(), parent);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.Result();
    };
}
