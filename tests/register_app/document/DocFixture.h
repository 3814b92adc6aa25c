#pragma once
// A receipt document on a temporary data folder: real receipt, goods and
// customer files, the processor client on the simulated local processor
// (tax labels Ђ 20, Е 10, А 0), a recording view, and a host with a counted
// cursor, a scripted discount dialog and kept printouts.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/mlib/LineAmount.h"
#include "foundation/mlib/Numbers.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"
#include "tests/fiscal_client/processor/PfrFixture.h"
#include "tests/register_app/document/TestDocumentHost.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/StoredReceipts.h"

namespace doc_test {

// Tax label indexes of " АГДЂЕЖИЈК".
constexpr int kLabelA = 1, kLabelG = 2, kLabelDj = 4, kLabelE = 5;

struct GoodsRow {
    int32_t accountingNo;
    const char16_t* code;
    const char16_t* name;
    const char16_t* unit;
    double price;
    int taxLabel;
};

// The goods every document test can sell.
inline const GoodsRow kGoods[] = {
    {101, u"8600000000011", u"Hleb beli", u"kom", 1.50, kLabelDj},
    {102, u"102", u"Mleko", u"l", 10.00, kLabelE},
    {103, u"103", u"Jaja", u"kom", 9.999, kLabelDj},
    {104, u"104", u"Knjiga", u"kom", 1.00, kLabelA},
    {105, u"105", u"Sok", u"l", 0.10, kLabelDj},
    {106, u"106", u"Voda", u"l", 0.20, kLabelE},
    {107, u"107", u"Čokolada", u"kom", 90.05, kLabelDj},
    {110, u"110", u"Bez oznake", u"kom", 5.00, kLabelG},
    {111, u"111", u"Oznaka 10", u"kom", 5.00, 10},
    {112, u"112", u"Oznaka -1", u"kom", 5.00, -1},
};

class RecordingView : public CTrobView {
public:
    struct Update {
        CTrobView* sender;
        int hint;
        int order;
    };
    explicit RecordingView(int* clock = nullptr) : clock_(clock) {}
    void OnUpdate(CTrobView* sender, int hint) override {
        updates.push_back({sender, hint, clock_ ? (*clock_)++ : 0});
    }
    std::vector<Update> updates;

private:
    int* clock_;
};

// Installed for a scope: keeps whole message items, not only their lines.
class MessageCatcher : public TestHost {
public:
    void ShowMessages(MsgList list) override {
        items.insert(items.end(), list.begin(), list.end());
        TestHost::ShowMessages(std::move(list));
    }
    MsgList items;
};

// The document with the hooks a test may look at.
class TestDoc : public CTrobDoc {
public:
    using CTrobDoc::CTrobDoc;
    using CTrobDoc::SetFinished;
    bool mayGo = true;
    bool documentsOwnCheck = false;  // the document's own answer instead of mayGo
    int asked = 0;

protected:
    bool UnsignedReceiptMayGo() override {
        ++asked;
        return documentsOwnCheck ? CTrobDoc::UnsignedReceiptMayGo() : mayGo;
    }
};

class DocTest : public PfrTest {
protected:
    DocTest() {
        lpfr.Logic().SetPin("1234");
        client->InitLpfr();
        client->ChooseProcessor(true, true, false);
        client->LoadTaxRates(true);
        for (const GoodsRow& g : kGoods)
            FileGoods(g);
        conf.rec.allowDiscount = 1;
        docHost.cursor = [this](bool show) {
            cursor += show ? 1 : -1;
            ++cursorCalls;
        };
        docHost.discount = [this](const doc::DiscountRequest& r) -> std::optional<double> {
            discountAsked.push_back(r);
            if (discountAnswers.empty())
                return std::nullopt;
            auto a = discountAnswers.front();
            discountAnswers.pop_front();
            return a;
        };
        doc = std::make_unique<TestDoc>(conf, *client, table, docHost);
        doc->AddView(&view);
        host.shown.clear();
    }

public:
    // One row more in the register's goods file.
    void FileGoods(const GoodsRow& g) const {
        CTrobRb file(dir.folder());
        file.Clear();
        RbRecord& r = file.Rec();
        r.SetAccountingNo(g.accountingNo);
        r.SetCode(g.code);
        r.SetName(g.name);
        r.SetUnit(g.unit);
        r.SetPrice(g.price);
        r.SetTaxLabel(g.taxLabel);
        r.SetTaxRate(10);
        file.Save();
    }
    // Customer K7 Ana with a consumer card (debit 120, credit 200, limit
    // 1000), filed through the document's customer file, which stays on it.
    void FileCardCustomer(int32_t accountingNo) {
        KupRecord& r = doc->Customers().Rec();
        doc->Customers().Clear();
        r.SetAccountingNo(accountingNo);
        r.SetCode(u"K7");
        r.SetName(u"Ana");
        r.SetCardDebit(120);
        r.SetCardCredit(200);
        r.SetCardLimit(1000);
        doc->Customers().Save();
    }
    // As the entry form enters goods: a new line with the quantity (and a
    // price typed first, if any), then AddLine.
    void Enter(int32_t accountingNo, double quantity, bool merge = false, double typedPrice = 0) {
        ASSERT_TRUE(doc->AddGoods(accountingNo, quantity, typedPrice, merge)) << accountingNo;
    }
    // As the entry form changes a selected line's quantity.
    void Requantify(int n, double quantity) {
        doc->SelectLineForEdit(n);
        doc->EnterQuantity(quantity);
    }
    // The register's receipt file as another reader opens it.
    testing_support::StoredReceipts Receipts() const { return {dir.folder(), conf.rec.registerNo}; }
    int StoredCount() const { return Receipts().Count(); }
    int Counter() const { return Receipts().Counter(); }
    int StoredLineCount() const { return Receipts().LineCount(); }
    TROBHDR Stored(int n) const { return Receipts().Header(n); }
    // The receipt on screen written to the receipt file as the document
    // writes it: over the record it is on screen as, else appended
    // (negated: its amounts negated, as a refund is stored); signed moves
    // the counter up to it. Returns its record number.
    int WriteOnScreen(bool isSigned, bool negated = false) {
        testing_support::StoredReceipts receipts = Receipts();
        CTrobHdrSet* file = &receipts.Set();
        if (doc->RecordOnScreen() > 0)
            file->GoTo(doc->RecordOnScreen());
        else
            file->Clear();
        file->Header() = doc->Header();
        file->Lines().Lines() = doc->Lines();
        if (negated)
            file->NegateAmounts();
        const int n = file->Write();
        if (isSigned)
            file->WriteWithCounter(n);
        return n;
    }

protected:
    // What the processor was asked at one endpoint, in order.
    std::vector<processor_sim::CapturedRequest> Sent(processor_sim::Endpoint endpoint) const {
        std::vector<processor_sim::CapturedRequest> out;
        for (const auto& r : lpfr.Requests())
            if (processor_sim::EndpointOf(r.method, r.target) == endpoint)
                out.push_back(r);
        return out;
    }
    // The request id "Request.dat" holds (UTF-16, ended by a 0).
    std::u16string RequestFileId() const {
        const std::string bytes = testing_support::fileBytes(dir.path() / "Request.dat");
        std::u16string id;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const char16_t u = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
            if (!u)
                break;
            id += u;
        }
        return id;
    }
    int64_t SumOfLines() const {
        int64_t cents = 0;
        for (const TROBROP& line : doc->Lines())
            cents += MLib::LineAmountCents(line.quantity, line.price);
        return cents;
    }
    int64_t TotalCents() const { return static_cast<int64_t>(std::llround(doc->Header().total * 100)); }

    conf_test::ScopedRegisterSettings settings;
    CTrobConf conf{dir.folder(), [](const std::u16string&, int) { return true; }};
    RecordingView view;
    int cursor = 0;
    int cursorCalls = 0;
    std::vector<doc::DiscountRequest> discountAsked;
    std::deque<std::optional<double>> discountAnswers;
    TestDocumentHost docHost;
    std::unique_ptr<TestDoc> doc;
};

}  // namespace doc_test
