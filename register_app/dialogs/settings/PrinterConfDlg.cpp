/*
 * Fills the printer page from the configuration record, keeps its controls in step with the
 * current printer and writes the values back on apply. The constructor copies the record into
 * members, UpdateData moves members to and from the controls through Exchange, and Refresh redoes
 * what depends on the printer, the record or the first check box. OnApply runs the same exchange
 * with checks and then stores the members in the record. Exchange also calls QrSideMillimetres, so
 * a checked apply prepares a trial print on the current printer.
 */
#include "register_app/dialogs/settings/PrinterConfDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <initializer_list>

#include "platform/qt/ControlId.h"
#include "platform/qt/PrintTarget.h"
#include "register_app/dialogs/settings/SettingsContext.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/PrinterPage.h"

using namespace settings;

double QrSideMillimetres(const SettingsChoosers& choosers, double charsPerInch, double linesPerInch,
                         double leftMarginPct, double rightMarginPct) {
    CPrint print;
    print.charsPerLine = 40;
    print.currentPitch = 16;
    print.wantedCpi = charsPerInch;
    print.linesPerInch = linesPerInch;
    print.leftMarginPct = leftMarginPct;
    print.rightMarginPct = rightMarginPct;
    print.doubleHeightFonts = true;
    print.forceMargins = true;
    print.topMarginLines = 0;
    print.documentLines = 5;
    print.alignment = -1;
    print.SetFontSizes({16, charsPerInch});
    if (choosers.measurer)
        print.SetMeasurer(choosers.measurer);
    CPrintInfo info;
    info.direct = true;
    // Without an openPrinter function, or when it yields no printer, the target stays null and the
    // function returns 0, which the 40 mm test in Exchange then refuses.
    info.target = choosers.openPrinter ? choosers.openPrinter() : nullptr;
    if (!info.target || !print.PreparePrinting(info))
        return 0;
    return print.GetLineWidthInches() * 25.4;
}

PrinterConfDlg::PrinterConfDlg(SettingsContext& context, QWidget* parent)
    : SettingsPage(192, parent), context_(context) {
    auto* layout = new QGridLayout(this);
    auto* lpfrPrints = AddCheck(kLpfrPrintsCheck, QStringLiteral("Fiskalne račune štampa LPFR"));
    layout->addWidget(lpfrPrints, 0, 0, 1, 2);
    auto* group = new QGroupBox(QStringLiteral("Štampač"), this);
    plat::setControlId(group, 1534);
    auto* g = new QGridLayout(group);
    g->addWidget(AddStatic(1536, QStringLiteral("Podrazumevani štampač:")), 0, 0);
    auto* name = AddEdit(kPrinterNameEdit);
    name->setReadOnly(true);
    g->addWidget(name, 0, 1);
    auto* setup = AddButton(kPrintSetupButton, QStringLiteral(">>"));
    g->addWidget(setup, 0, 2);
    g->addWidget(AddStatic(1537, QStringLiteral("Familija fontova:")), 1, 0);
    families_ = new QComboBox(this);
    plat::setControlId(families_, kFontFamilyCombo);
    g->addWidget(families_, 1, 1, 1, 2);
    g->addWidget(AddStatic(1539, QStringLiteral("Maksimalna širina slova:")), 2, 0);
    g->addWidget(AddEdit(kCharsPerInchEdit), 2, 1);
    g->addWidget(AddStatic(1540, QStringLiteral("znakova po inču")), 2, 2);
    g->addWidget(AddStatic(1541, QStringLiteral("Broj redova po inču:")), 3, 0);
    g->addWidget(AddEdit(kLinesPerInchEdit), 3, 1);
    // The page's only radios: one exclusive group.
    auto* alignRow = new QHBoxLayout;
    // The three radios must have consecutive ids from kAlignLeftRadio: the loop counts them up and
    // Refresh addresses them as + 1 and + 2.
    int id = kAlignLeftRadio;
    for (const char* text : {"Levo uravnanje", "Centar", "Desno uravnanje"})
        alignRow->addWidget(AddRadio(id++, QString::fromUtf8(text)));
    g->addLayout(alignRow, 4, 0, 1, 3);
    g->addWidget(AddStatic(1546, QStringLiteral("Leva margina %:")), 5, 0);
    g->addWidget(AddEdit(kLeftMarginEdit), 5, 1);
    g->addWidget(AddStatic(1547, QStringLiteral("Desna margina %:")), 6, 0);
    g->addWidget(AddEdit(kRightMarginEdit), 6, 1);
    layout->addWidget(group, 1, 0, 1, 2);
    layout->addWidget(AddCheck(kPrintLatinCheck, QStringLiteral("Svi elementi računa se štamapju na latinici")), 2, 0,
                      1, 2);
    layout->setRowStretch(3, 1);
    // clicked comes only from the user, not from setChecked, so the exchange inside Refresh cannot
    // start another Refresh.
    connect(lpfrPrints, &QCheckBox::clicked, this, [this] { Refresh(true); });
    connect(setup, &QPushButton::clicked, this, &PrinterConfDlg::OnPrintSetup);

    const ConfRecord& rec = context.conf.rec;
    lpfrPrints_ = rec.lpfrPrints;
    charsPerInch_ = rec.charsPerInch.get();
    linesPerInch_ = rec.linesPerInch.get();
    // The record keeps the alignment negated, the page as a radio index: -1 in the record becomes
    // 1, the centre button. OnApply turns the sign back.
    alignment_ = -rec.alignment;
    leftMargin_ = rec.leftMarginPct.get();
    rightMargin_ = rec.rightMarginPct.get();
    printLatin_ = rec.printLatin;
    // The controls must be filled before Refresh(true), which starts by reading them; otherwise
    // the still empty controls would be read in place of the record's values.
    UpdateData(false);
    Refresh(true);
    // Taken after Refresh, which is what sets printerName_; OnApply compares the two to see
    // whether another printer was picked.
    openedPrinter_ = printerName_;
}

// With exchange false, as when the page is merely shown, typed values stay untouched in their
// controls and the enabling goes by lpfrPrints_ as last read.
void PrinterConfDlg::Refresh(bool exchange) {
    if (exchange)
        UpdateData(true);
    printerName_ = plat::currentPrinterName();
    plat::findControlAs<QLineEdit>(this, kPrinterNameEdit)->setText(printerName_);
    families_->clear();
    for (const auto& f : kFontFamilies)
        families_->addItem(QString::fromUtf16(f.caption));
    // The selection comes from the record, not from what the combo showed before it was cleared.
    families_->setCurrentIndex(FontFamilyIndex(context_.conf.rec.fontFamily));
    const bool enabled = PrinterControlsEnabled(lpfrPrints_, context_.conf.rec.vpfrUsed);
    // The group, its labels and its inputs are switched together. The two check boxes outside the
    // group are left out, so the one that governs this state can still be clicked.
    for (int control : std::initializer_list<int>{1534, 1536, kPrinterNameEdit, kPrintSetupButton, 1537, kFontFamilyCombo, 1539,
                        kCharsPerInchEdit, 1540, 1541, kLinesPerInchEdit, kAlignLeftRadio, kAlignLeftRadio + 1,
                        kAlignLeftRadio + 2, 1546, kLeftMarginEdit, 1547, kRightMarginEdit})
        if (QWidget* w = plat::findControl(this, control))
            w->setEnabled(enabled);
    if (exchange)
        UpdateData(false);
}

void PrinterConfDlg::Exchange(DataExchange& dx) {
    DDX_Check(dx, kLpfrPrintsCheck, lpfrPrints_);
    DDX_Text(dx, kCharsPerInchEdit, charsPerInch_);
    CheckRangeDouble(dx, charsPerInch_, 6, 24);
    DDX_Text(dx, kLinesPerInchEdit, linesPerInch_);
    CheckRangeDouble(dx, linesPerInch_, 3, 12);
    DDX_Radio(dx, kAlignLeftRadio, alignment_);
    // The left margin is tested against the right margin held before this pass, because the right
    // edit is read only further down. A left margin of 0 skips this first test and leaves the sum
    // to the second one.
    const double rightBefore = rightMargin_;
    DDX_Text(dx, kLeftMarginEdit, leftMargin_);
    CheckRangeDouble(dx, leftMargin_, 0, 99);
    if (leftMargin_ > 0 && IsChecking() && MarginSumTooLarge(leftMargin_, rightBefore))
        Fail(QString::fromUtf16(kMarginSumMessage));
    DDX_Text(dx, kRightMarginEdit, rightMargin_);
    CheckRangeDouble(dx, rightMargin_, 0, 99);
    if (IsChecking() && MarginSumTooLarge(leftMargin_, rightMargin_))
        Fail(QString::fromUtf16(kMarginSumMessage));
    if (IsChecking()) {
        // Done after both margins are read, so the side belongs to the layout being entered. The
        // cast cuts the fraction off: 39.9 mm counts as 39 and is refused, 40.0 passes.
        const int side = static_cast<int>(
            QrSideMillimetres(context_.choosers, charsPerInch_, linesPerInch_, leftMargin_, rightMargin_));
        if (side < 40)
            Fail(QStringLiteral("Sa zadatim marginama dimenzije QR koda će biti %1x%1 mm.\n"
                                "Minimalne dozvoljene dimenzije su 40x40 mm")
                     .arg(side));
    }
    DDX_Check(dx, kPrintLatinCheck, printLatin_);
}

void PrinterConfDlg::OnPrintSetup() {
    if (context_.choosers.printSetup)
        context_.choosers.printSetup(this);
    // Runs whatever the setup answered, since the name is read afresh from the current printer
    // either way.
    Refresh(true);
}

int PrinterConfDlg::OnApply(bool validate) {
    ConfRecord& rec = context_.conf.rec;
    // Must come before Refresh, which refills the combo and selects the record's family; the other
    // way round the user's choice would be lost. With nothing selected the index is -1, and max
    // turns it into the first family.
    rec.fontFamily = kFontFamilies[std::max(0, families_->currentIndex())].value;
    Refresh(true);
    // The result is kept rather than acted on at once: the members go to the record even when a
    // check fails, and the -1 returned at the end is what rejects the page.
    const bool passed = UpdateDataChecked(validate, true);
    rec.complete = 0;
    rec.lpfrPrints = static_cast<int16_t>(lpfrPrints_);
    // Only a printer picked in the print setup replaces the configured one;
    // an untouched page must not store whatever printer happens to be current.
    if (printerName_ != openedPrinter_)
        rec.printerName.set(printerName_.toStdU16String());
    rec.charsPerInch.set(charsPerInch_);
    rec.linesPerInch.set(linesPerInch_);
    rec.alignment = -alignment_;
    rec.leftMarginPct.set(leftMargin_);
    rec.rightMarginPct.set(rightMargin_);
    rec.printLatin = static_cast<int16_t>(printLatin_);
    return passed ? 0 : -1;
}
