/*
 * Edits the settings of the two fiscal processors, VPFR and LPFR, in a local copy named values_.
 * The constructor builds the controls, loads the copy from the configuration record and shows it.
 * Exchange moves data both ways between controls and copy, with Secret handling the masked fields.
 * UpdateStates normalises the choices and enables the groups that apply to them. The configuration
 * is handed the copy only in OnApply, through ApplyProcessorPage.
 */
#include "register_app/dialogs/settings/PfrConfDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <initializer_list>

#include "platform/qt/ControlId.h"
#include "register_app/dialogs/settings/SettingsContext.h"
#include "register_app/settings/CTrobConf.h"

using namespace settings;

namespace {

// Passes the length along, so the view need not end in a null character.
QString Text(std::u16string_view v) { return QString::fromUtf16(v.data(), static_cast<qsizetype>(v.size())); }

}  // namespace

PfrConfDlg::PfrConfDlg(SettingsContext& context, QWidget* parent) : SettingsPage(191, parent), context_(context) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(AddRadio(kBothUsedRadio, QStringLiteral("Koriste se i VPFR i LPFR")), 0, 0);
    layout->addWidget(AddRadio(kLpfrOnlyRadio, QStringLiteral("Koristi se samo LPFR")), 0, 1);
    // Each pair of radios is a group of its own.
    auto* primary = new QWidget(this);
    auto* primaryRow = new QHBoxLayout(primary);
    primaryRow->setContentsMargins(0, 0, 0, 0);
    for (auto [id, text] : {std::pair{kVpfrPrimaryRadio, "VPFR je primarni"}, {kLpfrPrimaryRadio, "LPFR je primarni"}}) {
        auto* r = new QRadioButton(QString::fromUtf8(text), primary);
        // These buttons need the wrapper as their parent, so they are made directly and not with
        // AddRadio. The id must then be set by hand, because Exchange and UpdateStates find the
        // buttons by it.
        plat::setControlId(r, id);
        primaryRow->addWidget(r);
    }
    layout->addWidget(primary, 1, 0, 1, 2);

    auto* vpfr = new QGroupBox(QStringLiteral("VPFR"), this);
    plat::setControlId(vpfr, 1529);
    auto* vg = new QGridLayout(vpfr);
    vg->addWidget(AddStatic(1530, QStringLiteral("URL:")), 0, 0);
    vg->addWidget(AddEdit(kVpfrUrlEdit, kMaxAddress), 0, 1, 1, 2);
    vg->addWidget(AddStatic(1531, QStringLiteral("PAC:")), 1, 0);
    vg->addWidget(AddEdit(kPacEdit, kMaxPac, true), 1, 1, 1, 2);
    auto* cert = new QGroupBox(QStringLiteral("Sertifikat za VPFR"), vpfr);
    plat::setControlId(cert, 1532);
    auto* cg = new QGridLayout(cert);
    auto* sources = new QWidget(cert);
    auto* sourceRow = new QHBoxLayout(sources);
    sourceRow->setContentsMargins(0, 0, 0, 0);
    for (auto [id, text] : {std::pair{kCertStoreRadio, "Instaliran sertifikat"},
                            {kCertFileRadio, "Putanja do fajla sertifikata"}}) {
        auto* r = new QRadioButton(QString::fromUtf8(text), sources);
        plat::setControlId(r, id);
        sourceRow->addWidget(r);
        // Choosing the certificate source switches which fields can be edited, so the states are
        // worked out at once. UpdateStates sets the radios itself, but that does not emit clicked
        // and so does not call it again.
        connect(r, &QRadioButton::clicked, this, &PfrConfDlg::UpdateStates);
    }
    cg->addWidget(sources, 0, 0, 1, 3);
    cg->addWidget(AddStatic(1516, QStringLiteral("Issuer (CN):")), 1, 0);
    cg->addWidget(AddEdit(kIssuerEdit, kMaxCertText), 1, 1, 1, 2);
    cg->addWidget(AddStatic(1517, QStringLiteral("Serial number:")), 2, 0);
    cg->addWidget(AddEdit(kSerialEdit, kMaxCertText), 2, 1, 1, 2);
    cg->addWidget(AddStatic(1518, QStringLiteral("Fajl sertikata:")), 3, 0);
    cg->addWidget(AddEdit(kCertFileEdit, kMaxAddress), 3, 1);
    auto* browse = AddButton(kCertFileButton, QStringLiteral(">>"));
    cg->addWidget(browse, 3, 2);
    cg->addWidget(AddStatic(1519, QStringLiteral("Lozinka:")), 4, 0);
    cg->addWidget(AddEdit(kCertPasswordEdit, kMaxCertPassword, true), 4, 1, 1, 2);
    vg->addWidget(cert, 2, 0, 1, 3);
    layout->addWidget(vpfr, 2, 0, 1, 2);

    auto* lpfr = new QGroupBox(QStringLiteral("LPFR"), this);
    auto* lg = new QGridLayout(lpfr);
    lg->addWidget(new QLabel(QStringLiteral("URL:"), lpfr), 0, 0);
    lg->addWidget(AddEdit(kLpfrUrlEdit, kMaxAddress), 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("PIN:"), lpfr), 1, 0);
    lg->addWidget(AddEdit(kPinEdit, kMaxPin, true), 1, 1);
    layout->addWidget(lpfr, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);

    // Only the choice of processors in use is connected here. The primary pair has no handler of
    // its own, and its state is read at the next exchange.
    for (int id : {kBothUsedRadio, kLpfrOnlyRadio})
        connect(plat::findControlAs<QRadioButton>(this, id), &QRadioButton::clicked, this, &PfrConfDlg::UpdateStates);
    connect(browse, &QPushButton::clicked, this, &PfrConfDlg::OnCertificateFile);

    values_ = LoadProcessorPage(context.conf.rec);
    // The controls must be filled before UpdateStates, which starts by reading them. In the other
    // order the still empty controls would overwrite the values just loaded.
    UpdateData(false);
    UpdateStates();
}

// Exchanges one masked field with a SecretText. Loading puts the plain value into the edit, which
// hides it on screen; saving stores the typed text first and checks it afterwards, so the value is
// taken even when a check fails.
void PfrConfDlg::Secret(DataExchange& dx, int id, SecretText& value, bool required) {
    auto* edit = qobject_cast<QLineEdit*>(dx.PrepareCtrl(id));
    if (!dx.save()) {
        edit->setText(Text(value.view()));
        return;
    }
    const QString typed = edit->text();
    // The edit holds at most its field; the rest of the capacity is spare.
    value = SecretText(std::u16string_view(reinterpret_cast<const char16_t*>(typed.utf16()),
                                           std::min<size_t>(static_cast<size_t>(typed.size()), SecretText::kCapacity)));
    // The check gets the text as typed, not the copy cut to the capacity.
    CheckText(dx, typed, -1, required);
    // The test for characters that cannot be stored runs only while the page is checking. Plain
    // reads, such as those made by UpdateStates, therefore do not stop on a half-typed secret.
    if (IsChecking() && !IsStorableSecret(value.view()))
        Fail(Text(kForbiddenCharacter));
}

void PfrConfDlg::Exchange(DataExchange& dx) {
    ProcessorPageValues& v = values_;
    // Each pair of radios is exchanged through the id of its first button.
    DDX_Radio(dx, kBothUsedRadio, v.useChoice);
    DDX_Radio(dx, kVpfrPrimaryRadio, v.primaryChoice);
    DDX_Text(dx, kVpfrUrlEdit, v.vpfrUrl);
    CheckText(dx, Text(v.vpfrUrl), -1, true);
    Secret(dx, kPacEdit, v.pac, true);
    DDX_Radio(dx, kCertStoreRadio, v.certSource);
    DDX_Text(dx, kIssuerEdit, v.certIssuer);
    CheckText(dx, Text(v.certIssuer), -1, true);
    DDX_Text(dx, kSerialEdit, v.certSerial);
    CheckText(dx, Text(v.certSerial), -1, true);
    DDX_Text(dx, kCertFileEdit, v.certFile);
    CheckText(dx, Text(v.certFile), -1, true);
    Secret(dx, kCertPasswordEdit, v.certPassword, true);
    DDX_Text(dx, kLpfrUrlEdit, v.lpfrUrl);
    // The PIN is the one secret passed as not required, and the LPFR address above it has no text
    // check, unlike the VPFR address.
    Secret(dx, kPinEdit, v.pin, false);
}

// Brings values and controls into line after a choice. The controls are read, the choices
// normalised, the groups enabled from the result, and the values written back, since normalising
// may have changed a radio the user did not touch.
void PfrConfDlg::UpdateStates() {
    UpdateData(true);
    NormaliseProcessorChoices(values_);
    const ProcessorEnables e = ProcessorEnableGroups(values_);
    // The ids of captions and group boxes are listed along with the fields, so that they grey out
    // together.
    for (int id : std::initializer_list<int>{kVpfrPrimaryRadio, kLpfrPrimaryRadio, 1529, 1530, kVpfrUrlEdit, 1531, kPacEdit, 1532,
                   kCertStoreRadio, kCertFileRadio})
        plat::findControl(this, id)->setEnabled(e.vpfr);
    // The issuer and serial number belong to an installed certificate, while the path and password
    // below belong to a certificate file; each set has its own flag.
    for (int id : std::initializer_list<int>{1516, kIssuerEdit, 1517, kSerialEdit})
        plat::findControl(this, id)->setEnabled(e.certStore);
    for (int id : std::initializer_list<int>{1518, kCertFileEdit, kCertFileButton, 1519, kCertPasswordEdit})
        plat::findControl(this, id)->setEnabled(e.certFile);
    UpdateData(false);
}

void PfrConfDlg::OnCertificateFile() {
    // Reading first gives the chooser the path now in the edit as its starting point, and keeps
    // what was typed in the other fields when everything is written back below.
    UpdateData(true);
    if (!context_.choosers.certificateFile)
        return;
    // When nothing is chosen, the stored path and the controls stay as they are.
    if (auto chosen = context_.choosers.certificateFile(this, Text(values_.certFile))) {
        values_.certFile = chosen->toStdU16String();
        // The new path has to reach its edit before UpdateStates reads the controls, or the old
        // text would replace it again.
        UpdateData(false);
        UpdateStates();
    }
}

int PfrConfDlg::OnApply(bool validate) {
    // As the result of the checks is passed on and not acted upon here, ApplyProcessorPage is
    // called even after a failed check and determines the answer.
    const bool passed = UpdateDataChecked(validate, true);
    return ApplyProcessorPage(values_, context_.conf, validate, passed, context_.processor);
}
