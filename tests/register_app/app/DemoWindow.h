#pragma once
// The started register's receipt window driven by keys, as a cashier drives
// it: typing into the window, paying through the real payment dialog, and
// reading what the simulator was asked to sign.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <ostream>
#include <string>
#include <vector>

#include "platform/qt/ControlId.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/dialogs/receipt/CTrobPlati.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobLstView.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tests/register_app/app/PrintoutRecorder.h"
#include "tests/support/StoredReceipts.h"
#include "tests/support/qt/QtTestKit.h"

namespace app_test {

// One invoice the register asked the simulator to sign.
struct SignedRequest {
    std::string invoiceType, transactionType, referent;
    bool operator==(const SignedRequest&) const = default;
};
inline void PrintTo(const SignedRequest& r, std::ostream* os) {
    *os << r.invoiceType << "/" << r.transactionType << " ref \"" << r.referent << "\"";
}

class DemoWindowTest : public DemoStartTest {
protected:
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QWidget* Window() { return &app->MainFrame(); }
    CTrobDoc& Doc() { return *app->GetActiveDocument(); }
    // Offscreen, no window manager activates the main window again once a
    // dialog has closed; without it no focus event flows and no entry runs.
    void Activate() {
        if (!QApplication::activeModalWidget() && QApplication::activeWindow() != Window())
            testing_support::showActive(Window());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Activate();
        testing_support::typeKey(key, mods, Window());
        Settle();
    }
    void Type(const QString& text) {
        Activate();
        testing_support::typeText(text, Window());
        Settle();
    }
    // A goods code and Enter.
    void Sell(const QString& code) {
        Type(code);
        Key(Qt::Key_Return);
    }
    // F9, the amount in cash, "Plati"; false when the dialog never came up.
    bool PayCash(const QString& amount) {
        bool shown = false;
        testing_support::onNextModal<CTrobPlati>([&](CTrobPlati* dialog) {
            shown = true;
            testing_support::typeText(amount, dialog);
            testing_support::typeKey(Qt::Key_Down, Qt::NoModifier, dialog);
            testing_support::typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
        });
        Key(Qt::Key_F9);
        return shown;
    }
    std::vector<SignedRequest> Signed() const {
        std::vector<SignedRequest> out;
        for (const auto& r : lpfr.Requests()) {
            if (processor_sim::EndpointOf(r.method, r.target) != processor_sim::Endpoint::CreateInvoice)
                continue;
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
            out.push_back({o.value("invoiceType").toString().toStdString(),
                           o.value("transactionType").toString().toStdString(),
                           o.value("referentDocumentNumber").toString().toStdString()});
        }
        return out;
    }
    // The register's receipt file as another reader opens it.
    testing_support::StoredReceipts Receipts() { return {Doc().Conf().DataFolder(), Doc().Conf().rec.registerNo}; }
    TROBHDR Stored(int record) { return Receipts().Header(record); }
    // From now on every printout of the receipt window is kept in printed
    // (and still goes to the configured printer).
    void RecordPrintouts() {
        ASSERT_NE(app->GetActiveListView(), nullptr);
        printed.Watch(app->GetActiveListView()->printer());
    }

    PrintoutRecorder printed;
};

}  // namespace app_test
