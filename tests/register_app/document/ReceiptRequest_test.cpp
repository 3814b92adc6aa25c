// The invoice request of a receipt: the same receipt gives the same request,
// and forming it leaves the receipt, its current line and goods as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ByValue.h"

#include "register_app/document/ReceiptRequest.h"  // after gtest: cpprest defines U

namespace doc_test {
namespace {

// Raw bytes compare a record whole, so a change in a field that no test names is noticed too.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

class ReceiptRequestTest : public DocTest {
protected:
    // Leaves the receipt in the middle of an edit: three lines entered, with the second one, goods
    // 107, open as the current line. Code that walks the lines through the document's own cursor
    // would lose that position.
    ReceiptRequestTest() {
        conf.rec.paymentType[1] = 1;
        conf.rec.printCashier = 1;
        docHost.cashier = doc::Cashier{3, u"Petar"};
        Enter(101, 2);
        Enter(107, 1.5);
        Enter(102, 1);
        doc->Header().payments[1] = 200;
        doc->SelectLineForEdit(2);  // the cashier is changing line 2
    }
    // Everything of the receipt a request could touch.
    std::string State() {
        std::string s = Bytes(&doc->Header(), sizeof(TROBHDR));
        for (const TROBROP& line : doc->Lines())
            s += Bytes(&line, sizeof line);
        s += Bytes(&doc->CurrentLine(), sizeof(TROBROP)) + Bytes(&doc->LineBeforeEdit(), sizeof(TROBROP));
        s += std::to_string(doc->CurrentLineNo()) + "/" + std::to_string(doc->GoodsFound()) +
             Bytes(&doc->CurrentGoods(), sizeof(RbRecord));
        return s;
    }
    // Returns one goods record per line, in line order, as the request pairs them by position. It
    // reads through a file object of its own, so the document's current goods stay where they are.
    std::vector<RbRecord> GoodsOfLines() {
        std::vector<RbRecord> goods;
        CTrobRb file(dir.folder());
        for (const TROBROP& line : doc->Lines()) {
            file.FindByAccountingNo(line.goods);
            goods.push_back(file.Rec());
        }
        return goods;
    }
};

TEST_F(ReceiptRequestTest, TheSameReceiptGivesTheSameRequest) {
    const std::vector<RbRecord> goods = GoodsOfLines();
    for (bool training : {false, true}) {
        SCOPED_TRACE(training ? "training" : "normal");
        const doc::RequestContext context{conf.rec, training, docHost.cashier, doc->SoftwareId(), table};
        const auto a = doc::ReceiptRequest(doc->Header(), doc->Lines(), goods, context, "R-1");
        const auto b = doc::ReceiptRequest(doc->Header(), doc->Lines(), goods, context, "R-1");
        EXPECT_EQ(a->WriteJson().serialize(), b->WriteJson().serialize());
        EXPECT_EQ(a->getInvoiceType(), training ? "Training" : "Normal");
        EXPECT_EQ(a->getCashier(), "Petar");
        ASSERT_EQ(a->getItems().size(), 3u);
        EXPECT_EQ(a->getItems()[1]->getTotalAmount(), "135.08") << "1.500 x 90.05, exact in cents";
        EXPECT_EQ(ByValue(doc->Header().kind), 0) << "the receipt's kind is not the request's";
    }
}

TEST_F(ReceiptRequestTest, FormingTheRequestLeavesTheReceiptAsItWas) {
    for (bool training : {false, true}) {
        SCOPED_TRACE(training ? "training" : "normal");
        conf.training = training;
        const std::string before = State();
        const auto request = doc->BuildInvoiceRequest(0);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(request->getItems().size(), 3u);
        EXPECT_EQ(doc->CurrentLineNo(), 2);
        EXPECT_EQ(doc->CurrentGoods().GetCode(), u"107");
        const auto again = doc->BuildInvoiceRequest(0);
        EXPECT_NE(again->getRequestId(), request->getRequestId()) << "each request its own id";
        // The ids differ by design and are part of the JSON, so the second request takes the first
        // one's id before the rest is compared.
        again->setRequestId(request->getRequestId());
        EXPECT_EQ(again->WriteJson().serialize(), request->WriteJson().serialize());
    }
}

}  // namespace
}  // namespace doc_test
