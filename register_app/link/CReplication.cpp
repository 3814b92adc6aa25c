#include "register_app/link/CReplication.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CTrobHdrSet.h"
#include "accounting_db/CTrobRopSet.h"
#include "accounting_db/CTvcCom.h"
#include "foundation/mlib/FileError.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/NumberedName.h"
#include "foundation/mlib/Version.h"
#include "foundation/recset/CLog.h"
#include "foundation/recset/PremisesRecord.h"
#include "foundation/users/UserRecord.h"
#include "foundation/users/UsersFileCheck.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/utf.h"
#include "register_app/link/CustomerCopy.h"
#include "register_app/link/GoodsCopy.h"
#include "register_app/link/RegisterFiles.h"
#include "register_app/link/LinkFiles.h"
#include "register_app/link/LinkHost.h"
#include "register_app/link/YearFolders.h"
#include "register_app/settings/CTrobConf.h"

namespace repl {
namespace {

constexpr char16_t kConnectFailed[] =
    u"Nije uspelo povezivanje na bazu podataka poslovnog objekta. Replikacija nije startovana.";
constexpr char16_t kWrongYear[] = u"Putanja do knjigovodstvene baze ne ukazuje na tekuću poslovnu godinu!";
constexpr char16_t kConnectedLog[] = u"PC Trob povezana na bazu podataka poslovnog objekta.";
constexpr char16_t kLocalMode[] =
    u"Replikacija nije inicijalizovana jer Vesbo baza podataka nije dostupna. Pokrenut je lokalni režim rada.";
constexpr char16_t kNotLinked[] = u"Trob nije povezana sa bazom Vesboa.";
constexpr char16_t kConnectionLost[] = u"Prekinuta je konekcija sa Vesbo bazom.";
constexpr char16_t kConnectionBack[] = u"Uspostavljena je konekcija sa Vesbo bazom.";
constexpr char16_t kLinkError[] = u"VESBO GREŠKA";
constexpr char16_t kUploadStalled[] = u"Računi kase se ne prenose u Vesbo bazu:\n";
constexpr char16_t kCompanyTooLarge[] = u"Broj preduzeća (%s) nije dozvoljen za kasu: najveći je 999.";
constexpr char16_t kPremisesTooLarge[] = u"Broj poslovnog objekta (%s) nije dozvoljen za kasu: najveći je 99.";
constexpr char16_t kUsersFileDamaged[] =
    u"Fajl korisnika Uscfg.dat u Vesbo bazi je oštećen i nije preuzet. Kasa koristi svoju kopiju.";

// The register's build number inside its major version.
constexpr unsigned kOwnBuild = 36;

std::u16string Folder(std::u16string_view base, std::u16string_view name) {
    MLib::MPath p(base);
    p.Append(name);
    return p.Text();
}

std::u16string Format(std::u16string_view pattern, std::initializer_list<std::u16string> args) {
    std::u16string out;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::u16string Number(long long n) { return sys::fromUtf8(std::to_string(n)); }

// The company and premises numbers name the link's files ("XXX", "XX"): a
// number the name cannot hold would name no file of its own.
bool FitsNumberedName(std::u16string_view tmpl, int number) {
    try {
        MLib::MakeNumberedName(tmpl, number);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// One receipt by identity: register, issue time and invoice number; an
// empty header is nobody's receipt.
bool SameReceipt(const TROBHDR& a, const TROBHDR& b) {
    return !a.IsEmpty() && a.registerNo == b.registerNo && a.issueTime == b.issueTime &&
           std::equal(std::begin(a.invoiceNo), std::end(a.invoiceNo), std::begin(b.invoiceNo));
}

// busy for the length of a transfer, also when it ends by an exception.
class BusyScope {
public:
    explicit BusyScope(int& busy) : busy_(busy) { busy_ = 1; }
    ~BusyScope() { busy_ = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& busy_;
};

// Only the company folder is the link's to make, inside a year folder that
// is there: a year folder that has gone (a share unmounted beneath its mount
// point) is a database that cannot be reached, never one to make anew.
void MakeCompanyFolder(const std::u16string& year, const std::u16string& company) {
    if (mkdir(sys::toUtf8(company).c_str(), 0777) == 0 || errno == EEXIST)
        return;
    if (errno == ENOENT || errno == ENOTDIR)
        throw MLib::FileError(MLib::kBadPath, year);
    // Anything else the copies out of it meet again, and leave the register's own.
}

bool InFolder(const std::u16string& path, const std::u16string& folder) {
    MLib::MPath parent(path);
    std::u16string name;
    parent.SplitLast(name).RemoveTrailingSeparator();
    MLib::MPath own(folder);
    own.RemoveTrailingSeparator();
    return parent.Text() == own.Text();
}

std::u16string ErrorText(const std::exception& e) {
    if (const auto* file = dynamic_cast<const MLib::FileError*>(&e))
        return file->ErrorMessage();
    return sys::fromUtf8(e.what());
}

}  // namespace

CReplication::CReplication(CTrobConf& conf) : conf_(conf) {}

std::u16string CReplication::AccountingPath() const { return conf_.rec.accountingPath.get(); }

std::u16string CReplication::DataFolder() const { return conf_.DataFolder(); }

int CReplication::RegisterNo() const { return conf_.rec.registerNo; }

std::u16string CReplication::RepairFolder() const {
    return Folder(Folder(recordedPath_, u"Repair"), MLib::MakeNumberedName(u"XXX", recorded_.GetCompany()));
}

bool CReplication::IsReachable(const std::u16string& path) {
    return !path.empty() && FileOpens(Folder(path, u"MnCfg.dat"));
}

bool CReplication::CheckYear(bool silentMessage) {
    const std::u16string path = AccountingPath();
    if (path.empty())
        return false;
    const std::optional<int> year = PathYear(path);
    if (year && *year == conf_.businessYear)
        return true;
    Report(kWrongYear, silentMessage, false, 1, true);
    return false;
}

int CReplication::Connect(bool silentFailure) {
    bool allowed = conf_.rec.companyId != 0 && conf_.rec.premisesId != 0;
    if (allowed && !FitsNumberedName(u"XXX", conf_.rec.companyId)) {
        Report(Format(kCompanyTooLarge, {Number(conf_.rec.companyId)}), false, false, 1, true);
        allowed = false;
    } else if (allowed && !FitsNumberedName(u"XX", conf_.rec.premisesId)) {
        Report(Format(kPremisesTooLarge, {Number(conf_.rec.premisesId)}), false, false, 1, true);
        allowed = false;
    }
    if (!allowed || !CheckYear(false)) {
        Report(kConnectFailed, silentFailure, false, 1, true);
        return -1;
    }
    const std::u16string path = AccountingPath();
    unreachable_.clear();
    if (!IsReachable(path)) {
        const std::u16string cfg = Folder(path, u"MnCfg.dat");
        const int e = OpenError(cfg);
        unreachable_ = MLib::FileError(sys::fileCauseOf(e ? e : ENOENT, sys::FileOp::Open), cfg).ErrorMessage();
        return 1;
    }
    CAcctDbContext* context = CAcctDbContext::Current();
    if (!context)
        return 1;
    try {
        context->SetDatabaseFolder(path);
        context->SetCompanyAndPremises(conf_.rec.companyId, conf_.rec.premisesId);
    } catch (const MLib::FileError& e) {
        unreachable_ = e.ErrorMessage();
        return 1;
    }
    const unsigned p = MLib::CVerInfo::GetProductVersion().Get();
    const unsigned least = context->GetMnCfg().GetLeastRegisterVersion();
    if (least <= p * 1000 + kOwnBuild)
        return 0;
    Report(Format(u"Verzija aktivnog programa je %s.Za rad sa tekućom verzijom baze (%s) Vesboa potrebana je PC "
                  u"Trob vezije %s ili novija.",
                  {MLib::MVersion(p).ToString(), MLib::MVersion(context->GetMnCfg().GetDatabaseVersion()).ToString(),
                   MLib::MVersion(least).ToString()}),
           false, true, 2, true);
    return -1;
}

bool CReplication::Start() {
    // Its boxes run nested loops in which the timer polls.
    enabled = 0;
    const int r = Connect(true);
    if (r == -1)
        return false;
    Log(kConnectedLog);
    // Local mode says what failed.
    auto localMode = [this](const std::u16string& why) {
        Report(why.empty() ? std::u16string(kLocalMode) : kLocalMode + (u"\n" + why), false, false, 1, true);
        connected = 0;
        enabled = 0;
        SetIndicator(kLinkLost);
        return true;
    };
    if (r == 1)
        return localMode(unreachable_);
    recordedPath_ = AccountingPath();
    recorded_ = DataLocation::FromFolder(recordedPath_, conf_.rec.companyId, conf_.rec.premisesId);
    // The precisions go with the location: a start broken off by a copy
    // below leaves the link at its location, and an upload from there (the
    // new year's) must not post amounts rounded to whole dinars.
    const CMnCfg& cfg = CAcctDbContext::Current()->GetMnCfg();
    PriceDecimals = cfg.GetAmountDecimals();
    QuantityDecimals = cfg.GetQuantityDecimals();
    try {
        CopyPremisesData();
        CopySideFiles();
        connected = 1;
        if (!StopFlagSet()) {
            Log(u"Kopiranje novih artikala u bazu kase.");
            CopyIntoRegisterTable([this](bool full) {
                // A file of another record size is no use: all goods anew.
                full = CTrobRb::CheckFormat(DataFolder()) || full;
                CRobaSet goods(recorded_);
                CPorez taxes(recorded_);
                // A copy of new goods only would leave a damaged index as it is.
                CTrobRb registerGoods(DataFolder(), CTrobRb::Open::ForCopy);
                CopyGoods(full || registerGoods.NeedsFullCopy(), goods, taxes, registerGoods);
            });
            Log(u"Kopiranje novih kupaca u bazu kase.");
            CopyIntoRegisterTable([this](bool full) {
                CKomitent partners(PartnerLocation());
                CTrobKup customers(DataFolder(), CTrobKup::Open::ForCopy);
                CopyCustomers(full || customers.NeedsFullCopy(), partners, customers);
            });
        }
    } catch (const MLib::FileError& e) {
        return localMode(e.ErrorMessage());
    }
    enabled = 1;
    Poll();
    return true;
}

// The register's goods and customers are copies of the accounting's, so a
// table of them that cannot be read is made again from it. One that cannot
// be made either is shown, and the link goes on for the receipts' sake. A
// failure on the accounting side passes on: the database cannot be reached.
void CReplication::CopyIntoRegisterTable(const std::function<void(bool full)>& copy) {
    const auto own = [this](const MLib::FileError& e) { return InFolder(e.Path(), DataFolder()); };
    try {
        copy(false);
        return;
    } catch (const MLib::FileError& e) {
        if (!own(e))
            throw;
        Log(e.ErrorMessage());
    }
    try {
        copy(true);
    } catch (const MLib::FileError& e) {
        if (!own(e))
            throw;
        Report(e.ErrorMessage(), false, false, 1, true);
    }
}

DataLocation CReplication::PartnerLocation() const {
    DataLocation location = DataLocation::WithPremises(recorded_, 0);
    location.SetNeedsPremises(0);
    return location;
}

bool CReplication::CopyCustomersFull() {
    if (!ReadyForCopies()) {
        Report(kNotLinked, false, false, 1, true);
        return false;
    }
    try {
        CKomitent partners(PartnerLocation());
        CTrobKup customers(DataFolder(), CTrobKup::Open::ForCopy);
        CopyCustomers(true, partners, customers);
        return true;
    } catch (const MLib::FileError& e) {
        e.ReportError();
        return false;
    }
}

bool CReplication::CopyGoodsFull() {
    if (!ReadyForCopies()) {
        Report(kNotLinked, false, false, 1, true);
        return false;
    }
    try {
        CTrobRb::CheckFormat(DataFolder());
        CRobaSet goods(recorded_);
        CPorez taxes(recorded_);
        CTrobRb registerGoods(DataFolder(), CTrobRb::Open::ForCopy);
        CopyGoods(true, goods, taxes, registerGoods);
        return true;
    } catch (const MLib::FileError& e) {
        e.ReportError();
        return false;
    }
}

bool CReplication::StopFlagSet() {
    CTvcCom record(recorded_);
    return record.GetStopFlag() != 0;
}

bool CReplication::AtRecordedLocation() const {
    const CAcctDbContext* context = CAcctDbContext::Current();
    if (!context || recordedPath_.empty())
        return false;
    const DataLocation& now = context->GetLocation();
    return now.GetYearFolderIndex() >= 0 && now.IsSame(recorded_);
}

bool CReplication::ReadyForCopies() const {
    return enabled && connected && AtRecordedLocation() && AccountingPath() == recordedPath_ &&
           conf_.rec.companyId == recorded_.GetCompany() && conf_.rec.premisesId == recorded_.GetPremises();
}

void CReplication::Poll() {
    if (!enabled || paused)
        return;
    const bool reachable = IsReachable(recordedPath_);
    if (connected && !reachable) {
        Log(kConnectionLost);
        SetIndicator(kLinkLost);
        connected = 0;
        return;
    }
    if (!connected) {
        if (!reachable)
            return;
        Log(kConnectionBack);
        SetIndicator(kLinkConnected);
    }
    connected = 1;
    if (busy || !AtRecordedLocation())
        return;
    if (!AnswerLinkRecord())
        return;
    Upload();
    Download();
}

bool CReplication::AnswerLinkRecord() {
    const int registerNo = conf_.rec.registerNo;
    try {
        CTvcCom record(recorded_);
        if (record.GetRepairCopyRequest() && record.GetRegisterFlag(registerNo) == 0 && CopyToRepair())
            record.ToggleRegisterFlag(registerNo);
        if (record.GetRepairRestoreRequest() && record.GetRegisterFlag(registerNo) != 0 && RestoreFromRepair())
            record.ToggleRegisterFlag(registerNo);
        if (record.GetStopFlag()) {
            SetIndicator(kLinkStopped);
            return false;
        }
    } catch (const std::exception& e) {
        // A stop flag that could not be read may be set: no transfer this
        // poll, and the pane keeps what it shows.
        ReportLinkError(recordErrors, ErrorText(e));
        return false;
    }
    recordErrors.Reset();
    // A refused receipt or a stalled upload keeps its error in the pane
    // until the upload gets through.
    if (!refusedAt_ && !stalled_)
        SetIndicator(kLinkConnected);
    return true;
}


bool CReplication::Upload() {
    BusyScope scope(busy);
    if (!AtRecordedLocation())
        return false;
    const ReceiptStore store = store_ ? store_ : AccountingReceiptStore(recorded_, DataFolder());
    const std::u16string data = DataFolder();
    const int registerNo = conf_.rec.registerNo;
    int k = 0;
    std::u16string invoice;
    try {
        int32_t n = ReadCounter(data, kRepToFile);
        CTrobHdrSet own(data, registerNo);
        const int c = own.GetReceiptCounter();
        if (n > c) {
            // The receipt files were replaced: receipts above the counter
            // would otherwise never go up.
            Log(sys::fromUtf8("RepTo.dat (" + std::to_string(n) + ") je iznad brojača računa kase (" +
                              std::to_string(c) + "): spušten na " + std::to_string(c) + "."));
            n = c;
            WriteCounter(data, kRepToFile, n);
        }
        for (k = n + 1; k <= c; ++k) {
            // Sent without its lines, or with another receipt's, it would
            // move the wrong goods: it waits, and so do the ones after it.
            if (!own.LinesWhole(k)) {
                TROBHDR broken;
                own.ReadRecord(&broken, k);
                invoice = broken.GetInvoiceNo();
                throw ReceiptRefused(u"stavke računa nisu cele u datoteci kase.", 0);
            }
            own.GoTo(k);
            if (own.Header().processorTime == 0 && k > 1) {
                TROBHDR before;
                own.ReadRecord(&before, k - 1);
                // Written here first, so a retry sends the same bytes.
                own.Header().processorTime = before.processorTime;
                own.WriteHeaderOnly();
            }
            TROBHDR header = own.Header();
            header.sourceRecord = k;
            invoice = header.GetInvoiceNo();
            store(header, own.Lines().Lines());
            WriteCounter(data, kRepToFile, k);
        }
    } catch (const ReceiptRefused& e) {
        if (refusedAt_ != k || refusedText_ != e.Text())
            Log(u"Račun " + Number(k) + u" (" + invoice + u") nije prenet u Vesbo bazu: " + e.Text());
        refusedAt_ = k;
        refusedText_ = e.Text();
        SetPaneText(kLinkError, true);
        return false;
    } catch (const std::exception& e) {
        UploadFailed(e);
        return false;
    } catch (...) {
        UploadFailed(std::runtime_error("Nepoznata greška."));
        return false;
    }
    uploadErrors.Reset();
    if (refusedAt_ || stalled_) {
        refusedAt_ = 0;
        refusedText_.clear();
        stalled_ = false;
        SetIndicator(kLinkConnected);
    }
    return true;
}

void CReplication::UploadFailed(const std::exception& e) {
    const std::u16string text = ErrorText(e);
    ReportLinkError(uploadErrors, text);
    // A full disk does not clear by itself; any other error may be a lock
    // held for a moment, until it comes again.
    const auto* file = dynamic_cast<const MLib::FileError*>(&e);
    const bool full = file && file->Cause() == MLib::kDiskFull;
    if (!full && uploadErrors.RepeatCount() < 2)
        return;
    if (!stalled_) {
        stalled_ = true;
        Report(kUploadStalled + text, false, false, 1, true);
    }
    SetPaneText(kLinkError, true);
}

void CReplication::Download() {
    BusyScope scope(busy);
    if (!AtRecordedLocation())
        return;
    const std::u16string data = DataFolder();
    int32_t m = 0;
    bool read = false;
    try {
        m = ReadCounter(data, kRepCFromFile);
        read = true;
        CLog journal(recorded_);
        const int32_t last = journal.GetRecordCount();
        if (m > last) {
            // A new journal: taking it again from the start changes nothing twice.
            Log(sys::fromUtf8("RepCFrom.dat (" + std::to_string(m) + ") je iza poslednjeg unosa žurnala (" +
                              std::to_string(last) + "): izmene se preuzimaju od početka."));
            m = 0;
        }
        const std::vector<LogChange> items = journal.CollectChanges(recorded_.GetCompany(), m + 1, true);
        if (!items.empty()) {
            const std::unique_ptr<ChangeTarget> target =
                changeTarget_ ? changeTarget_()
                              : std::make_unique<RegisterFilesTarget>(recorded_, PartnerLocation(), data);
            ApplyChanges(items, recorded_.GetCompany(), recorded_.GetPremises(), *target, m);
        }
        WriteCounter(data, kRepCFromFile, m);
        downloadErrors.Reset();
    } catch (const std::exception& e) {
        ReportLinkError(downloadErrors, ErrorText(e));
        if (read) {
            try {
                WriteCounter(data, kRepCFromFile, m);
            } catch (const std::exception&) {
            }
        }
    }
}

void CReplication::ReportLinkError(LinkErrorThrottle& throttle, const std::u16string& text) {
    for (const std::u16string& line : throttle.Add(text))
        Log(line);
}

void CReplication::CopyPremisesData() {
    const CAcctDbContext* context = CAcctDbContext::Current();
    const auto premises = context ? context->GetPremisesRecord(conf_.rec.companyId, conf_.rec.premisesId) : nullptr;
    if (!premises)
        return;
    ConfRecord& rec = conf_.rec;
    for (int i = 0; i < 3; ++i)
        rec.premisesText[i].setRaw(premises->GetMemo(i + 1));
    rec.premisesFlagA = premises->GetKind() != 0 && premises->GetValue444() != 0 ? 0 : 1;
    rec.maxRegisters = static_cast<int16_t>(premises->GetMaxRegisterNumber());
    rec.consumerCards = static_cast<int16_t>(premises->GetConsumerIdAtPayment());
    rec.printCardSlip = static_cast<int16_t>(premises->GetPrintCardSlip());
    rec.premisesFlagB = static_cast<int16_t>(premises->GetFlagB());
    rec.allowGoodsSearch = static_cast<int16_t>(premises->GetGoodsSearchOnEmptyCode());
    rec.maxChequeChangePct.set(premises->GetMaxChequeChangePct());
    rec.payDialogOption = static_cast<int16_t>(premises->GetPayDialogOption());
    rec.allowDiscount = static_cast<int16_t>(premises->GetLineDiscountsAllowed());
    rec.maxDiscountPct.set(premises->GetMaxDiscountPct());
    rec.cardPaymentSlot = premises->GetCardPaymentEntry();
    for (int i = 0; i < 7; ++i)
        rec.paymentType[i] = static_cast<int16_t>(premises->GetPaymentType(i));
    conf_.Save();
}

void CReplication::CopySideFiles() {
    const std::u16string path = AccountingPath();
    const std::u16string data = DataFolder();
    const std::u16string company = Folder(path, MLib::MakeNumberedName(u"XXX", conf_.rec.companyId));
    MakeCompanyFolder(path, company);
    // A failed copy leaves the register's own copy; the next start tries again.
    if (CopyFileAtomically(data, path, users::kUsersFileName, users::IsUsableUsersFile) == EBADMSG)
        Log(kUsersFileDamaged);
    CopyFileAtomically(data, company, MLib::MakeNumberedName(u"SpKeyXX.dat", conf_.rec.premisesId));
    CopyFileAtomically(data, company, MLib::MakeNumberedName(u"VagaXX.dat", conf_.rec.premisesId));
}

bool CReplication::CopyToRepair() {
    if (!AtRecordedLocation())
        return false;
    const std::u16string folder = RepairFolder();
    const std::u16string data = DataFolder();
    const int registerNo = conf_.rec.registerNo;
    return CopyFileAtomically(folder, data, MLib::MakeNumberedName(CTrobHdrSet::kFileName, registerNo)) == 0 &&
           CopyFileAtomically(folder, data, MLib::MakeNumberedName(CTrobRopSet::kFileName, registerNo)) == 0;
}

bool CReplication::RestoreFromRepair() {
    if (!AtRecordedLocation())
        return false;
    const std::u16string folder = RepairFolder();
    const int registerNo = conf_.rec.registerNo;
    const std::u16string hdrName = MLib::MakeNumberedName(CTrobHdrSet::kFileName, registerNo);
    const std::u16string ropName = MLib::MakeNumberedName(CTrobRopSet::kFileName, registerNo);
    auto refuse = [&](const std::u16string& why) {
        Log(u"Računi kase nisu vraćeni iz foldera " + folder + u": " + why);
        return false;
    };
    // Opening the record files would create them empty: a missing copy must
    // not read as "no receipts".
    if (!FileOpens(Folder(folder, hdrName)) || !FileOpens(Folder(folder, ropName)))
        return refuse(u"nema kopije računa.");
    CTrobHdrSet repair(folder, registerNo);
    CTrobHdrSet own(DataFolder(), registerNo);
    const int n = repair.GetRecordCount();
    if (n == 0)
        return refuse(u"kopija nema nijedan račun.");
    const int ownCount = own.GetRecordCount();
    if (ownCount == 0)
        return refuse(u"kasa nema nijedan račun.");
    const int oldCounter = own.GetReceiptCounter();
    int skipped = 0;
    const int last = std::min(n, ownCount);
    for (int k = 1; k <= last; ++k) {
        repair.GoTo(k);
        own.GoTo(k);
        TROBHDR& mine = own.Header();
        const TROBHDR& copy = repair.Header();
        if (!SameReceipt(copy, mine)) {
            ++skipped;
            Log(u"Račun " + Number(k) + u" iz foldera " + folder + u" nije račun kase " + Number(registerNo) +
                u" i nije preuzet.");
            continue;
        }
        const int32_t firstLine = mine.firstLine;
        const int32_t lineCount = mine.lineCount;
        mine = copy;
        // The register's own lines stay where they are.
        mine.firstLine = firstLine;
        mine.lineCount = lineCount;
        own.WriteHeaderOnly();
    }
    // Never lowered (a lower counter would drop signed receipts as unsigned),
    // never raised past the receipts this file holds, nor over one stored
    // unsigned: a refused refund carries the sale's number and would go up.
    int raised = std::min(n, ownCount);
    for (int k = oldCounter + 1; k <= raised; ++k) {
        TROBHDR stored;
        own.ReadRecord(&stored, k);
        if (stored.sourceRecord == TROBHDR::kStoredUnsigned) {
            raised = k - 1;
            break;
        }
    }
    const int counter = std::max(oldCounter, raised);
    own.GoTo(ownCount);
    own.WriteWithCounter(counter);
    const std::u16string data = DataFolder();
    const int32_t oldSent = ReadCounter(data, kRepToFile);
    // Lowering is always safe (a stored receipt is found again by identity);
    // raising could skip receipts never sent.
    const int32_t sent = std::min<int32_t>(oldSent, n);
    WriteCounter(data, kRepToFile, sent);
    Log(u"Vraćanje računa kase iz foldera " + folder + u": brojač " + Number(oldCounter) + u" -> " +
        Number(counter) + u", " + kRepToFile + u" " + Number(oldSent) + u" -> " + Number(sent) +
        (skipped ? u", preskočeno " + Number(skipped) : std::u16string()) + u".");
    return true;
}

}  // namespace repl
