/*
 * Supplies the choosers the running program uses, each a thin wrapper over Qt or the platform
 * layer. The certificate chooser turns the empty string QFileDialog returns on cancel into
 * nullopt, so callers need not test for an empty path. The measurer is left unset, and
 * QrSideMillimetres then installs none.
 */
#include "register_app/dialogs/settings/SettingsContext.h"

#include <QDesktopServices>
#include <QFileDialog>

#include "platform/qt/PrintTarget.h"

SettingsChoosers DefaultSettingsChoosers() {
    SettingsChoosers c;
    c.certificateFile = [](QWidget* parent, const QString& current) -> std::optional<QString> {
        const QString chosen = QFileDialog::getOpenFileName(parent, QString(), current,
                                                            QStringLiteral("Sertifikat (*)"));
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen;
    };
    c.printSetup = [](QWidget* parent) { return plat::printSetup(parent); };
    c.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    c.openPrinter = [] { return plat::openCurrentPrinter(); };
    return c;
}
