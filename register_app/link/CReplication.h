#pragma once
// The accounting link: keeps the register and the accounting database in
// step. It sends the register's finished receipts up, follows the accounting
// side's change journal into the register's goods and customer files,
// answers the accounting side's repair requests and obeys its stop flag.
// Everything runs on the user-interface thread; other registers and the back
// office share the accounting files through their locks.
//
// The link works only at the location Start recorded (accounting path,
// company, premises). The settings page re-points the process's accounting
// context, so every transfer, copy and repair answer first checks that the
// context still points there and otherwise does nothing until the next Start.
#include <functional>
#include <memory>
#include <string>

#include "foundation/recset/DataLocation.h"
#include "register_app/link/JournalChanges.h"
#include "register_app/link/LinkErrorThrottle.h"
#include "register_app/link/ReceiptStore.h"

class CTrobConf;

namespace repl {

class CReplication {
public:
    // The configuration is the application's and outlives the link.
    explicit CReplication(CTrobConf& conf);

    // Connects, takes over the premises data and side files and switches the
    // link on. False only when the configuration allows no link; true in
    // local mode too (database unreachable, or a file error while taking over).
    bool Start();
    // 0 connected and version accepted, 1 not reachable or not openable, -1
    // configuration or version refused (its message shown unless silent).
    int Connect(bool silentFailure);
    // The folder holds "MnCfg.dat" and it opens.
    static bool IsReachable(const std::u16string& path);
    // The accounting path's last folder is the register's business year.
    bool CheckYear(bool silentMessage);
    // One poll of the link timer or after a signed receipt.
    void Poll();

    // Sends the finished receipts not yet stored on the accounting side, one
    // at a time, each counted in "RepTo.dat" only once it is stored. False
    // when a receipt was refused or an error stopped it (logged, throttled).
    bool Upload();
    // Where the upload stores receipts in place of the accounting receipts
    // of the recorded premises (tests).
    void SetReceiptStore(ReceiptStore store) { store_ = std::move(store); }

    // Takes the accounting side's journal entries after "RepCFrom.dat" into
    // the register's goods and customer files; errors are logged, throttled.
    void Download();
    // Makes what the download changes in place of the register's goods and
    // customer files (tests).
    using ChangeTargetFactory = std::function<std::unique_ptr<ChangeTarget>()>;
    void SetChangeTarget(ChangeTargetFactory factory) { changeTarget_ = std::move(factory); }

    // The accounting side's requests: a copy of the register's receipt files
    // into the repair folder, and the restore of their headers from it.
    bool CopyToRepair();
    bool RestoreFromRepair();
    // Steps of Start, reachable for the settings page.
    void CopyPremisesData();
    void CopySideFiles();

    // The maintenance commands: all goods or all customers copied anew.
    // Refused with a message unless ReadyForCopies; a file error is reported.
    bool CopyGoodsFull();
    bool CopyCustomersFull();

    // The context points at the location Start recorded.
    bool AtRecordedLocation() const;
    // Enabled, connected and at the configured path, company and premises:
    // what the full copies and "bck" require before they touch local files.
    bool ReadyForCopies() const;

    // The repair folder: accounting path + "Repair" + company in three digits.
    std::u16string RepairFolder() const;
    std::u16string DataFolder() const;
    int RegisterNo() const;
    // Where Start connected: year folder, company and premises.
    const DataLocation& RecordedLocation() const { return recorded_; }

    int busy = 0;
    int connected = 0;
    int enabled = 0;
    int paused = 0;

    // One throttle per kind, so one failing kind stays quiet while another succeeds.
    LinkErrorThrottle uploadErrors;
    LinkErrorThrottle downloadErrors;
    LinkErrorThrottle recordErrors;

private:
    // Answers the repair requests of the link record; false when the stop
    // flag is set or the record could not be read (no transfer this poll).
    bool AnswerLinkRecord();
    bool StopFlagSet();
    // Runs a copy of new goods or customers (copy(false)); a register table
    // that cannot be read is copied anew whole (copy(true)).
    void CopyIntoRegisterTable(const std::function<void(bool full)>& copy);
    // The recorded company without premises, as the partner tables use it.
    DataLocation PartnerLocation() const;
    // Logs the lines the throttle lets through for this error.
    static void ReportLinkError(LinkErrorThrottle& throttle, const std::u16string& text);
    std::u16string AccountingPath() const;

    CTrobConf& conf_;
    ReceiptStore store_;
    ChangeTargetFactory changeTarget_;
    // The receipt the accounting side refused, 0 while none is; its text is
    // logged once, and the pane shows the error until the upload gets past it.
    int refusedAt_ = 0;
    std::u16string refusedText_;
    // An upload that keeps failing (a full disk, or the same error again):
    // shown once in a box, and the pane shows the error until an upload
    // gets through.
    bool stalled_ = false;
    void UploadFailed(const std::exception& e);
    // Why the last Connect found the database unreachable (the file error).
    std::u16string unreachable_;
    // Where Start connected: the accounting path, company and premises.
    std::u16string recordedPath_;
    DataLocation recorded_;
};

}  // namespace repl
