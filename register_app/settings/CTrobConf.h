#pragma once
// The register's configuration: the record of "TrobCfg.dat" in the data
// folder, and three values that are never stored (the data folder's business
// year, the settings dialog's snapshot, the training-receipt mode).
//
// The file is written whole through the atomic writer, mode 0600: it holds
// three scrambled secrets, and a torn write would load as defaults with the
// secrets gone. File errors are MLib::MFileException, reported before they
// are passed on.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "register_app/settings/ConfRecord.h"

class ConnectHost;
class SettingsLink;

class CTrobConf {
public:
    // Converts the register's receipt file to the current layout; false when
    // it could not (its own message was shown).
    using ReceiptConverter = std::function<bool(const std::u16string& folder, int registerNo)>;

    static constexpr int kCurrentVersion = 3;

    // Defaults, Load, Upgrade, Save (always: a missing file is created, an
    // upgraded record is stored at once), InitBusinessYear.
    explicit CTrobConf(const std::u16string& dataFolder, ReceiptConverter convert = {});

    void Load();
    void Save();
    void Upgrade();
    bool IsComplete() const;

    void TakeSnapshot();
    // False when no snapshot is held.
    bool IsChanged() const;
    // Nothing happens when no snapshot is held.
    void RestoreSnapshot();
    void DropSnapshot();

    // complete = 0, then Save; the record is unchanged when Save fails.
    void MarkIncomplete();
    // Refuses (std::invalid_argument, record and file unchanged) a path that
    // code page 1250 cannot hold without loss or that is longer than 239
    // bytes: a changed or cut path would point elsewhere.
    void SetAccountingPath(const std::u16string& path);
    // Whether SetAccountingPath takes the path.
    static bool IsStorableAccountingPath(std::u16string_view path);
    void InitBusinessYear();

    // The settings dialog (through host) until the record is complete or
    // the dialog is cancelled; the link is paused meanwhile. A complete
    // record then starts the link and selects the printer, results unused.
    // False when the dialog was cancelled.
    bool SettingsLoop(bool force, SettingsLink& link, ConnectHost& host);

    // False when the last upgrade could not convert the receipt file: the
    // record stays at version 2 so the next start tries again, and start-up
    // must not open a receipt file it cannot read.
    bool ReceiptFileConverted() const { return receiptFileConverted_; }
    const std::u16string& Path() const { return path_; }
    std::u16string DataFolder() const;

    ConfRecord rec{};
    int32_t businessYear = 0;
    uint8_t training = 0;

private:
    static void ApplyDefaults(ConfRecord& record);
    void Write(const ConfRecord& record);

    std::u16string path_;
    std::unique_ptr<ConfRecord> snapshot_;
    ReceiptConverter convert_;
    bool receiptFileConverted_ = true;
};
