/*
 * Turns what is typed into the code, quantity and quick-key fields into calls on the receipt
 * document, and shows the document's state. A field that loses the focus starts its entry through
 * RunGuarded, which lets one entry run at a time, because entries move the focus themselves and
 * would otherwise set off further ones. entered_ marks a code as confirmed; without it CodeEntry
 * does nothing. OnUpdate and Refresh copy the document back into the widgets, but OnUpdate is
 * ignored until InitialUpdate has run.
 */
#include "register_app/views/CTrobForm.h"

#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <exception>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/NumberText.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/ui/MsgBox.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "register_app/document/FormRules.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/files/CSpeedKey.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/NumberEdits.h"

namespace {

QString FromCp1250(std::string_view text) { return QString::fromStdU16String(MLib::Cp1250ToUtf16(text)); }

QLineEdit* ReadOnlyField(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    plat::setControlId(edit, id);
    edit->setReadOnly(true);
    // A click here takes no focus from an entry field and so starts no entry.
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QLabel* Label(QWidget* parent, int id, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    // An id of 0 makes a plain caption without a control id.
    if (id)
        plat::setControlId(label, id);
    return label;
}

void Colour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

}  // namespace

CTrobForm::CTrobForm(CTrobDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    plat::setControlId(this, kTemplate);
    code_ = new CEanEdit(this);
    plat::setControlId(code_, kCode);
    quantity_ = new CDblEdit(this);
    plat::setControlId(quantity_, kQuantity);
    found_ = new QListWidget(this);
    plat::setControlId(found_, kFound);
    found_->setFocusPolicy(Qt::NoFocus);
    found_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("X")) * 32);
    clock_ = Label(this, kClock);
    clock_->setAlignment(Qt::AlignCenter);
    register_ = Label(this, kRegister);
    register_->setAlignment(Qt::AlignCenter);
    total_ = ReadOnlyField(this, kTotal);
    QFont bold = total_->font();
    bold.setBold(true);
    total_->setFont(bold);
    paidCaption_ = Label(this, kPaidCaption, QStringLiteral("Uplata:"));
    paid_ = ReadOnlyField(this, kPaid);
    changeCaption_ = Label(this, kChangeCaption, QStringLiteral("Povraćaj:"));
    change_ = ReadOnlyField(this, kChange);
    Colour(change_, QPalette::Text, Qt::blue);
    numberCaption_ = Label(this, kNumberCaption, QStringLiteral("Broj:"));
    number_ = ReadOnlyField(this, kNumber);
    // Qt never focuses a hidden widget: the quick-key field is shown with no
    // size, and only the quick-key command focuses it.
    quickKey_ = new CEanEdit(this);
    plat::setControlId(quickKey_, kQuickKey);
    quickKey_->setFixedSize(0, 0);
    // ClickFocus keeps the field out of the tab chain, and with no size it cannot be clicked
    // either.
    quickKey_->setFocusPolicy(Qt::ClickFocus);
    held_ = Label(this, kHeld, QStringLiteral("ZADRŽAN RAČUN"));
    held_->setAlignment(Qt::AlignCenter);
    Colour(held_, QPalette::WindowText, Qt::blue);
    held_->hide();
    state_ = Label(this, kState);
    state_->setAlignment(Qt::AlignCenter);
    Colour(state_, QPalette::WindowText, Qt::red);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(this, 0, QStringLiteral("Šifra:")), 0, 0);
    grid->addWidget(code_, 0, 1);
    grid->addWidget(Label(this, 0, QStringLiteral("Količina:")), 1, 0);
    grid->addWidget(quantity_, 1, 1);
    grid->addWidget(found_, 0, 2, 3, 1);
    grid->addWidget(clock_, 0, 3);
    grid->addWidget(register_, 1, 3);
    grid->addWidget(state_, 2, 3);
    grid->addWidget(held_, 2, 0, 1, 2);
    grid->addWidget(Label(this, 0, QStringLiteral("Ukupno:")), 3, 0);
    grid->addWidget(total_, 3, 1);
    grid->addWidget(paidCaption_, 4, 0);
    grid->addWidget(paid_, 4, 1);
    grid->addWidget(changeCaption_, 5, 0);
    grid->addWidget(change_, 5, 1);
    grid->addWidget(numberCaption_, 6, 0);
    grid->addWidget(number_, 6, 1);
    grid->addWidget(quickKey_, 6, 3);
    // The other fields take no tab focus, so stepping to the next field alternates between these
    // two.
    setTabOrder(code_, quantity_);
    for (QWidget* w : {static_cast<QWidget*>(paidCaption_), static_cast<QWidget*>(paid_),
                       static_cast<QWidget*>(changeCaption_), static_cast<QWidget*>(change_),
                       static_cast<QWidget*>(numberCaption_), static_cast<QWidget*>(number_)})
        w->hide();
    quantity_->installEventFilter(this);
    // Each connection captures its own field, which is how OnFocusLost tells the three apart.
    for (EntryEdit* e : {static_cast<EntryEdit*>(code_), static_cast<EntryEdit*>(quantity_),
                         static_cast<EntryEdit*>(quickKey_)})
        connect(e, &EntryEdit::focusLost, this, [this, e](Qt::FocusReason r) { OnFocusLost(e, r); });

    timer_ = new QTimer(this);
    timer_->setInterval(kClockMs);
    connect(timer_, &QTimer::timeout, this, &CTrobForm::Tick);
    clockFn_ = [] { return std::time(nullptr); };
    commandTarget_ = parent;

    // Return becomes command 1, which event() handles below.
    static const plat::Accel kEnter[] = {{Qt::Key_Return, 0, 1}};
    plat::attachAccelerators(this, plat::AcceleratorScope{{kEnter}, this, {}, {}});
}

CTrobForm::~CTrobForm() = default;

// The clock must hold a function, since Tick calls it without a test.
void CTrobForm::setClock(Clock clock, int intervalMs) {
    clockFn_ = std::move(clock);
    timer_->setInterval(intervalMs);
}

void CTrobForm::InitialUpdate() {
    CTrobConf& conf = doc_.Conf();
    const std::u16string folder = conf.DataFolder();
    const int premises = conf.rec.premisesId;
    timer_->start();
    layout_ = ScaleLayout::Read(folder, premises);
    speedKey_ = std::make_unique<CSpeedKey>(folder, premises);
    register_->setText(QStringLiteral("Trob br. %1").arg(conf.rec.registerNo));
    entered_ = false;
    Refresh();
    Tick();
    // Set before NewReceipt, so that an update caused by the new receipt is not dropped by
    // OnUpdate.
    initialised_ = true;
    doc_.NewReceipt(true);
}

void CTrobForm::Tick() { clock_->setText(QString::fromStdU16String(form::ClockText(clockFn_()))); }

void CTrobForm::FocusCode() {
    code_->setFocus(Qt::OtherFocusReason);
    code_->selectAll();
}

void CTrobForm::FocusQuantity() {
    // Going back to the quantity field also ends a pending discount mark, so callers need not
    // clear it.
    discountPending_ = false;
    quantity_->setFocus(Qt::OtherFocusReason);
    quantity_->selectAll();
}

void CTrobForm::Notify(const QString& text) {
    if (notice_)
        notice_(text);
    else
        StandardMessageBox(text.toStdU16String(), 0x40);  // information, OK
}

// The entries and the clock are command boundaries: nothing crosses the
// event loop.
void CTrobForm::RunGuarded(const std::function<void()>& entry) {
    // A nested entry is dropped, not queued. When CodeEntry refuses a code and takes the focus
    // back from the quantity field, for instance, that field's focus loss must not start
    // QuantityEntry.
    if (inEntry_)
        return;
    inEntry_ = true;
    try {
        entry();
    } catch (const std::exception& e) {
        sys::reportError(sys::fromUtf8(e.what()));
    } catch (...) {
        sys::reportError(u"Neočekivana greška pri unosu.");
    }
    // Reached after an exception too, since both handlers fall through to here. If the flag stayed
    // set, later entries would be dropped.
    inEntry_ = false;
}

bool CTrobForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == quantity_) {
        // With the old value selected, typing replaces it instead of adding to it. The event
        // itself still goes on to the field.
        quantity_->selectAll();
    }
    return QWidget::eventFilter(watched, event);
}

void CTrobForm::OnFocusLost(QObject* edit, Qt::FocusReason reason) {
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (edit == code_)
        RunGuarded([this] { CodeEntry(); });
    else if (edit == quantity_)
        RunGuarded([this] { QuantityEntry(); });
    else if (edit == quickKey_)
        RunGuarded([this] { QuickKeyEntry(); });
}

void CTrobForm::EnterCode() {
    entered_ = true;
    RunGuarded([this] { CodeEntry(); });
}

void CTrobForm::CodeEntry() {
    if (!entered_)
        return;
    // The confirmation and the prefix mark hold for one code and are cleared on every way out
    // below. An unconfirmed focus loss has already returned above, so it leaves a prefix mark in
    // place for the real entry.
    struct EndEntry {
        CTrobForm* form;
        ~EndEntry() {
            form->entered_ = false;
            form->prefixed_ = false;
        }
    } end{this};
    std::string code = code_->Code();
    // The code "0" asks for the goods search. If searching is not allowed, not installed or
    // cancelled, the focus just returns to the code field.
    if (code == "0") {
        if (!doc_.Conf().rec.allowGoodsSearch || !search_) {
            FocusCode();
            return;
        }
        std::optional<std::string> chosen = search_();
        if (!chosen) {
            FocusCode();
            return;
        }
        // The chosen code is cut to what the field accepts, so that the lookup uses the same
        // length as a typed code.
        code = chosen->substr(0, CEanEdit::kMaxCode);
        code_->SetCode(code);
    }
    double quantity = 1;
    // A code that fits the scale layout carries both goods code and quantity. The field then shows
    // the goods code alone, and the quantity read replaces the default of 1.
    if (auto scale = form::ReadScaleCode(layout_, code)) {
        code = scale->goodsCode;
        quantity = scale->quantity;
        code_->SetCode(code);
    }
    switch (doc_.EnterGoods(MLib::Cp1250ToUtf16(code), quantity, prefixed_)) {
    case CTrobDoc::GoodsEntry::NotFound:
        // A code that is still "0" is turned away without a notice.
        if (code != "0")
            Notify(QStringLiteral("Nije pronađena roba sa tom šifrom."));
        FocusCode();
        return;
    case CTrobDoc::GoodsEntry::NoPrice:
        Notify(QStringLiteral("Roba nema cenu."));
        FocusCode();
        return;
    case CTrobDoc::GoodsEntry::Added:
        break;
    }
    Refresh();
    // Mode 1 goes straight on to the next code. If the quantity field had the focus by then,
    // RunGuarded drops its focus loss and QuantityEntry does not run.
    if (doc_.Conf().rec.quantityMode == 1)
        FocusCode();
    else
        FocusQuantity();
}

void CTrobForm::QuantityEntry() {
    // Return in the quantity field sets entered_ as well. Left set, it would confirm whatever
    // stands in the code field at its next focus loss.
    entered_ = false;
    // A stored line leaves no line current: nothing is being entered then,
    // and storing again would add the goods once more.
    if (!doc_.EditingLine()) {
        FocusCode();
        return;
    }
    const double q = quantity_->Value();
    // Every verdict except Store passes through FocusQuantity, which also clears discountPending_,
    // so after a refusal the next check runs without the mark.
    switch (form::CheckQuantity(q, discountPending_)) {
    case form::QuantityVerdict::Refocus:
        FocusQuantity();
        return;
    case form::QuantityVerdict::TooLarge:
        Notify(QStringLiteral("Prevelika količina"));
        FocusQuantity();
        return;
    case form::QuantityVerdict::Negative:
        Notify(QString::fromStdU16String(form::kNegativeQuantity));
        FocusQuantity();
        return;
    case form::QuantityVerdict::Store:
        doc_.EnterQuantity(q);
        return;
    }
}

void CTrobForm::QuickKeyEntry() {
    // Starts as "0", meaning no goods, and stays so when the number is 0 or the quick keys have
    // not been read.
    char code[CSpeedKey::kRecordSize] = "0";
    const int k = MLib::ParseLeadingInt(quickKey_->text().toStdU16String());
    if (k != 0 && speedKey_) {
        speedKey_->ReadKey(k, code);
        code_->SetCode(code);
    }
    if (std::string_view(code) != "0") {
        FocusCode();
        entered_ = true;
        // Called directly, not through EnterCode: this method already runs inside RunGuarded,
        // which would drop a second entry. entered_ has to be set first or CodeEntry returns at
        // once.
        CodeEntry();
        return;
    }
    // Return may have set the mark for the quick-key field; it must not pass to the code field
    // that gets the focus next.
    entered_ = false;
    FocusCode();
}

void CTrobForm::Refresh() {
    const RbRecord& goods = doc_.CurrentGoods();
    const std::u16string code = goods.GetCode();
    code_->setText(QString::fromStdU16String(code));
    double q = doc_.CurrentLine().quantity;
    // Goods without a quantity yet are shown with 1, while the empty code "0" keeps its 0.
    if (code != u"0" && q == 0)
        q = 1;
    quantity_->SetValue(q);
    found_->clear();
    if (doc_.GoodsFound()) {
        found_->addItem(QString::fromStdU16String(goods.GetName()));
        // Once the line is stored or paid none is current: the goods' own
        // price then, not the empty line's 0,00.
        const double price = doc_.CurrentLineNo() != 0 ? doc_.CurrentLine().price : goods.GetPrice();
        found_->addItem(FromCp1250(MLib::FormatDecimalPrintf("%.2f", price)));
    }
    const TROBHDR& h = doc_.Header();
    // The total is rounded to two places before it is formatted with two.
    total_->setText(FromCp1250(MLib::FormatDecimal(MLib::RoundTo(h.total, 2), 2)));
    Colour(total_, QPalette::Text, h.transaction == CTrobDoc::kRefund ? Qt::red : Qt::black);
    held_->setVisible(doc_.Held());
    state_->setText(QString::fromStdU16String(form::StateLabel(h.kind, h.transaction)));
    paidCaption_->setText(QString::fromStdU16String(form::PaidCaption(h.transaction)));
}

// The sender and the hint are not used: any update redraws the whole pane.
void CTrobForm::OnUpdate(CTrobView*, int) {
    if (!initialised_)
        return;
    const bool finished = doc_.Finished();
    // These three fields are written for a finished receipt only. While the next one is open they
    // are hidden, which keeps the old figures off the screen.
    if (finished) {
        paid_->setText(FromCp1250(MLib::FormatDecimal(doc_.Paid(), 2)));
        change_->setText(FromCp1250(MLib::FormatDecimal(doc_.Change(), 2)));
        number_->setText(QString::fromStdU16String(form::ShownReceiptNumber(doc_.Header().GetInvoiceNo())));
    }
    for (QWidget* w : {static_cast<QWidget*>(paidCaption_), static_cast<QWidget*>(paid_),
                       static_cast<QWidget*>(changeCaption_), static_cast<QWidget*>(change_),
                       static_cast<QWidget*>(numberCaption_), static_cast<QWidget*>(number_)})
        w->setVisible(finished);
    Refresh();
}

bool CTrobForm::event(QEvent* e) {
    if (auto* m = plat::windowMessage(e)) {
        switch (m->message()) {
        case plat::msg::kFocusGoodsCode:
            FocusCode();
            return true;
        case plat::msg::kFocusQuantity:
            FocusQuantity();
            return true;
        case plat::msg::kFocusQuickKey:
            // Taking the focus sets off the entry of the field that had it. A code not confirmed
            // by then is ignored.
            quickKey_->setFocus(Qt::OtherFocusReason);
            quickKey_->clear();
            quickKey_->selectAll();
            return true;
        case plat::msg::kLineDiscount:
            // The mark is set even if the discount cannot be applied now, and the next quantity
            // check sees it. If the quantity field has the focus and discounts are allowed, the
            // discount is applied at once and FocusQuantity clears the mark again.
            discountPending_ = true;
            if (quantity_->hasFocus() && doc_.Conf().rec.allowDiscount) {
                RunGuarded([this] {
                    doc_.ApplyLineDiscount();
                    doc_.AddLine(true);
                    Refresh();
                });
                FocusQuantity();
            }
            return true;
        default:
            break;
        }
    }
    if (e->type() == plat::CommandEvent::eventType()) {
        auto* c = static_cast<plat::CommandEvent*>(e);
        if (c->id() == 1) {
            // Set before the step to the next field, because the focus loss caused by that step
            // runs CodeEntry, which needs the mark.
            entered_ = true;
            plat::postNextField(this);
            c->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

// Keys arrive here when the focused child ignores them, as Qt then passes the event to the parent
// widget.
void CTrobForm::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Keys such as arrows or a lone Shift carry no text and go to the base class.
    if (text.size() != 1) {
        QWidget::keyPressEvent(event);
        return;
    }
    const char16_t ch = text.at(0).unicode();
    const ConfRecord& rec = doc_.Conf().rec;
    QObject* target = commandTarget_ ? commandTarget_ : parent();
    // The prefix is stored as a CP1250 byte and converted to UTF-16 for the comparison; 0 means
    // there is none. This test comes before the one for "t", so in mode 2 a prefix of "t" works as
    // the prefix and not as the quick-key command.
    if (rec.quantityMode == 2 && rec.scannerPrefix != 0 && ch == MLib::Cp1250ToUnit(rec.scannerPrefix)) {
        // The mark stays until the next confirmed code, when CodeEntry passes it to EnterGoods and
        // clears it.
        prefixed_ = true;
        if (target)
            plat::sendCommand(target, kCmdGoodsCode);
        return;
    }
    if (ch == u't' || ch == u'T') {
        if (target)
            plat::sendCommand(target, kCmdQuickKey);
        return;
    }
    QWidget::keyPressEvent(event);
}
