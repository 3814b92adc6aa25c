// A receipt paid partly in cash and partly by payment card, by keys alone, on
// the seeder's data.
//
// Offscreen no window manager activates the modal payment dialog: without
// activation no focus event reaches its fields, a field reached by Up or Down
// never selects its "0,00", and the digits typed land behind it. The cashier's
// dialog is always active, so the test activates it first.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <map>

#include "register_app/views/CTrobForm.h"
#include "tests/register_app/app/DemoWindow.h"

using namespace testing_support;
namespace plati = doc::plati;

namespace {

class SplitPayment : public app_test::DemoWindowTest {
protected:
    QString Text(int id) {
        QWidget* w = plat::findControl(Window(), id);
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->isVisible() ? label->text() : QString();
        auto* edit = qobject_cast<QLineEdit*>(w);
        return edit && edit->isVisible() ? edit->text().trimmed() : QString();
    }
    // Payment type to amount, as the simulator was asked to sign the last invoice.
    std::map<std::string, double> SentPayments() {
        std::string body;
        for (const auto& r : lpfr.Requests())
            if (processor_sim::EndpointOf(r.method, r.target) == processor_sim::Endpoint::CreateInvoice)
                body = r.body;
        std::map<std::string, double> out;
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
        for (const QJsonValue p : o.value("payment").toArray()) {
            const QJsonValue amount = p.toObject().value("amount");
            EXPECT_TRUE(amount.isDouble()) << body;
            out[p.toObject().value("paymentType").toString().toStdString()] = amount.toDouble();
        }
        return out;
    }
};

TEST_F(SplitPayment, CashAndCardByKeys) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("8600000000017");  // 65,00
    ASSERT_DOUBLE_EQ(Doc().Header().total, 65);

    // 50 in cash, Up twice to the payment card, 45 on it, Down to "Plati", Enter.
    bool payable = false;
    onNextModal<CTrobPlati>([&](CTrobPlati* dialog) {
        showActive(dialog);
        const auto focus = [dialog] { return plat::controlId(dialog->focusWidget()); };
        auto* pay = plat::findControlAs<QPushButton>(dialog, plati::kPay);
        EXPECT_EQ(focus(), plati::kCash);
        typeText("50", dialog);
        typeKey(Qt::Key_Up, Qt::NoModifier, dialog);
        typeKey(Qt::Key_Up, Qt::NoModifier, dialog);
        EXPECT_EQ(focus(), plati::kCard);
        EXPECT_FALSE(pay->isEnabled()) << "15,00 still to pay";
        typeText("45", dialog);
        for (int field : {plati::kCheque, plati::kCash, plati::kPay}) {
            typeKey(Qt::Key_Down, Qt::NoModifier, dialog);
            EXPECT_EQ(focus(), field);
        }
        EXPECT_EQ(plat::findControlAs<QLineEdit>(dialog, plati::kCard)->text(), "45,00");
        EXPECT_EQ(plat::findControlAs<QLineEdit>(dialog, plati::kChange)->text(), "30,00");
        payable = pay->isEnabled() && focus() == plati::kPay;
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
    });
    Key(Qt::Key_F9);
    ASSERT_TRUE(payable);
    EXPECT_TRUE(Doc().Finished());

    const TROBHDR stored = Stored(1);
    EXPECT_EQ(double{stored.payments[1]}, 50);
    EXPECT_EQ(double{stored.payments[2]}, 45);
    const std::map<std::string, double> sent{{"Cash", 50}, {"Card", 45}};
    EXPECT_EQ(SentPayments(), sent);

    // The receipt window shows what was paid, the change and the number.
    EXPECT_EQ(Text(CTrobForm::kPaidCaption), "Uplata:");
    EXPECT_EQ(Text(CTrobForm::kPaid), "95,00");
    EXPECT_EQ(Text(CTrobForm::kChangeCaption), "Povraćaj:");
    EXPECT_EQ(Text(CTrobForm::kChange), "30,00");
    EXPECT_EQ(Text(CTrobForm::kNumberCaption), "Broj:");
    EXPECT_FALSE(Text(CTrobForm::kNumber).isEmpty());
}

}  // namespace
