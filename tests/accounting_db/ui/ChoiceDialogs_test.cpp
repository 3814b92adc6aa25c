/*
 * Checks the two dialogs for choosing a company and its premises, first built directly and then
 * opened through the database context. Built directly, they show their title, rows and starting
 * row. Opened through the context, they are worked by keys from a handler that must be registered
 * beforehand, since the call does not return until the dialog closes. The fixture opens the
 * database and installs the choosers before each test.
 */
#include "accounting_db/ui/ChoiceDialogs.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

QStringList Texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

class ChoiceDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        db.Open();
        InstallChoiceDialogs();
    }
    // What InstallChoiceDialogs puts in is taken out again at the end.
    ScopedCompanyChooser company;
    ScopedPremisesChooser premises;
    // Declared last, so it is destroyed first, while the choosers are still in place.
    AcctDbYear db;
};

TEST_F(ChoiceDialogs, CompanyChoiceListsSortedNamesAndEnterChooses) {
    db.AddCompany({"Zeta"});
    const int alfa = db.AddCompany({"Alfa"});
    const int gone = db.AddCompany({"Aaa"});
    // The literal is split because "a" is a hex digit and would otherwise become part of the
    // escape. Byte C8 is the Č of the name expected below.
    db.AddCompany({"\xC8" "air"});
    CPredMnp{MLib::MPath(db.YearFolder())}.Delete(gone);
    db.Context().GetCompanies().Load();

    CPreduzeceDlg dialog(db.Context().GetCompanies());
    EXPECT_EQ(dialog.windowTitle(), "Preduzeća");
    auto* list = plat::findControlAs<QListWidget>(&dialog, CPreduzeceDlg::kListId);
    ASSERT_NE(list, nullptr);
    // Aaa is missing because it was deleted before the list was loaded. Čair comes after Zeta, so
    // the order is not the alphabet's.
    EXPECT_EQ(Texts(list), (QStringList{"Alfa", "Zeta", "Čair"}));
    // Rows are sorted by name, so each item carries its company's number for the choice to return.
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), alfa);
    EXPECT_EQ(list->currentRow(), 0);
    ASSERT_NE(plat::findControlAs<QPushButton>(&dialog, IDOK), nullptr);
    EXPECT_TRUE(plat::findControlAs<QPushButton>(&dialog, IDOK)->isDefault());

    // Through the context, by keys.
    onNextModal<CPreduzeceDlg>([](CPreduzeceDlg*) {
        // The dialog opens on row 0, Alfa, so one step down reaches Zeta, which was added first
        // and has number 1.
        typeKey(Qt::Key_Down);
        typeKey(Qt::Key_Return);
    });
    EXPECT_EQ(db.Context().SelectCompany(), 1);  // Zeta
    onNextModal<CPreduzeceDlg>([](CPreduzeceDlg*) { typeKey(Qt::Key_Escape); });
    EXPECT_EQ(db.Context().SelectCompany(), 0);
}

TEST_F(ChoiceDialogs, PremisesChoiceFiltersByKindAndStartsOnThePreselection) {
    const int company = db.AddCompany({"Firma"});
    db.AddPremises(company, {"Magacin", 1});
    const int b = db.AddPremises(company, {"Prodavnica B"});
    const int a = db.AddPremises(company, {"Prodavnica A"});
    db.Context().SetCompanyAndPremises(company, 0);

    ObjekatDlg all(db.Context().GetPremisesList(), b);
    auto* list = plat::findControlAs<QListWidget>(&all, ObjekatDlg::kListId);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(all.windowTitle(), "Poslovni objekti");
    EXPECT_EQ(Texts(list), (QStringList{"Magacin", "Prodavnica A", "Prodavnica B"}));
    EXPECT_EQ(list->currentRow(), 2);

    // The third argument switches the filter on and is not the kind to show: passing 1 drops
    // Magacin, which was made with kind 1. The preselected number is then not in the list, so the
    // first row is taken.
    ObjekatDlg kindZero(db.Context().GetPremisesList(), 1, 1);  // 1 is not listed
    list = plat::findControlAs<QListWidget>(&kindZero, ObjekatDlg::kListId);
    EXPECT_EQ(Texts(list), (QStringList{"Prodavnica A", "Prodavnica B"}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), a);

    onNextModal<ObjekatDlg>([](ObjekatDlg* d) {
        auto* l = plat::findControlAs<QListWidget>(d, ObjekatDlg::kListId);
        l->clearSelection();
        typeKey(Qt::Key_Return);
        EXPECT_TRUE(d->isVisible()) << "OK without a selection keeps the dialog open";
        l->setCurrentRow(1);
        typeKey(Qt::Key_Return);
    });
    // Row 1 of the filtered list is Prodavnica B.
    EXPECT_EQ(db.Context().SelectPremises(0, 1), b);
    onNextModal<ObjekatDlg>([](ObjekatDlg*) { typeKey(Qt::Key_Escape); });
    // Escape gives back the number passed in, even one that does not exist, whereas cancelling the
    // company choice above gives 0.
    EXPECT_EQ(db.Context().SelectPremises(7, 1), 7);
}

}  // namespace
