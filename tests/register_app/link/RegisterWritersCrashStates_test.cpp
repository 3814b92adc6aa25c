// The register's own writers over a model of the disk (tests/support/CrashDisk.h):
// a sale paid and stored in the receipt file, the link's start (premises
// data, side files, new goods and customers copied, the poll that uploads
// and posts the receipts into the accounting), the full copies of goods
// and of customers, a sale on the consumer card and a refund of a posted
// sale chosen in the receipt search, each a register process on the real
// code, in sequences of up to two per family, some of them killed with
// their last writes unsynced (the next process then meets what the killed
// one left in the page cache). Every file they touch, the
// accounting's year folder with the premises subfolder and the register's
// data folder, lies in the modelled folder; the processor is the
// in-process simulator.
//
// At each sync point every state the budget allows is met as the register
// meets it next: the till's look-ups outside any update, the tables locked
// (their recovery) with indexes that agree, the link started (connected, as
// the accounting is reachable), the document opened, a sale paid, and a
// poll. Then every table is one whole state the script went through, every
// receipt is whole or absent with the counter at its last (a receipt the
// document offers again is paid with F9 first, as the cashier does), a
// receipt the processor signed is never missing, the next sale is paid,
// every receipt is stored and posted in the accounting once (header, lines,
// turnover items, stock), nothing twice and no line without its header; a
// card receipt's card amount is its customer's debt once, and a refund
// follows the sale it takes back and names it to the processor.
//
// CI-sized by default (a few states a point: every check is a whole
// register's start, sale and poll); the full run and a single script:
// CrashExplorer.h.

// First: cpprest, which the processor fixture brings, defines a macro U.
#include "tests/register_app/link/PostingWorld.h"

#include <cpprest/json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "accounting_db/CKomitent.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/CRobaSet.h"
#include "accounting_db/CRop.h"
#include "accounting_db/CTrobRacSet.h"
#include "accounting_db/Premises.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/recset/CLog.h"
#include "platform/sys/clock.h"
#include "platform/sys/presenter.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/document/ReceiptSearch.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "register_app/link/LinkFiles.h"
#include "tests/fiscal_client/processor/PfrFixture.h"
#include "tests/register_app/document/TestDocumentHost.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/CrashDisk.h"
#include "tests/support/CrashExplorer.h"
#include "tests/support/StoredReceipts.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr int kRegister = 1;
constexpr double kInitialStock = 10'000;
constexpr int64_t kClockBase = 1'767'261'000;  // 2026-01-01
constexpr int kBusinessYear = 2025;
// The payment slot the premises names for the consumer card.
constexpr int kCardSlot = 2;
constexpr char16_t kCardId[] = u"K1";
constexpr char16_t kLocalMode[] =
    u"Replikacija nije inicijalizovana jer Vesbo baza podataka nije dostupna. Pokrenut je lokalni režim rada.";

// The goods and customer codes the till looks up.
const char16_t* const kGoodsCodes[] = {u"1", u"2", u"3", u"4"};
const char16_t* const kCustomerCodes[] = {u"K1", u"K2"};

// Where a world's folders lie within its root, and who it is.
struct Where {
    fs::path year, data;  // relative to the root
    int company = 0, premises = 0;
    std::vector<int> articles;  // premises records of the goods, by code
    int customer = 0;           // K1's partner record, its card's customer
};

// The clock of the processes: each step pays at its own time.
int64_t g_now = kClockBase;

// Boxes are answered OK and kept: a crash state that makes the register ask
// something is judged by its text, not stopped.
class KeptBoxes final : public sys::Presenter {
public:
    int messageBox(const sys::MessageBoxRequest& request) override {
        texts.push_back(sys::toUtf8(request.text));
        return 1;
    }
    std::optional<std::u16string> saveFileName(const sys::SaveFileRequest&) override { return std::nullopt; }
    void help(unsigned) override {}
    void beep(int, int) override {}
    void messageBeep(unsigned) override {}
    void setClipboardText(const std::u16string&) override {}

    std::vector<std::string> texts;

private:
    sys::ScopedPresenter scope_{this};
};

// One register process on a world's folders: its configuration, processor
// client on the simulated local processor, link and, once asked, document.
class Process {
public:
    // refunded: the invoice numbers of the sales this run refunded.
    Process(const Where& w, const fs::path& root, std::set<std::u16string>& refunded)
        : where_(w),
          refunded_(&refunded),
          data_(sys::fromUtf8((root / w.data).string())),
          year_(sys::fromUtf8((root / w.year).string())),
          conf_(data_) {
        conf_.rec.registerNo = kRegister;
        conf_.rec.companyId = static_cast<int16_t>(w.company);
        conf_.rec.premisesId = static_cast<int16_t>(w.premises);
        conf_.SetAccountingPath(year_);
        conf_.rec.paymentType[1] = 1;  // cash
        client_ = std::make_unique<CPfrClient>(table_, data_);
        state_.emplace(client_.get());
        client_->InitLpfr();
        client_->ChooseProcessor(true, true, false);
        client_->LoadTaxRates(true);
        link_ = std::make_unique<repl::CReplication>(conf_);
        host_.cashier = doc::Cashier{3, u"Petar"};
        host_.poll = [this] {
            if (link_->enabled)
                link_->Poll();
        };
        host_.database = [this] { return link_->enabled && link_->connected; };
        host_.postedSearch = [this, loc = DataLocation::FromFolder(year_, w.company, w.premises)](
                                 const CRacFilter& filter) { return NewestSaleNotRefunded(loc, filter); };
        // As the cashier fills the payment dialog: a card sale names the
        // card (its look-up puts what the card can take on its slot) and
        // pays the rest in cash; a refund goes back onto the card it names,
        // else in cash, and names its buyer, which a refund must.
        host_.payment = [this](doc::PaymentLogic& p) {
            p.Init();
            if (card_) {
                p.cardId = kCardId;
                p.LookUpCard();
            }
            const double cash = p.Cash();
            if (p.IsRefund() && p.Header().cardCustomer != 0)
                p.SetSlot(kCardSlot, p.amount);
            else
                p.SetSlot(1, MLib::RoundTo(p.amount - p.SlotValue(kCardSlot), 2));
            p.Taken(cash);
            if (!card_ && !p.IsRefund())
                doc::SplitBuyerText(u"", p.buyerCode, p.buyerIdText);
            if (p.IsRefund() && p.buyerCode.empty()) {
                p.buyerCode = u"10";
                p.buyerIdText = u"0101990710019";
            }
            if (const auto failure = p.Check()) {
                refusal_ = sys::toUtf8(failure->message);
                return false;
            }
            p.CommitBuyer();
            return p.PayEnabled();
        };
    }
    ~Process() {
        doc_.reset();
        link_.reset();
        state_.reset();
        client_.reset();
    }

    // "" when the link started connected.
    std::string Start(link_test::RecordingHost& linkHost) {
        linkHost.messages.clear();
        if (!link_->Start())
            return "the start failed";
        for (const link_test::Message& m : linkHost.messages)
            if (m.text.find(kLocalMode) != std::u16string::npos)
                return "the start went to local mode: " + sys::toUtf8(m.text);
        if (link_->enabled != 1 || link_->connected != 1)
            return "the link is not on after its start";
        return "";
    }
    repl::CReplication& Link() { return *link_; }

    // The document opened as the till opens it.
    void Open() {
        if (!doc_) {
            doc_ = std::make_unique<CTrobDoc>(conf_, *client_, table_, host_);
            doc_->NewReceipt(true);
        }
    }
    // A receipt the document offers again (stored unsigned, its answer in
    // doubt) paid as the cashier does, with F9. "" when none is offered or
    // it was finished.
    std::string PayOffered() {
        Open();
        if (doc_->IsEmpty() || doc_->Finished())
            return "";
        // Stored unsigned, a refund carries the number of the sale it takes back.
        const bool refund = doc_->Header().transaction == CTrobDoc::kRefund;
        const std::u16string reference = doc_->Header().GetInvoiceNo();
        doc_->Pay();
        if (!doc_->Finished())
            return "the receipt offered again was not finished";
        if (refund)
            refunded_->insert(reference);
        return "";
    }
    // A sale at the till: two of goods 1, one of goods 3, in cash or on
    // K1's consumer card. A receipt offered again is paid first, as it
    // stands: the goods are a new receipt's. "" when it was finished.
    std::string PaySale(bool card = false) {
        if (std::string w = PayOffered(); !w.empty())
            return w;
        if (doc_->Finished())
            doc_->NewReceipt(true);
        if (doc_->EnterGoods(u"1", 2, false) != CTrobDoc::GoodsEntry::Added ||
            doc_->EnterGoods(u"3", 1, false) != CTrobDoc::GoodsEntry::Added)
            return "the goods are not found";
        card_ = card;
        refusal_.clear();
        doc_->Pay();
        card_ = false;
        if (!doc_->Finished())
            return "the sale was not finished" + (refusal_.empty() ? "" : ": the payment refused, " + refusal_);
        if (card && (doc_->Header().cardCustomer == 0 || doc_->Header().payments[kCardSlot] <= 0))
            return "the card sale was not paid on the card";
        return "";
    }
    // Whether the posted receipts hold a sale this run has not refunded.
    bool HasSaleToRefund() {
        CRacFilter sales(false);
        sales.SetKinds({0});
        sales.SetTransactions({0});
        return NewestSaleNotRefunded(DataLocation::FromFolder(year_, where_.company, where_.premises), sales)
            .has_value();
    }
    // The register menu's refund on an empty receipt: the newest posted sale
    // not refunded yet chosen in the search, then paid with F9. reference:
    // the sale's invoice number. "" when the refund was finished.
    std::string PayRefund(std::u16string& reference) {
        Open();
        if (doc_->Finished())
            doc_->NewReceipt(true);
        if (!doc_->IsEmpty())
            return "a receipt is on the screen before the refund";
        doc_->MakeRefund();
        if (doc_->IsEmpty() || doc_->Header().transaction != CTrobDoc::kRefund)
            return "no sale was chosen to refund";
        reference = doc_->Header().GetInvoiceNo();
        ++g_now;  // a moment after the sale: its own issue time
        refusal_.clear();
        doc_->Pay();
        if (!doc_->Finished())
            return "the refund was not finished" + (refusal_.empty() ? "" : ": the payment refused, " + refusal_);
        refunded_->insert(reference);
        return "";
    }

private:
    // The receipt search, as the cashier uses it: the newest row first, the
    // sales already refunded passed over. The processor dates the receipts
    // by its own clock, so the search looks up to its now.
    std::optional<doc::PickedReceipt> NewestSaleNotRefunded(const DataLocation& loc, const CRacFilter& filter) {
        doc::ReceiptSearch search(loc, kBusinessYear, filter);
        const int64_t now = std::max<int64_t>(g_now, std::time(nullptr));
        search.Search(now, now - doc::kSearchDays, now - doc::kSearchDays, u"");
        for (int row = 0; row < static_cast<int>(search.Rows().size()); ++row) {
            if (refunded_->count(search.Row(row).header.GetInvoiceNo()))
                continue;
            CTrobHdrSet& chosen = search.Load(row);
            doc::PickedReceipt picked;
            picked.header = chosen.Header();
            picked.lines = chosen.Lines().Lines();
            return picked;
        }
        return std::nullopt;
    }

    Where where_;
    std::set<std::u16string>* refunded_;
    bool card_ = false;
    std::string refusal_;  // what the payment dialog refused last
    std::u16string data_, year_;
    CTrobConf conf_;
    CTaxRateTable table_;
    std::unique_ptr<CPfrClient> client_;
    std::optional<ScopedProcessorStateSource> state_;
    std::unique_ptr<repl::CReplication> link_;
    doc_test::TestDocumentHost host_;
    std::unique_ptr<CTrobDoc> doc_;
};

std::u16string Folder(const fs::path& root, const fs::path& relative) {
    return sys::fromUtf8((root / relative).string());
}

// The till's look-ups, outside any update: "code=price" per code, "-" when
// it finds none.
std::string GoodsLookUps(const std::u16string& data) {
    CTrobRb t(data);
    std::string out;
    for (const char16_t* code : kGoodsCodes)
        out += t.FindByCode(code) ? sys::toUtf8(t.Rec().GetCode()) + "=" + std::to_string(t.Rec().GetPrice()) + " "
                                  : "- ";
    return out;
}
std::string CustomerLookUps(const std::u16string& data) {
    CTrobKup t(data);
    std::string out;
    for (const char16_t* id : kCustomerCodes)
        out += t.FindById(id) ? sys::toUtf8(t.Rec().GetCode()) + "=" + std::to_string(t.Rec().GetCardLimit()) + " "
                              : "- ";
    return out;
}

// The receipt file as a reader finds it: each record its issue time,
// signed or not, and its lines (or that they are not whole).
struct Receipts {
    std::vector<std::string> list;
    int counter = 0;

    std::string Text() const {
        std::string out = "counter " + std::to_string(counter) + ", " + std::to_string(list.size()) + " stored:";
        for (const std::string& r : list)
            out += " [" + r + "]";
        return out;
    }
};
Receipts ReadReceipts(const std::u16string& data) {
    StoredReceipts r(data, kRegister);
    Receipts out;
    out.counter = r.Counter();
    for (int n = 1; n <= r.Count(); ++n) {
        const TROBHDR h = r.Header(n);
        if (h.IsEmpty()) {
            out.list.push_back("empty");
            continue;
        }
        std::string s = std::to_string(ByValue(h.issueTime) - kClockBase) +
                        (h.GetInvoiceNo().empty() ? " unsigned" : " signed") + " total " +
                        std::to_string(ByValue(h.total));
        if (!r.Set().LinesWhole(n)) {
            out.list.push_back(s + " lines not whole");
            continue;
        }
        for (const TROBROP& l : r.Lines(n))
            s += " " + std::to_string(ByValue(l.goods)) + "x" + std::to_string(ByValue(l.quantity));
        out.list.push_back(s);
    }
    return out;
}

// The receipts once the next F9 finished the one stored unsigned, its
// answer in doubt (the last, not counted yet).
std::vector<std::string> FinishedByF9(const Receipts& r) {
    std::vector<std::string> list = r.list;
    constexpr std::string_view kUnsigned = " unsigned ";
    if (!list.empty() && r.counter + 1 == static_cast<int>(list.size()))
        if (const size_t at = list.back().find(kUnsigned); at != std::string::npos)
            list.back().replace(at, kUnsigned.size(), " signed ");
    return list;
}

// What a step left, as the live run read it after the step.
struct Boundary {
    std::string goods, customers;
    Receipts receipts;
};
Boundary ReadBoundary(const std::u16string& data) {
    return {GoodsLookUps(data), CustomerLookUps(data), ReadReceipts(data)};
}

// "" when the next process finds a table as it was before or after the
// step the crash cut.
std::string OneOf(const char* what, const std::string& found, const std::vector<std::string>& allowed) {
    for (const std::string& a : allowed)
        if (a == found)
            return "";
    std::string out = std::string(what) + " finds [" + found + "], the script's were:";
    for (const std::string& a : allowed)
        out += " [" + a + "]";
    return out;
}

// Every receipt the register counted is stored and posted in the
// accounting once, and nothing else is there: "" when so.
std::string PostedOnce(const fs::path& root, const Where& w) {
    const std::u16string data = Folder(root, w.data);
    const DataLocation loc = DataLocation::FromFolder(Folder(root, w.year), w.company, w.premises);
    StoredReceipts own(data, kRegister);
    const int counter = own.Counter();
    const int sent = repl::ReadCounter(data, repl::kRepToFile);
    if (sent != counter)
        return "\"RepTo.dat\" holds " + std::to_string(sent) + ", the counter " + std::to_string(counter);
    CTrobRacSet stored(loc, true);
    std::map<std::pair<int, int64_t>, int> seen;  // identity -> headers
    int headers = 0;
    int64_t claimedLines = 0;
    for (int n = 1; n <= stored.GetRecordCount(); ++n) {
        TROBHDR h;
        stored.Files().ReadHeader(n, h);
        if (h.IsEmpty())
            continue;
        ++headers;
        ++seen[{ByValue(h.registerNo), ByValue(h.issueTime)}];
        claimedLines += ByValue(h.lineCount);
    }
    const int lines = stored.Files().Headers().Lines().GetRecordCount();
    if (lines != claimedLines)
        return "the accounting's receipt lines: " + std::to_string(lines) + " stored, its headers name " +
               std::to_string(claimedLines);
    if (headers != counter)
        return std::to_string(headers) + " receipts in the accounting, " + std::to_string(counter) + " counted";
    CRop turnover(loc);
    std::map<int, double> moved;
    for (int k = 1; k <= counter; ++k) {
        own.Set().GoTo(k);
        const TROBHDR h = own.Set().Header();
        const std::string which = "receipt " + std::to_string(k);
        if (const int times = seen[{ByValue(h.registerNo), ByValue(h.issueTime)}]; times != 1)
            return which + " is in the accounting " + std::to_string(times) + " times";
        const StoredReceipt s = stored.FindStored(h);
        if (!s.posted)
            return which + " is not posted";
        TROBHDR kept;
        stored.Files().ReadHeader(s.record, kept);
        if (ByValue(kept.sourceRecord) != k)
            return which + " is stored as record " + std::to_string(ByValue(kept.sourceRecord)) + "'s";
        const size_t items = KeyedRecords(turnover.NumberIndex(), static_cast<uint32_t>(kept.posting)).size();
        if (items != own.Set().Lines().Lines().size())
            return which + " has " + std::to_string(items) + " turnover items for " +
                   std::to_string(own.Set().Lines().Lines().size()) + " lines";
        for (const TROBROP& line : own.Set().Lines().Lines())
            moved[ByValue(line.goods)] += ByValue(line.quantity);
    }
    CRobaSet goods(loc);
    for (const int a : w.articles) {
        ROBAREC rec;
        goods.ReadByPremises(rec, a);
        if (ByValue(rec.o.stock) != kInitialStock - moved[a])
            return "article " + std::to_string(a) + " has " + std::to_string(ByValue(rec.o.stock)) +
                   " in stock, its receipts leave " + std::to_string(kInitialStock - moved[a]);
    }
    if (std::string e = turnover.CheckIndexes(); !e.empty())
        return "the turnover's indexes: " + e;
    if (std::string e = CheckGoodsIndexes(goods); !e.empty())
        return "the goods indexes: " + e;
    return "";
}

// The invoice numbers of the sales the register counted.
std::set<std::u16string> CountedSales(const std::u16string& data) {
    StoredReceipts own(data, kRegister);
    std::set<std::u16string> out;
    for (int k = 1; k <= own.Counter(); ++k)
        if (const TROBHDR h = own.Header(k); h.transaction != CTrobDoc::kRefund)
            out.insert(h.GetInvoiceNo());
    return out;
}

// "" when every refund the register sent the processor names one of the
// sales as the receipt it refers to (the copy signed after a refund names
// the refund itself).
std::string RefundsRefer(const std::vector<processor_sim::CapturedRequest>& requests,
                         const std::set<std::u16string>& sales) {
    for (const processor_sim::CapturedRequest& r : requests) {
        web::json::value body;
        try {
            body = web::json::value::parse(r.body);
        } catch (const std::exception&) {
            continue;
        }
        const auto text = [&](const char* key) {
            return body.is_object() && body.has_field(key) && body.at(key).is_string() ? body.at(key).as_string()
                                                                                      : std::string();
        };
        if (text("transactionType") != "Refund" || text("invoiceType") == "Copy")
            continue;
        if (!sales.count(sys::fromUtf8(text("referentDocumentNumber"))))
            return "a refund was sent referring to [" + text("referentDocumentNumber") + "], no sale counted";
    }
    return "";
}

bool NegatedLines(const std::vector<TROBROP>& refund, const std::vector<TROBROP>& sale) {
    if (refund.size() != sale.size())
        return false;
    for (size_t i = 0; i < refund.size(); ++i)
        if (ByValue(refund[i].goods) != ByValue(sale[i].goods) || ByValue(refund[i].price) != ByValue(sale[i].price) ||
            ByValue(refund[i].quantity) != -ByValue(sale[i].quantity))
            return false;
    return true;
}

// What the card receipts and the refunds the register counted leave:
// each refund follows a sale of its lines not refunded before; each card
// receipt's card amount is one customer debt of the receipt in the
// accounting, no other receipt has one, and the customer's totals are its
// debts, each once. "" when so.
std::string CardDebtsAndRefunds(const fs::path& root, const Where& w) {
    const DataLocation loc = DataLocation::FromFolder(Folder(root, w.year), w.company, w.premises);
    StoredReceipts own(Folder(root, w.data), kRegister);
    CTrobRacSet stored(loc, true);
    CKupZad debts(loc);
    std::vector<std::vector<TROBROP>> open;  // the counted sales not refunded
    int cardReceipts = 0;
    for (int k = 1; k <= own.Counter(); ++k) {
        own.Set().GoTo(k);
        const TROBHDR h = own.Set().Header();
        const std::vector<TROBROP> lines = own.Set().Lines().Lines();
        const std::string which = "receipt " + std::to_string(k);
        if (h.transaction == CTrobDoc::kRefund) {
            auto sale = std::find_if(open.rbegin(), open.rend(),
                                     [&](const std::vector<TROBROP>& l) { return NegatedLines(lines, l); });
            if (sale == open.rend())
                return which + ", a refund, has no sale before it that it takes back";
            open.erase(std::next(sale).base());
        } else {
            open.push_back(lines);
        }
        const StoredReceipt s = stored.FindStored(h);
        if (!s.posted)
            return which + " is not posted";
        debts.FindDocument(w.premises, s.record);
        const KUPZAD d = debts.Record();
        if (h.cardCustomer == 0) {
            if (ByValue(d.partner) != 0)
                return which + " names no card, yet owes partner " + std::to_string(ByValue(d.partner));
            continue;
        }
        ++cardReceipts;
        if (ByValue(d.partner) != ByValue(h.cardCustomer))
            return which + " names card customer " + std::to_string(ByValue(h.cardCustomer)) + ", its debt partner " +
                   std::to_string(ByValue(d.partner));
        if (ByValue(d.amount) != MLib::RoundTo(ByValue(h.payments[kCardSlot]), 2))
            return which + "'s debt is " + std::to_string(ByValue(d.amount)) + ", its card paid " +
                   std::to_string(ByValue(h.payments[kCardSlot]));
    }
    double charged = 0, paid = 0;
    int owed = 0;
    for (int n = 1; n <= debts.GetRecordCount(); ++n) {
        KUPZAD d;
        debts.ReadRecord(&d, n);
        if (ByValue(d.partner) == 0)
            continue;
        ++owed;
        if (ByValue(d.partner) == w.customer)
            (ByValue(d.kind) < 0 ? charged : paid) += ByValue(d.amount);
    }
    if (owed != cardReceipts)
        return std::to_string(owed) + " customer debts in the accounting, " + std::to_string(cardReceipts) +
               " card receipts counted";
    const auto totals = PartnerTotals(acct_build::PartnerLocation(Folder(root, w.year), w.company, 0), w.customer);
    if (totals != std::make_pair(charged, paid))
        return "K1's totals are " + std::to_string(totals.first) + " charged, " + std::to_string(totals.second) +
               " paid; its debts " + std::to_string(charged) + " and " + std::to_string(paid);
    if (std::string e = debts.CheckIndexes(); !e.empty())
        return "the customer debts' indexes: " + e;
    return "";
}

// The register's writers, each a process of the register.
enum class Op {
    Pay,       // a sale paid, the link not started (its poll does nothing)
    Start,     // the link's start: premises data, side files, new goods and customers, a poll
    PayPost,   // the link's start, then a sale paid and polled: uploaded and posted
    GoodsFull, // the link's start, then every goods record copied anew
    KupFull,   // the link's start, then every customer copied anew
    CardPost,  // the link's start, then a sale on K1's consumer card paid and polled
    Refund,    // the link's start, then the newest posted sale not refunded (one paid first when none) refunded
};
struct Step {
    Op op;
    int kill = 0;
};
struct Letter {
    std::string name;
    Step step;
};
const Letter kPay{"a sale paid", {Op::Pay}};
const Letter kStart{"a start", {Op::Start}};
const Letter kPayPost{"a start and a sale paid and posted", {Op::PayPost}};
const Letter kGoodsFull{"a start and a full copy of goods", {Op::GoodsFull}};
const Letter kKupFull{"a start and a full copy of customers", {Op::KupFull}};
const Letter kCardPost{"a start and a card sale paid and posted", {Op::CardPost}};
const Letter kRefund{"a start and a sale refunded", {Op::Refund}};
// Killed at its last sync, every write since the one before it unsynced
// (a full run: at each of its syncs).
const Letter kPayKilled{"a sale paid, killed", {Op::Pay, kLastSync}};
const Letter kPayPostKilled{"a start and a sale paid and posted, killed", {Op::PayPost, kLastSync}};
const Letter kGoodsFullKilled{"a start and a full copy of goods, killed", {Op::GoodsFull, kLastSync}};
const Letter kKupFullKilled{"a start and a full copy of customers, killed", {Op::KupFull, kLastSync}};
const Letter kRefundKilled{"a start and a sale refunded, killed", {Op::Refund, kLastSync}};

// On tmpfs where there is one: every state is laid out in files anew.
class RegisterWritersCrashStates : private link_test::ScopedTmpfsFolders, public PfrTest {
protected:
    RegisterWritersCrashStates() {
        lpfr.Logic().SetPin("1234");
        year.Open();
        where.company = year.AddCompany({.name = "Prodavnica"});
        where.premises = year.AddPremises(where.company, {.name = "Objekat 1"});
        const fs::path root = year.dir.path();
        where.year = year.YearPath().lexically_relative(root);
        where.data = fs::path(sys::toUtf8(year.DataFolder())).lexically_relative(root);
        PriceDecimals = 2;
        QuantityDecimals = 3;
        const DataLocation loc = DataLocation::FromFolder(year.YearFolder(), where.company, where.premises);
        loc.CreateFolder();
        {
            CObjMnp file(MLib::MPath(year.YearFolder()), where.company);
            file.GoTo(where.premises);
            file.Record().maxRegisterNumber = 8;
            // Consumer cards asked at payment, paid on the card slot, slips printed.
            file.Record().consumerIdAtPayment = 1;
            file.Record().printCardSlip = 1;
            file.Record().cardPaymentEntry = kCardSlot;
            file.Save();
        }
        year.Context().SetCompanyAndPremises(where.company, where.premises);
        AddTaxRate(loc, {4, 20, 0, "PDV"});  // label Ђ, which the processor defines
        const DataLocation partners = PartnerLocation(year, where.company);
        {
            CRobaSet goods(loc);
            for (const char* code : {"1", "2", "3"})
                where.articles.push_back(
                    AddArticle(goods, {.code = code, .name = "Artikal", .tax = 1, .price = 10, .stock = kInitialStock}));
        }
        where.customer = AddPartner(partners, {.name = "Kupac", .code = "K1", .flags = 0x08, .limit = 100});
        // The register started once: it holds goods 1..3 and customer K1.
        {
            Process first(where, root, refunded);
            EXPECT_EQ(first.Start(linkHost), "");
        }
    }
    // The accounting side changed since the register's last start: goods 2
    // repriced and K1's limit raised, which only a full copy brings (the
    // journal counter is past them), and goods 4 and customer K2 added,
    // which a start's copy of new records brings.
    void ChangeTheAccounting() {
        const DataLocation loc = DataLocation::FromFolder(year.YearFolder(), where.company, where.premises);
        const DataLocation partners = PartnerLocation(year, where.company);
        {
            CRobaSet goods(loc);
            goods.GoToPremisesRecord(where.articles[1]);
            goods.Record().o.price = 99;
            goods.Write();
            where.articles.push_back(
                AddArticle(goods, {.code = "4", .name = "Artikal", .tax = 1, .price = 40, .stock = kInitialStock}));
        }
        {
            CKomitent k(partners);
            k.GoToCompanyRecord(1);
            k.Record().company.limit = 999;
            k.Write();
        }
        AddPartner(partners, {.name = "Kupac 2", .code = "K2", .flags = 0x08, .limit = 200});
        repl::WriteCounter(year.DataFolder(), repl::kRepCFromFile, CLog(loc).GetRecordCount());
    }

    ~RegisterWritersCrashStates() override {
        PriceDecimals = savedPrice;
        QuantityDecimals = savedQuantity;
    }

    // The folder holds the template world alone.
    void Lay(const fs::path& folder) {
        refunded.clear();
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove_all(e.path());
        fs::copy(year.dir.path(), folder, fs::copy_options::recursive);
    }

    // One step as its own register process.
    // mark: the step's first part is done (a start before the rest); what
    // the tables hold then is one of its states.
    void Do(const fs::path& root, const Step& s, std::string& wrong, const std::string& name,
            const std::function<void()>& mark = [] {}) {
        Process p(where, root, refunded);
        std::string w;
        switch (s.op) {
        case Op::Pay:
            w = p.PaySale();
            break;
        case Op::Start:
            w = p.Start(linkHost);
            break;
        case Op::PayPost:
            w = p.Start(linkHost);
            mark();
            if (w.empty())
                w = p.PaySale();
            break;
        case Op::GoodsFull:
            w = p.Start(linkHost);
            mark();
            if (w.empty() && !p.Link().CopyGoodsFull())
                w = "the full copy of goods failed";
            break;
        case Op::KupFull:
            w = p.Start(linkHost);
            mark();
            if (w.empty() && !p.Link().CopyCustomersFull())
                w = "the full copy of customers failed";
            break;
        case Op::CardPost:
            w = p.Start(linkHost);
            mark();
            if (w.empty())
                w = p.PaySale(true);
            break;
        case Op::Refund:
            w = p.Start(linkHost);
            mark();
            if (w.empty())
                w = p.PayOffered();  // a refund offered again takes back its sale
            if (w.empty() && !p.HasSaleToRefund()) {
                w = p.PaySale();
                mark();
            }
            if (w.empty()) {
                lpfr.ClearRequests();
                std::u16string reference;
                w = p.PayRefund(reference);
                if (w.empty())
                    w = RefundsRefer(lpfr.Requests(), {reference});
            }
            break;
        }
        if (!w.empty())
            wrong += name + ": " + w + "\n";
    }

    // The next register on a state: the till's look-ups, the tables locked
    // and checked, the link started, the document opened, a sale paid and
    // the link polled. "" when every property holds.
    std::string MeetAsTheNextRegister(const fs::path& root, const std::vector<Boundary>& window) {
        const std::u16string data = Folder(root, where.data);
        std::vector<std::string> goods, customers;
        for (const Boundary& b : window) {
            goods.push_back(b.goods);
            customers.push_back(b.customers);
        }
        std::string look, kup;
        if (std::string w = crashAttemptTwice("the till's look-ups", [&] {
                look = GoodsLookUps(data);
                kup = CustomerLookUps(data);
            });
            !w.empty())
            return w;
        if (std::string w = OneOf("the goods look-up", look, goods); !w.empty())
            return w;
        if (std::string w = OneOf("the customer look-up", kup, customers); !w.empty())
            return w;
        std::string indexes;
        if (std::string w = crashAttemptTwice("the register's tables locked", [&] {
                CTrobRb g(data);
                CTrobKup c(data);
                LockSet locks;
                g.AddWriteLocks(locks);
                c.AddWriteLocks(locks);
                locks.UnlockAll();
                indexes = g.CheckIndexes() + c.CheckIndexes();
            });
            !w.empty())
            return w;
        if (!indexes.empty())
            return "the register's indexes: " + indexes;
        boxes.texts.clear();
        g_now = kClockBase + 100'000;
        std::string started, offered, paid, posted, cards, references;
        Receipts before, after;
        std::set<std::u16string> noRefunds;
        if (std::string w = crashAttemptTwice("the next register", [&] {
                lpfr.ClearRequests();
                Process p(where, root, noRefunds);
                started = p.Start(linkHost);
                look = GoodsLookUps(data);
                kup = CustomerLookUps(data);
                indexes = CTrobRb(data).CheckIndexes() + CTrobKup(data).CheckIndexes();
                offered = p.PayOffered();
                before = ReadReceipts(data);
                host.shown.clear();
                paid = p.PaySale();
                for (const std::u16string& l : host.Lines())
                    if (!paid.empty())
                        paid += " / shown: " + sys::toUtf8(l);
                after = ReadReceipts(data);
                posted = PostedOnce(root, where);
                cards = posted.empty() ? CardDebtsAndRefunds(root, where) : "";
                references = RefundsRefer(lpfr.Requests(), CountedSales(data));
            });
            !w.empty())
            return w;
        if (!started.empty())
            return started;
        if (std::string w = OneOf("after the start, the goods look-up", look, startedGoods); !w.empty())
            return w;
        if (std::string w = OneOf("after the start, the customer look-up", kup, startedCustomers); !w.empty())
            return w;
        if (!indexes.empty())
            return "after the start, the register's indexes: " + indexes;
        if (!boxes.texts.empty())
            return "the register asks: " + boxes.texts.front();
        if (!offered.empty())
            return offered;
        bool whole = false;
        for (const Boundary& b : window)
            whole |= b.receipts.list == before.list || FinishedByF9(b.receipts) == before.list;
        if (!whole) {
            std::string out = "the opened document finds " + before.Text() + ", the script's were:";
            for (const Boundary& b : window)
                out += " {" + b.receipts.Text() + "}";
            return out;
        }
        if (before.counter != static_cast<int>(before.list.size()))
            return "the opened document finds " + before.Text();
        if (!paid.empty())
            return "the next sale: " + paid;
        if (after.list.size() != before.list.size() + 1 || after.counter != static_cast<int>(after.list.size()))
            return "after the next sale: " + after.Text();
        if (!posted.empty())
            return "after the next sale's poll: " + posted;
        if (!references.empty())
            return "the receipt offered again: " + references;
        return cards.empty() ? "" : "after the next sale's poll: " + cards;
    }

    // "" when what a killed register left, as the next one reads it, is
    // whole: each table one the script's steps or a copy leave, every
    // receipt before the kill still stored, and the new ones whole (the
    // counter is the next register's to mend as it opens the document,
    // which the states after the kill judge).
    std::string KilledLeaves(const Boundary& left, const std::vector<Boundary>& window) const {
        std::vector<std::string> goods = startedGoods, customers = startedCustomers;
        for (const Boundary& b : window) {
            goods.push_back(b.goods);
            customers.push_back(b.customers);
        }
        if (std::string w = OneOf("the goods look-up", left.goods, goods); !w.empty())
            return w;
        if (std::string w = OneOf("the customer look-up", left.customers, customers); !w.empty())
            return w;
        const std::vector<std::string>& before = window.front().receipts.list;
        const std::vector<std::string>& now = left.receipts.list;
        if (now.size() < before.size() || !std::equal(before.begin(), before.end(), now.begin()))
            return "the receipts were " + window.front().receipts.Text() + ", now " + left.receipts.Text();
        for (const std::string& r : now)
            if (r == "empty" || r.find("not whole") != std::string::npos)
                return "the receipts are " + left.receipts.Text();
        return "";
    }

    // What the next register finds after a start: the tables as the start
    // leaves the template, or as the full copies do.
    void LearnStartedTables() {
        TempDir d;
        Lay(d.path());
        std::string ignored;
        Do(d.path(), {Op::Start}, ignored, "");
        const std::u16string data = Folder(d.path(), where.data);
        startedGoods.push_back(GoodsLookUps(data));
        startedCustomers.push_back(CustomerLookUps(data));
        Do(d.path(), {Op::GoodsFull}, ignored, "");
        Do(d.path(), {Op::KupFull}, ignored, "");
        startedGoods.push_back(GoodsLookUps(data));
        startedCustomers.push_back(CustomerLookUps(data));
        EXPECT_EQ(ignored, "");
    }

    // Every sequence of up to most letters (a CI-sized run: each letter
    // alone and a sample of the longer ones), each explored at every sync.
    // chosen: longer sequences a CI-sized run tries besides its sample;
    // statesAPoint: the edge states and the sample a CI-sized run tries at
    // a point (all of them up to twice that).
    void Explore(const std::string& what, const std::vector<Letter>& letters, int most,
                 const std::vector<std::vector<int>>& chosen = {}, int statesAPoint = 8) {
        LearnStartedTables();
        ASSERT_FALSE(HasFailure());

        // A state's check is a whole register's start, sale and poll: a point
        // tries fewer states than a table's, in a full run too, which tries
        // every sequence and each sync of one killed step at a time (eight
        // of them where another step follows).
        CrashBudget budget = crashBudget();
        std::vector<std::vector<int>> also = chosen;
#ifdef REGISTER_SANITIZED
        budget.everyStateUpTo = std::min<uint64_t>(budget.everyStateUpTo, 6);
        budget.samples = std::min(budget.samples, 3);
        budget.edges = 3;
        if (!budget.full)
            also.clear();  // each letter alone
#else
        budget.everyStateUpTo = std::min<uint64_t>(budget.everyStateUpTo, 2 * statesAPoint);
        budget.samples = std::min(budget.samples, statesAPoint);
        budget.edges = static_cast<size_t>(statesAPoint);
#endif
        budget.killCombinations = false;
        budget.killsBeforeAnother = 8;
        if (!budget.full)
            budget.sequences /= 80;  // one longer one besides the chosen; none under the sanitizers
        const char* only = std::getenv("REGISTER_CRASH_SCRIPT");
        CrashSequenceTally tally(what, {});
        uint64_t seed = 1;
        std::vector<std::vector<int>> sequences = crashSequences(static_cast<int>(letters.size()), most, budget);
        if (budget.full)
            also.clear();  // a full run holds them already, each in its own shard
        for (const std::vector<int>& c : also)
            if (std::find(sequences.begin(), sequences.end(), c) == sequences.end())
                sequences.push_back(c);
        for (const std::vector<int>& sequence : sequences) {
            const CrashScript<Step> script = crashScriptOf(letters, sequence);
            if (only && script.name != only)
                continue;
            CrashFigures figures;
            std::string liveWrong;
            // The states the steps went through, and per context the first
            // and last of them a crash there may leave. A killed step's
            // unsynced writes may still be lost later: its first state
            // stays in every window after it.
            std::vector<Boundary> boundaries;
            std::vector<std::pair<size_t, size_t>> windows;
            exploreCrashScript(
                script.Kills(), budget, seed,
                [&](CrashDisk& disk, const fs::path& folder, const std::vector<int>& plan, std::string& wrong,
                    std::vector<int>* syncs) {
                    Lay(folder);
                    disk.makeDurable();
                    const std::u16string data = Folder(folder, where.data);
                    boundaries = {ReadBoundary(data)};
                    windows.clear();
                    size_t from = 0;
                    bool killed = false;
                    const auto next = [&] {
                        if (!windows.empty())
                            windows.back().second = boundaries.size() - 1;
                        windows.emplace_back(from, SIZE_MAX);
                        disk.setContext(windows.size() - 1);
                    };
                    next();
                    runCrashSteps(
                        disk, plan,
                        [&](size_t i) {
                            return "step " + std::to_string(i + 1) + " (" + letters[size_t(sequence[i])].name + ")";
                        },
                        [&](size_t i) {
                            g_now = kClockBase + static_cast<int64_t>(i + 1) * 1000;
                            std::string w;
                            Do(folder, script.steps[i], w, "step " + std::to_string(i + 1),
                               [&] { boundaries.push_back(ReadBoundary(data)); });
                            if (disk.dead())
                                return;  // what the register said of its own death is no fault
                            wrong += w;
                            boundaries.push_back(ReadBoundary(data));
                            if (!killed)
                                from = boundaries.size() - 1;
                            next();
                        },
                        wrong, syncs,
                        [&](size_t i) {
                            // The next process reads what the killed one left (its
                            // recovery's points still the killed step's).
                            const Boundary left = ReadBoundary(data);
                            const std::vector<Boundary> window(boundaries.begin() + static_cast<long>(from),
                                                               boundaries.end());
                            if (std::string w = KilledLeaves(left, window); !w.empty())
                                wrong += "step " + std::to_string(i + 1) + ", killed at sync " +
                                         std::to_string(plan[i]) + ": " + w + "\n";
                            boundaries.push_back(left);
                            killed = true;
                            next();
                        });
                    windows.back().second = boundaries.size() - 1;
                },
                [&](const CrashPoint& point, const fs::path& folder) {
                    const auto [first, last] = windows[point.context];
                    const std::vector<Boundary> window(boundaries.begin() + static_cast<long>(first),
                                                       boundaries.begin() + static_cast<long>(last) + 1);
                    return MeetAsTheNextRegister(folder, window);
                },
                figures, liveWrong);
            tally.Add(sequence, script.name, figures, liveWrong);
        }
        tally.Finish();
    }

    MLib::ScopedVersionSource version{[](std::u16string_view key) {
        return key == u"ProductVersion" ? std::u16string(u"2.0.0.0") : std::u16string();
    }};
    ScopedRetryAnswer no{RetryAnswer::No};
    ScopedSleeper fast{[](int) {}};
    conf_test::ScopedRegisterSettings settings;
    sys::ScopedClock clock{[] { return g_now; }};
    KeptBoxes boxes;
    AcctDbYear year{2025};
    link_test::RecordingHost linkHost;
    Where where;
    std::vector<std::string> startedGoods, startedCustomers;
    std::set<std::u16string> refunded;  // by the live run: the sales its refunds took back
    int savedPrice = PriceDecimals;
    int savedQuantity = QuantityDecimals;
};

// The receipt store at payment: header, lines, counter, the request's
// note and "Request.dat", one sale and two in a row.
TEST_F(RegisterWritersCrashStates, TheReceiptStoreAtPayment) { Explore("store", {kPay, kPayKilled}, 2); }

// The link's upload and posting: receipts stored while the link was off
// and sent by the next start's poll, or sent by the poll after the sale.
TEST_F(RegisterWritersCrashStates, TheUploadAndPostingOfReceipts) {
    Explore("upload", {kPay, kPayPost, kStart, kPayPostKilled}, 2, {{0, 2}});  // a sale paid, then a start
}

// The consumer card's sales and the refunds: the card's debt posted once,
// a refund posted once and never without its sale, whether the sale was
// paid in the refund's process, on the card, or while the link was off.
TEST_F(RegisterWritersCrashStates, TheCardSalesAndRefunds) {
    // A card sale or a sale paid, then its refund; each a long script, a
    // CI-sized run tries fewer states a point.
    Explore("cards", {kCardPost, kRefund, kPay, kRefundKilled}, 2, {{0, 1}, {2, 1}}, 5);
}

// The goods and customer copies: new records at a start, every record
// anew at the maintenance command, and a start after either.
TEST_F(RegisterWritersCrashStates, TheGoodsAndCustomerCopiesAndTheStart) {
    ChangeTheAccounting();
    Explore("copies", {kGoodsFull, kKupFull, kStart, kGoodsFullKilled, kKupFullKilled}, 2, {{0, 2}});  // a full copy of goods, then a start
}

}  // namespace
