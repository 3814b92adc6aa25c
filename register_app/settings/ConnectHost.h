#pragma once
// What the settings loop and the configure-and-connect loop need of the
// application besides the record, the link and the processor client: the
// settings dialog, the printer selection and the message list.
#include <string>
#include <string_view>

class ConnectHost {
public:
    virtual ~ConnectHost() = default;

    // The settings dialog, modal; true when it ended with OK.
    virtual bool RunSettingsDialog() = 0;
    // Makes the named printer the application's printer.
    virtual bool SelectPrinterByName(const std::u16string& name) = 0;
    // Severity 0 none, 1 warning, 2 error.
    virtual void ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity,
                               bool writeToLog) = 0;
};
