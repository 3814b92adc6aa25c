/*
 * Builds a static page of labels from the program's version data and the maker texts set at build
 * time. Nothing is exchanged or applied here, and the only active part is the address label, which
 * CHyperLink turns into a link using the opener from the choosers.
 */
#include "register_app/dialogs/settings/AboutDlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "foundation/mlib/Version.h"
#include "register_app/dialogs/settings/CHyperLink.h"
#include "register_app/dialogs/settings/SettingsContext.h"
#include "register_app/document/SoftwareId.h"

QString AboutVersionLine(int softwareId) {
    return QStringLiteral("IB: %1 • Verzija: %2 • Build: %3")
        .arg(softwareId)
        .arg(QString::fromStdU16String(MLib::CVerInfo::GetFileVersion().ToString()))
        .arg(QStringLiteral("036"));
}

AboutDlg::AboutDlg(const SettingsChoosers& choosers, QWidget* parent) : SettingsPage(195, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(QStringLiteral("PC trob"), this);
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    layout->addWidget(product);
    layout->addWidget(AddStatic(1550, AboutVersionLine(doc::SoftwareIdNumber())));
    // Each "|" starts a new label, so "A|B" gives two lines.
    for (const QString& line : QStringLiteral(REGISTER_MAKER_LINES).split(QLatin1Char('|')))
        layout->addWidget(new QLabel(line, this));
    const QString address = QStringLiteral(REGISTER_MAKER_URL);
    layout->addWidget(AddStatic(1551, address));
    layout->addStretch(1);
    // The address label must already exist with id 1551, since Attach looks it up by that id.
    CHyperLink::Attach(this, 1551, address, choosers.openUrl);
}
