#pragma once
// What the settings dialog and its pages work on: the record, the
// accounting context and link, the processor client and its tax rates, and
// the choosers the program shows (tests install their own).
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/ui/CPrint.h"

class CAcctDbContext;
class CTaxRateTable;
class CTrobConf;
class ProcessorSteps;
class QWidget;
class SettingsLink;

namespace plat {
class PrintTarget;
}

struct SettingsChoosers {
    // An existing file for the certificate, from the current one; nothing
    // when cancelled. The program's is a QFileDialog ("Sertifikat (*)").
    std::function<std::optional<QString>(QWidget* parent, const QString& current)> certificateFile;
    // The print setup over the application's printer; true when one was
    // chosen (the program's is plat::printSetup).
    std::function<bool(QWidget* parent)> printSetup;
    // Opens a web address (the program's is QDesktopServices::openUrl).
    std::function<void(const QUrl&)> openUrl;
    // The application's printer for the QR check (plat::openCurrentPrinter),
    // and a font measurer other than the real fonts' (tests).
    std::function<std::unique_ptr<plat::PrintTarget>()> openPrinter;
    FontMeasurer measurer;
};

// The program's choosers.
SettingsChoosers DefaultSettingsChoosers();

struct SettingsContext {
    CTrobConf& conf;
    CAcctDbContext& accounting;
    SettingsLink& link;
    ProcessorSteps& processor;
    const CTaxRateTable& taxRates;
    SettingsChoosers choosers = DefaultSettingsChoosers();
};
