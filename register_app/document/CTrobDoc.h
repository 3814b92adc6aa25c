#pragma once
// The register's one document: the receipt being entered (its header and
// lines in the receipt set), the running total, paid amount and change, the
// held receipt, and the printout of the last fiscalisation. It owns the
// register's goods and customer files and "Request.dat". The entry form and
// the list view call its operations; every change ends with an update of all
// views, the hint being the current line's number (0 for none). Dialogs,
// the cashier, the link and the printer are the host's (DocumentHost.h).
//
// The total is the sum of the exact line amounts (MLib::LineAmount): every
// change adds or takes one line's amount and rounds to cents, so after any
// number of edits it is the double nearest to the two-decimal sum.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/CTrobHdrSet.h"
#include "fiscal_client/models/InvoiceRequest.h"
#include "fiscal_client/models/InvoiceResult.h"
#include "fiscal_client/processor/MsgItem.h"
#include "foundation/mlib/MFileRegistry.h"
#include "register_app/document/DocumentHost.h"
#include "register_app/document/PrintLine.h"
#include "register_app/document/CTrobView.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"

class CPfrClient;
class CTaxRateTable;
class CTrobConf;

// One list row as narrow code page 1250 texts, each zero-terminated.
struct RowTexts {
    char number[6];     // "%5d"
    char code[15];
    char name[31];
    char unit[4];
    char quantity[13];  // "%12.3f", decimal comma
    char price[13];     // "%12.2f"
    char amount[13];    // "%12.2f"
};

class CTrobDoc {
public:
    static constexpr const char16_t* kRequestFile = u"Request.dat";
    static constexpr int kRequestRecordSize = 80;
    static constexpr int16_t kKindProforma = 1, kKindCopy = 2, kKindTraining = 3, kKindAdvance = 4;
    static constexpr int16_t kRefund = 1;

    // Opens the receipt set of conf's register, the goods and customer files
    // and "Request.dat" in conf's data folder; a file error passes on. The
    // host outlives the document.
    CTrobDoc(CTrobConf& conf, CPfrClient& pfr, const CTaxRateTable& taxRates, doc::DocumentHost& host);
    virtual ~CTrobDoc();
    CTrobDoc(const CTrobDoc&) = delete;
    CTrobDoc& operator=(const CTrobDoc&) = delete;

    // Goods entry: the goods of code, refused unless filed and priced, as a
    // new line of quantity, joined to an equal line when the quantity mode
    // merges (always for a scanner-prefixed code in mode 2). A line appended
    // stays the one being entered, so the quantity typed next replaces its
    // quantity instead of starting another line.
    enum class GoodsEntry { Added, NotFound, NoPrice };
    GoodsEntry EnterGoods(const std::u16string& code, double quantity, bool prefixed);
    // The goods filed under accountingNo as a new line of quantity at price
    // (0: the goods' own), stored at once and joined to an equal line when
    // merge; false when no such goods are filed.
    bool AddGoods(int32_t accountingNo, double quantity, double price, bool merge);
    // The quantity typed for the line being entered, stored.
    void EnterQuantity(double quantity);
    // A line (or goods) is being entered: the quantity field applies to it.
    bool EditingLine() const { return goods_.GetRecordNumber() != 0 && CurrentLineNo() != 0; }

    // Lines and totals.
    void AddLine(bool merge);
    void DeleteLine();
    void NewReceipt(bool checkProcessor);
    void LoadReceipt(int n);
    void HoldReceipt();
    void SelectLineForEdit(int n);
    void SelectLine(int n, CTrobView* sender);
    // Line n's texts, formed from the line vector with a goods lookup of its
    // own: neither the current line, the line before edit nor the current
    // goods change (a list asks for rows at any moment, even inside a
    // dialog's loop).
    const RowTexts& GetRowTexts(int n);
    void RecomputePaid();
    void ApplyLineDiscount();
    void ApplyReceiptDiscount();

    // Payment (TrobDocPay.cpp) and fiscalisation (TrobDocFiscalize.cpp): F9,
    // and the copy and re-send commands. Mode 0 signs the current receipt,
    // mode 1 fetches the one signed under LastRequestId() again. A signed
    // receipt is stored before anything else is tried; what fails after it
    // is shown in one list when Pay ends.
    void Pay();
    bool Fiscalize(int mode);
    // The request of mode under a new request id (mode 0), formed by
    // doc::ReceiptRequest; the receipt, its current line and goods stay as
    // they are.
    std::shared_ptr<io::swagger::client::model::InvoiceRequest> BuildInvoiceRequest(int mode);
    void ClearPrintout();
    void PrintCardSlip();
    static constexpr const char16_t* kNotPrintedText = u"Poslednji račun nije uspešno odštampan!";
    static constexpr const char16_t* kNoLinesText = u"Račun nema nijednu stavku.";
    // An answer without an invoice number: the receipt stays unsigned and in
    // doubt, and the next payment or new receipt fetches it by its id.
    static constexpr const char16_t* kUnknownOutcomeText =
        u"Odgovor PFR-a nije moguće pročitati, pa nije poznato da li je račun potpisan. Račun je sačuvan kao "
        u"nepotpisan i nije prenet; pritisnite F9 ponovo da se preuzme sa PFR-a. ID zahteva: ";
    // The same for a copy or a re-send, which nothing stores.
    static constexpr const char16_t* kUnreadCopyText =
        u"Odgovor PFR-a nije moguće pročitati; ništa nije odštampano. Pokušajte ponovo; ako se greška ponovi, "
        u"proverite PFR. ID zahteva: ";

    // A finished receipt gives way to a new one before F9 unless it can be
    // copied, and before the register menu unless it can be copied or turned
    // back from proforma. True when it gave way.
    bool GiveWayBeforePay();
    void GiveWayBeforeMenu();

    // Predicates of the register menu.
    bool IsEmpty() const;
    bool IsNotCopyOrRefund() const;
    bool CanRefund() const;
    bool CanCopy() const;
    bool CanProforma() const;

    // Receipts of other kinds (TrobDocReceiptKinds.cpp). A stored receipt is chosen in
    // the receipt search; one that is to be paid anew loses its record
    // number and issue time, so paying appends it.
    bool PickPostedReceipt(const CRacFilter& filter);
    void ShowPostedReceipts();
    void MakeRefund();
    void ToggleProforma();
    void SetTraining(bool on);
    // Copies, the re-send of the last printed receipt and consumer-card
    // deposits (TrobDocCardCopy.cpp). The receipt on screen is put back
    // whole after a deposit or a re-send, however they end.
    void MakeCopy();
    void ResendLastRequest();
    void DepositToCard();

    // Views.
    void AddView(CTrobView* view) { views_.AddView(view); }
    void RemoveView(CTrobView* view) { views_.RemoveView(view); }
    void UpdateAllViews(CTrobView* sender, int hint);
    CTrobView* GetFirstView() const { return views_.GetFirstView(); }
    doc::DocumentHost& Host() { return host_; }

    TROBHDR& Header() { return hdrSet_.Header(); }
    const TROBHDR& Header() const { return hdrSet_.Header(); }
    int CurrentLineNo() const { return lines_->GetLineNo(); }
    int LineCount() const { return static_cast<int>(lines_->Lines().size()); }
    const std::vector<TROBROP>& Lines() const { return lines_->Lines(); }
    const TROBROP& CurrentLine() const { return lines_->Line(); }
    // The line being edited as it was when selected: its amount leaves the
    // total when the line is stored again.
    const TROBROP& LineBeforeEdit() const { return savedLine_; }
    // The stored record the receipt on screen was loaded from or written
    // to; 0 for one not stored.
    int RecordOnScreen() const { return hdrSet_.GetRecNo(); }
    // The goods of the line being entered or last looked up; GoodsFound is
    // false when the record holds none that is filed.
    const RbRecord& CurrentGoods() const { return goods_.Rec(); }
    bool GoodsFound() const { return goods_.GetRecordNumber() != 0; }
    bool Finished() const { return finished_ != 0; }
    bool Held() const { return held_ != 0; }
    double Paid() const { return paid_; }
    double Change() const { return change_; }
    // The unsigned last receipt has been put on screen once: the next new
    // receipt asks whether it may leave the file.
    bool UnsignedOffered() const { return unsignedOffered_ != 0; }
    // The number the requests carry as the invoice number.
    const std::u16string& SoftwareId() const { return softwareId_; }
    // The request of the last printout; empty when none was printed.
    const std::u16string& LastRequestId() const { return lastRequestId_; }
    // The last request went without a cashier, so its printout names none.
    bool WithoutCashier() const { return noCashier_ != 0; }
    CTrobConf& Conf() { return conf_; }
    CPfrClient& Pfr() { return pfr_; }
    const CTaxRateTable& TaxRates() const { return taxRates_; }
    MLib::MFileRef& RequestFile() { return requestFile_; }
    // Per-entry payments of the register's receipts signed at or after since
    // (CTrobHdrSet::SumPaymentsSince); a file error passes on.
    void SumPaymentsSince(double out[8], int64_t since) { hdrSet_.SumPaymentsSince(out, since); }
    // The register's customer file, the consumer cards' balances.
    CTrobKup& Customers() { return *customers_; }

protected:
    // Whether the unsigned last receipt may leave the receipt file (a new
    // receipt deletes it, holding it takes it out). When it refuses it shows
    // its own message.
    // Refuses while an invoice noted for it is in doubt: a receipt the
    // processor may have signed is never deleted.
    virtual bool UnsignedReceiptMayGo();
    // The receipt on screen marked finished or not, for a subclass that
    // starts from a given state.
    void SetFinished(bool finished) { finished_ = finished ? 1 : 0; }

private:
    using InvoiceResultPtr = std::shared_ptr<io::swagger::client::model::InvoiceResult>;
    // Sends the request of mode; the answer with its request id, null when
    // nothing was signed that this call knows of. An answer to an earlier
    // request in doubt is applied to its own receipt, and this call's
    // request counts as not sent.
    // noteRecord > 0: the request is noted for that record before it
    // leaves, and not sent when the note cannot be written.
    InvoiceResultPtr TakeAnswer(int mode, std::string& requestId, MsgList& errors, int noteRecord = 0);
    // Where the answer given to ApplyAnswer came from. A fetched invoice
    // counts only when it is the receipt's own; the receipt is h, or, for a
    // fetch the register holds no receipt for (a re-send, a copy), unknown.
    enum class AnswerOf { Creation, FetchForReceipt, FetchForNoReceipt };
    // The answer's invoice number and time into h; a flagged answer, or a
    // fetched one that is not the receipt's own, is fetched once more, a
    // time still unreadable is the clock's. False, h untouched, when no
    // invoice number could be read: nothing may pass for signed then.
    bool ApplyAnswer(InvoiceResultPtr& answer, const std::string& requestId, MsgList& errors, TROBHDR& h,
                     AnswerOf of = AnswerOf::Creation);
    // "Request.dat" and the printout (unless the local processor prints).
    void PrintAnswer(const io::swagger::client::model::InvoiceResult& answer, int mode,
                     const std::string& requestId, MsgList& errors);
    bool FiscalizeInto(int mode, MsgList& errors);
    // A signed refund, unless proforma or training, is signed once more as
    // a copy, which the register prints; nothing of the copy is stored.
    static bool TakesCopy(const TROBHDR& h);
    // The copy of the signed refund on screen, as it stands after the refund.
    void SignRefundCopy(MsgList& errors);
    // What a signed receipt on screen gets after its printout, paid at once
    // or resolved from a doubt: the refund's copy, the card's charge and slips.
    void FinishSigned(MsgList& errors);
    // The receipt into the receipt file (a refund negated in the copy
    // written), then, when signed, the counter; unsigned, it is marked so
    // (TROBHDR::kStoredUnsigned). Only an unsigned record past the counter
    // is rewritten in place.
    void StoreReceipt(bool isSigned);
    void WriteRequestFile(const std::u16string& id);
    void ChargeCard();
    // A signed receipt past the counter (a cut between storing the receipt
    // and the counter) takes the counter up to it when its lines are whole;
    // false when it stays out of the counter because they are not. One in
    // doubt is left to the doubt's resolution.
    bool RepairCounter();
    bool RestoreLinesPastTheCount(int n);

    // The document's side of an invoice in doubt ("RequestRec.dat").
    enum class Doubt { None, Resolved, Stands };
    bool NoteDoubt(const std::string& requestId, int record, MsgList& errors);
    // The answer to requestId is stored: the client's doubt ends, then the note.
    void EndDoubt(const std::string& requestId);
    // Fetches the noted invoice: stored and printed when it was signed.
    // screenFinished: the receipt on screen was that one and is finished.
    Doubt ResolveNotedDoubt(bool& screenFinished);
    // False while the doubt stands (the answer names no invoice, or the
    // noted record cannot take it).
    bool ApplyEarlier(InvoiceResultPtr answer, const std::string& requestId, MsgList& errors, bool& screenFinished);

    void StartReceipt(bool checkProcessor, bool unsignedMayGo);
    // The stored record beyond the counter that is on screen.
    bool ShowsUnsignedLast();
    void FormatRow(RowTexts& row, int n, const TROBROP& line, const RbRecord& item) const;
    void RefuseTaxLabel();
    // A new line of quantity at price for the goods just found, stored.
    void AddFoundGoods(double quantity, double price, bool merge);

    // The receipt on screen put aside while a command makes another current.
    class ScreenReceipt;
    // A finished or stored receipt becomes one to pay anew, not the record
    // it came from: paying appends it and stamps its own time. The invoice
    // number and processor time stay as its referent document.
    void StartAnew();

    TROBROP savedLine_{};
    int rowTextsLine_ = 0;
    std::u16string softwareId_;
    uint8_t noCashier_ = 0;
    // The printout of the last fiscalisation, printed by the host.
    std::u16string lastRequestId_;
    std::vector<PrintLine> printLines_;
    std::string qrImage_;  // GIF or PNG bytes; empty: no picture
    CTrobHdrSet hdrSet_;
    CTrobRopSet* lines_ = nullptr;
    CTrobRb goods_;
    std::unique_ptr<CTrobKup> customers_;
    uint8_t held_ = 0;
    RowTexts rowTexts_{};
    uint8_t finished_ = 0;
    int32_t unsignedOffered_ = 0;
    double paid_ = 0;
    double change_ = 0;
    CTrobConf& conf_;
    CPfrClient& pfr_;
    const CTaxRateTable& taxRates_;
    doc::DocumentHost& host_;
    MLib::MFileRef requestFile_;
    CDocViews views_;
    // The goods lookup of the row texts and the request, which leaves the
    // current goods alone.
    CTrobRb rowGoods_;
};
