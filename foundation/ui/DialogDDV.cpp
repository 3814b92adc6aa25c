/*
 * Moves values between a dialog's controls and its members, and stops at the first value that
 * cannot be taken or fails a check. UpdateData creates the DataExchange, points current_ at it and
 * calls DoDataExchange, where the DDX functions transfer values and the Check functions test them.
 * A failure unwinds as ExchangeFailure back to UpdateData, which returns false; members set before
 * that keep their new values. A check reports on the control prepared last, so it belongs right
 * after the exchange of its own value.
 */
#include "foundation/ui/DialogDDV.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/ui/Balloon.h"
#include "foundation/ui/Strings.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"

namespace {

// Ends a data exchange; only UpdateData catches it.
struct ExchangeFailure {};

const QString kNotANumber = QStringLiteral("Potrebno je uneti broj.");

QString controlText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    // A missing control reads as empty text, so saving a number through an unknown id fails like
    // an empty field.
    return w ? w->windowTitle() : QString();
}

void setControlText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentText(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (w) w->setWindowTitle(text);
}

QByteArray numberText(DataExchange& dx) {
    QString t = controlText(dx.control()).trimmed();
    // from_chars knows only the dot as decimal mark: "3,5" becomes "3.5". Grouped digits are
    // refused, as "1.234,5" turns into "1.234.5" and is not read to its end.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toLatin1();
}

[[noreturn]] void failNumber(DataExchange& dx) {
    // With a validator its Fail shows the balloon and throws, so dx.Fail below is reached only
    // without one. Unlike the range checks, this does not depend on IsChecking.
    if (dx.ddv()) dx.ddv()->Fail(kNotANumber);
    dx.Fail();
}

template <class Int>
void exchangeInt(DataExchange& dx, int id, Int& value) {
    dx.PrepareCtrl(id);
    if (!dx.save()) {
        setControlText(dx.control(), QString::number(value));
        return;
    }
    QByteArray t = numberText(dx);
    const char* begin = t.constData();
    const char* end = begin + t.size();
    // from_chars takes a minus but no plus. A lone "+" leaves nothing to parse and fails below.
    if (begin != end && *begin == '+') ++begin;
    Int parsed{};
    auto [ptr, ec] = std::from_chars(begin, end, parsed);
    // "12a" stops before the end and 40000 does not fit a short; both fail before value is
    // assigned, so the member keeps its old number.
    if (t.isEmpty() || ec != std::errc() || ptr != end) failNumber(dx);
    value = parsed;
}

// Six significant digits are enough for a limit in a message, but larger ones turn to exponent
// form: 1234567 gives "1,23457e+06".
QString formatG(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    return QString::fromLatin1(buf).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The run ends at the first id that is not a radio button, so a group needs consecutive ids: with
// 100, 101 and 103 only the first two are found.
QList<QRadioButton*> radioRun(QWidget* dialog, int firstId) {
    QList<QRadioButton*> run;
    while (auto* r = plat::findControlAs<QRadioButton>(dialog, firstId + static_cast<int>(run.size())))
        run.append(r);
    return run;
}

}  // namespace

QWidget* DataExchange::PrepareCtrl(int id) {
    controlId_ = id;
    control_ = plat::findControl(dialog_, id);
    return control_;
}

void DataExchange::Fail() {
    if (control_) {
        control_->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(control_)) e->selectAll();
    }
    throw ExchangeFailure{};
}

QString FormatDialogDouble(double value) {
    char buf[64];
    // Fifteen digits hide binary rounding: the sum of 0.1 and 0.2 shows as "0,3".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return QString::fromLatin1(buf).replace(QLatin1Char('.'), QLatin1Char(','));
}

void DDX_Text(DataExchange& dx, int id, QString& value) {
    dx.PrepareCtrl(id);
    if (dx.save())
        value = controlText(dx.control());
    else
        setControlText(dx.control(), value);
}

void DDX_Text(DataExchange& dx, int id, std::u16string& value) {
    QString q = QString::fromStdU16String(value);
    DDX_Text(dx, id, q);
    // The QString overload works on a copy, which is written back only when saving.
    if (dx.save()) value = q.toStdU16String();
}

void DDX_Text(DataExchange& dx, int id, double& value) {
    dx.PrepareCtrl(id);
    if (!dx.save()) {
        setControlText(dx.control(), FormatDialogDouble(value));
        return;
    }
    QByteArray t = numberText(dx);
    double parsed = 0;
    auto [ptr, ec] = std::from_chars(t.constData(), t.constData() + t.size(), parsed);
    // from_chars also accepts "inf" and "nan", hence the finite test on top of the full-length
    // test.
    if (t.isEmpty() || ec != std::errc() || ptr != t.constData() + t.size() || !std::isfinite(parsed))
        failNumber(dx);
    value = parsed;
}

void DDX_Text(DataExchange& dx, int id, int& value) { exchangeInt(dx, id, value); }
void DDX_Text(DataExchange& dx, int id, short& value) { exchangeInt(dx, id, value); }

// Without such a check box value stays as it is. When loading, a value other than 1 or 2 clears
// the box.
void DDX_Check(DataExchange& dx, int id, int& value) {
    auto* box = qobject_cast<QCheckBox*>(dx.PrepareCtrl(id));
    if (!box) return;
    if (dx.save())
        value = box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
    else
        box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void DDX_Radio(DataExchange& dx, int firstId, int& value) {
    dx.PrepareCtrl(firstId);
    auto run = radioRun(dx.dialog(), firstId);
    if (dx.save()) {
        // Stays -1 when no button is checked or the run is empty.
        value = -1;
        for (int i = 0; i < run.size(); ++i)
            if (run[i]->isChecked()) value = i;
        return;
    }
    for (int i = 0; i < run.size(); ++i) {
        bool exclusive = run[i]->autoExclusive();
        run[i]->setAutoExclusive(false);  // lets -1 clear the whole run
        run[i]->setChecked(i == value);
        run[i]->setAutoExclusive(exclusive);
    }
}

void DDX_CBIndex(DataExchange& dx, int id, int& value) {
    auto* combo = qobject_cast<QComboBox*>(dx.PrepareCtrl(id));
    if (!combo) return;
    if (dx.save())
        value = combo->currentIndex();
    else
        combo->setCurrentIndex(value);
}

// Being enabled is judged relative to the dialog: a control in a disabled group is skipped, while
// a disabled dialog does not by itself switch its checks off.
bool DialogDDV::IsChecking() const {
    if (!validate_ || !current_ || !current_->control()) return false;
    return current_->control()->isEnabledTo(current_->dialog());
}

void DialogDDV::ShowOwnerPage() {
    if (pageMode_ != 2 || !current_) return;
    QWidget* page = current_->dialog();
    // The container may hold the page inside widgets of its own (a tab
    // widget's stack): the message goes up until one answers.
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget()) {
        plat::WindowMessage m(plat::msg::kShowOwnerPage, 0, reinterpret_cast<std::intptr_t>(page), page);
        // The climb ends at the top-level window even if nothing answered, so the message does not
        // reach that window's owner.
        if (QCoreApplication::sendEvent(p, &m) || p->isWindow()) break;
    }
}

void DialogDDV::Fail() {
    // The page comes forward first, so that the balloon is placed beside a control that can be
    // seen.
    ShowOwnerPage();
    ShowBalloonMsgFor(IDS_ERROR, m_message, current_ ? current_->control() : nullptr, BalloonIconError);
    if (current_) current_->Fail();
    // Reached only when no exchange is current; it keeps the promise not to return.
    throw ExchangeFailure{};
}

void DialogDDV::Fail(const QString& message) {
    m_message = message;
    Fail();
}

void DialogDDV::FailRange(std::int64_t minimum, std::int64_t maximum) {
    if (!current_ || !current_->save()) return;
    Fail(QStringLiteral("Potrebno je uneti broj u opsegu od %1 do %2").arg(minimum).arg(maximum));
}

void DialogDDV::FailRange(std::uint64_t minimum, std::uint64_t maximum) {
    if (!current_ || !current_->save()) return;
    Fail(QStringLiteral("Potrebno je uneti broj u opsegu od %1 do %2").arg(minimum).arg(maximum));
}

void DialogDDV::failRangeDouble(double minimum, double maximum) {
    Fail(QStringLiteral("Potrebno je uneti broj u opsegu od %1 do %2").arg(formatG(minimum), formatG(maximum)));
}

void DialogDDV::CheckText(DataExchange& dx, const QString& text, int maxLength, bool required) {
    // IsChecking looks at current_, so each check enters its exchange before asking.
    enter(dx);
    if (!IsChecking()) return;
    // A negative maxLength means no limit. The length counts UTF-16 units, so a character outside
    // the basic plane counts as two.
    if (maxLength >= 0 && text.size() > maxLength)
        Fail(QStringLiteral("Uneto je više od %1 znakova.").arg(maxLength));
    if (required && text.isEmpty()) Fail(QStringLiteral("Polje nije uneto"));
}

void DialogDDV::CheckPrice(DataExchange& dx, double value) {
    enter(dx);
    // Exactly 0 stands for a price not entered; a negative value passes. The amount and quantity
    // checks work the same way.
    if (IsChecking() && value == 0) Fail(QStringLiteral("Nije uneta cena."));
}

void DialogDDV::CheckAmount(DataExchange& dx, double value) {
    enter(dx);
    if (IsChecking() && value == 0) Fail(QStringLiteral("Nije unet iznos."));
}

void DialogDDV::CheckQuantity(DataExchange& dx, double value) {
    enter(dx);
    if (IsChecking() && value == 0) Fail(QStringLiteral("Nije uneta količina."));
}

void DialogDDV::CheckRangeDouble(DataExchange& dx, double value, double minimum, double maximum) {
    enter(dx);
    if (IsChecking() && (value < minimum || value > maximum)) failRangeDouble(minimum, maximum);
}

void DialogDDV::CheckRangeFloat(DataExchange& dx, float value, float minimum, float maximum) {
    enter(dx);
    // The comparison is done in float and the limits widen to double only for the message, where
    // six digits hide the widening: 0.1f still prints "0,1".
    if (IsChecking() && (value < minimum || value > maximum)) failRangeDouble(minimum, maximum);
}

namespace {
// Both limits are inclusive. Wide selects the signed or unsigned FailRange, so large unsigned
// limits are not printed as negative and a byte prints as a number.
template <class T, class Wide>
void checkRange(DialogDDV& ddv, T value, T minimum, T maximum) {
    if (ddv.IsChecking() && (value < minimum || value > maximum))
        ddv.FailRange(static_cast<Wide>(minimum), static_cast<Wide>(maximum));
}
}  // namespace

void DialogDDV::CheckRangeShort(DataExchange& dx, std::int16_t v, std::int16_t lo, std::int16_t hi) {
    enter(dx);
    checkRange<std::int16_t, std::int64_t>(*this, v, lo, hi);
}
void DialogDDV::CheckRangeInt(DataExchange& dx, std::int32_t v, std::int32_t lo, std::int32_t hi) {
    enter(dx);
    checkRange<std::int32_t, std::int64_t>(*this, v, lo, hi);
}
void DialogDDV::CheckRangeLong(DataExchange& dx, std::int32_t v, std::int32_t lo, std::int32_t hi) {
    CheckRangeInt(dx, v, lo, hi);
}
void DialogDDV::CheckRangeInt64(DataExchange& dx, std::int64_t v, std::int64_t lo, std::int64_t hi) {
    enter(dx);
    checkRange<std::int64_t, std::int64_t>(*this, v, lo, hi);
}
void DialogDDV::CheckRangeByte(DataExchange& dx, std::uint8_t v, std::uint8_t lo, std::uint8_t hi) {
    enter(dx);
    checkRange<std::uint8_t, std::uint64_t>(*this, v, lo, hi);
}
void DialogDDV::CheckRangeUInt(DataExchange& dx, std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    enter(dx);
    checkRange<std::uint32_t, std::uint64_t>(*this, v, lo, hi);
}
void DialogDDV::CheckRangeULong(DataExchange& dx, std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    CheckRangeUInt(dx, v, lo, hi);
}
void DialogDDV::CheckRangeUInt64(DataExchange& dx, std::uint64_t v, std::uint64_t lo, std::uint64_t hi) {
    enter(dx);
    checkRange<std::uint64_t, std::uint64_t>(*this, v, lo, hi);
}

bool CMyDialogEx::UpdateData(bool save) {
    // The dialog is passed twice, as the widget that holds the controls and as the validator.
    DataExchange dx(this, this, save);
    current_ = &dx;
    // dx lives on this stack frame, so current_ must be cleared on every way out, including
    // exceptions other than ExchangeFailure.
    struct Clear {
        DialogDDV* d;
        ~Clear() { d->current_ = nullptr; }
    } clear{this};
    try {
        DoDataExchange(dx);
    } catch (const ExchangeFailure&) {
        return false;
    }
    return true;
}

bool CMyDialogEx::UpdateDataChecked(bool validate, bool save) {
    // A plain UpdateData finds 0 here, so the Check functions pass everything, while text that is
    // not a number still fails.
    validate_ = validate ? 1 : 0;
    struct Off {
        DialogDDV* d;
        ~Off() { d->validate_ = 0; }
    } off{this};
    return UpdateData(save);
}
