/*
 * Drives the receipt entry form with simulated keys and checks the lines in the document, the
 * texts shown, the notices and where the focus ends. A typical path is a code typed into the code
 * field, a line added to the document, then a quantity that changes that line and sends the focus
 * back to the code. The fixture supplies the window, the document and the configuration record,
 * and collects notices and searches. Tests that loop over cases start a new receipt or clear the
 * recorded notices, since the window is shared between the cases.
 */
#include "register_app/views/CTrobForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include "tests/register_app/views/ReceiptWindowFixture.h"

namespace {

using views_test::ReceiptWindowTest;

class EntryForm : public ReceiptWindowTest {};

TEST_F(EntryForm, OpensOnANewReceiptWithTheFocusInTheCode) {
    conf.rec.registerNo = 7;
    // This time is 23:05 UTC on 2 February 2025. The expected label says 00:05 on Monday the 3rd,
    // so the form must show local time one hour ahead of UTC, with the date moved on as well.
    clock = [] { return std::time_t(1738537500); };
    Open();
    EXPECT_TRUE(form->initialised());
    EXPECT_EQ(Focus(), form->codeEdit());
    EXPECT_EQ(qobject_cast<QLabel*>(Control(CTrobForm::kRegister))->text(), "Trob br. 7");
    EXPECT_EQ(qobject_cast<QLabel*>(Control(CTrobForm::kClock))->text(), "Ponedeljak 03.02.2025 - 00:05");
    for (int id : {CTrobForm::kPaid, CTrobForm::kChange, CTrobForm::kNumber, CTrobForm::kHeld})
        EXPECT_FALSE(Control(id)->isVisible()) << id;
}

// In mode 1 a second 102 raises the same line to 2 and the focus stays in the code. In mode 0 the
// quantity is asked for, so 3 and 2 stay two lines, and even an Enter that accepts the offered 1
// keeps the next 102 apart. Mode 2 merges codes that come with the scanner prefix and keeps typed
// ones separate.
TEST_F(EntryForm, MergesOnlyWhereNoQuantityWasTyped) {
    struct Case {
        const char* what;
        int mode;
        std::vector<QString> keys;  // "\n" is Enter
        std::vector<double> lines;
        bool focusInCode;
    } cases[] = {
        {"mode 1: the same goods twice", 1, {"102\n", "102\n"}, {2}, true},
        {"mode 0: A, 3, A, 2", 0, {"102\n", "3\n", "102\n", "2\n"}, {3, 2}, true},
        {"mode 0: a repeat is its own line", 0, {"102\n", "\n", "102\n"}, {1, 1}, false},
        {"mode 2: prefixed twice", 2, {"*102\n", "*102\n"}, {2}, false},
        {"mode 2: typed twice", 2, {"102\n", "\n", "102\n"}, {1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conf.rec.quantityMode = static_cast<int16_t>(c.mode);
        conf.rec.scannerPrefix = '*';
        // The window opens once, in the first case. Later cases change the mode in the record
        // under the open form, so the form has to follow the record's current value.
        if (!window)
            Open();
        doc->NewReceipt(false);
        Settle();
        for (const QString& k : c.keys) {
            // Keys go one character at a time, as from a keyboard, because the prefix character
            // and Enter act at the moment they arrive.
            for (QChar ch : k) {
                if (ch == '\n')
                    Key(Qt::Key_Return);
                else
                    Type(QString(ch));
            }
        }
        EXPECT_EQ(Quantities(), c.lines);
        EXPECT_EQ(Focus() == form->codeEdit(), c.focusInCode);
    }
}

// The limits tried are 99999, which is stored, and 100000, which is refused. Decimals are rounded
// to three places, so 1,2346 becomes 1.235. A zero is refused without a notice.
TEST_F(EntryForm, QuantityFieldStoresOnlyAcceptedQuantities) {
    struct Case { const char* typed; double line; bool stored; const char* notice; } cases[] = {
        {"3", 3, true, nullptr},
        {"2,5", 2.5, true, nullptr},
        {"99999", 99999, true, nullptr},
        {"1,2346", 1.235, true, nullptr},
        {"100000", 1, false, "Prevelika količina"},
        {"0", 1, false, nullptr},
        {"-2", 1, false, "Količina ne može biti negativna."},  // the processor would get 2
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        doc->NewReceipt(false);
        notices.clear();
        Settle();
        // Scanning already adds the line with quantity 1; that is why a refused quantity leaves 1
        // on the line and not an empty receipt.
        Scan("102");
        ASSERT_EQ(Focus(), form->quantityEdit());
        Type(c.typed);
        Key(Qt::Key_Return);
        ASSERT_EQ(Quantities().size(), 1u);
        EXPECT_DOUBLE_EQ(Quantities()[0], c.line);
        if (c.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0], QString::fromUtf8(c.notice));
        } else {
            EXPECT_TRUE(notices.empty());
        }
        // A refused quantity keeps the cashier in the field.
        EXPECT_EQ(Focus(), c.stored ? static_cast<QWidget*>(form->codeEdit()) : form->quantityEdit());
    }
}

// The goods just found keep their price in sight once their line is
// stored and no line is current any more.
TEST_F(EntryForm, TheFoundGoodsKeepTheirPriceOnceTheLineIsStored) {
    Open();
    Scan("102");
    auto* found = qobject_cast<QListWidget*>(Control(CTrobForm::kFound));
    // The list of found goods holds two items, the name and then the price.
    ASSERT_EQ(found->count(), 2);
    EXPECT_EQ(found->item(1)->text(), "10,00");
    Type("3");
    Key(Qt::Key_Return);
    ASSERT_EQ(Quantities().size(), 1u);
    ASSERT_EQ(found->count(), 2);
    EXPECT_EQ(found->item(0)->text(), "Mleko");
    EXPECT_EQ(found->item(1)->text(), "10,00");
}

TEST_F(EntryForm, ScaleCodeCarriesGoodsAndWeight) {
    // The code splits as 27, 00102, 01500, 0: a two-digit prefix, five digits of goods, five of
    // weight with three decimals, and a last digit that belongs to neither. The goods become 102
    // and the weight 1,500.
    WriteScaleLayout("27", 5, 2, 5, 3);
    Open();
    Scan("2700102015000");  // goods 00102 less two zeros, 1,500
    ASSERT_EQ(Quantities().size(), 1u);
    EXPECT_DOUBLE_EQ(Quantities()[0], 1.5);
    EXPECT_EQ(doc->CurrentGoods().GetCode(), u"102");
    EXPECT_EQ(Text(CTrobForm::kQuantity), "1,5");

    // Enter accepts the weighed quantity, so the next code starts from the code field. With prefix
    // 28 the layout does not apply, the whole number is looked up, and the receipt keeps its one
    // line.
    Key(Qt::Key_Return);
    Scan("2800102015000");  // another prefix: looked up as typed
    EXPECT_EQ(notices, std::vector<QString>{QString::fromUtf8("Nije pronađena roba sa tom šifrom.")});
    EXPECT_EQ(Focus(), form->codeEdit());
    EXPECT_EQ(Quantities().size(), 1u);
}

TEST_F(EntryForm, QuickKeyEntersItsGoodsAndEmptyKeysReturnToTheCode) {
    // Key 5 leads to goods 103 and key 6 is stored as empty with a 0. Numbers 0 and 101 are not
    // written at all and must behave like the empty key: no line, no notice, back to the code.
    WriteQuickKeys({{5, "103"}, {6, "0"}});
    Open();
    struct Case { const char* number; bool adds; } cases[] = {
        {"5", true}, {"6", false}, {"0", false}, {"101", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        doc->NewReceipt(false);
        Settle();
        Key(Qt::Key_T);
        // T moves the focus to the quick key field; without this check the number could be typed
        // into the code field and be taken for a goods code.
        ASSERT_EQ(plat::controlId(Focus()), CTrobForm::kQuickKey);
        Type(c.number);
        Key(Qt::Key_Return);
        EXPECT_EQ(Quantities().size(), c.adds ? 1u : 0u);
        if (c.adds) {
            EXPECT_EQ(doc->CurrentGoods().GetCode(), u"103");
            EXPECT_EQ(Focus(), form->quantityEdit());
        } else {
            EXPECT_EQ(Focus(), form->codeEdit());
        }
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(EntryForm, CodeZeroOpensTheGoodsSearchOnlyWhereAllowed) {
    // The first case has an answer ready although searching is not allowed, so a search opened by
    // mistake would show up as a count and as an added line. An empty answer stands for a search
    // closed without a choice.
    struct Case { int16_t allowed; std::optional<std::string> chosen; int searched; size_t lines; } cases[] = {
        {0, "102", 0, 0},
        {1, std::nullopt, 1, 0},
        {1, "102", 1, 1},
    };
    Open();
    for (const auto& c : cases) {
        doc->NewReceipt(false);
        Settle();
        conf.rec.allowGoodsSearch = c.allowed;
        searchAnswer = c.chosen;
        searches = 0;
        Scan("0");
        EXPECT_EQ(searches, c.searched) << c.allowed;
        EXPECT_EQ(Quantities().size(), c.lines) << c.allowed;
        EXPECT_EQ(Focus(), c.lines ? static_cast<QWidget*>(form->quantityEdit()) : form->codeEdit());
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(EntryForm, FinishedReceiptShowsPaidChangeAndNumber) {
    Open();
    Scan("102");
    // The change follows from the amounts: 50,00 paid less the line of 10,00 gives 40,00.
    // RecomputePaid is called because the payment is written straight into the header.
    doc->Header().payments[1] = 50;  // 10,00 paid with 50,00
    doc->RecomputePaid();
    doc->SetFinished(true);
    doc->Header().SetInvoiceNo(u"AB12CD34-EF56GH78-15");
    doc->Header().kind = CTrobDoc::kKindCopy;
    doc->Header().transaction = CTrobDoc::kRefund;
    // The number, kind and transaction were set directly in the header after the receipt was
    // finished, so the views are told to read it again. The form then shows the invoice number
    // without its first group.
    doc->UpdateAllViews(nullptr, 0);
    EXPECT_EQ(Text(CTrobForm::kNumber), "EF56GH78-15");
    EXPECT_EQ(Text(CTrobForm::kPaid), "50,00");
    EXPECT_EQ(Text(CTrobForm::kChange), "40,00");
    EXPECT_TRUE(Control(CTrobForm::kNumber)->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(Control(CTrobForm::kPaidCaption))->text(), "Isplata:");
    EXPECT_EQ(qobject_cast<QLabel*>(Control(CTrobForm::kState))->text(), "KOPIJA, REFUNDACIJA");
    auto* found = qobject_cast<QListWidget*>(Control(CTrobForm::kFound));
    ASSERT_EQ(found->count(), 2);
    EXPECT_EQ(found->item(0)->text(), "Mleko");
    EXPECT_EQ(found->item(1)->text(), "10,00");
}

TEST_F(EntryForm, GoodsWithoutPriceOrCodeAreReported) {
    {
        // The goods without a price are written before the window opens, and the block ends the
        // use of the file by then.
        CTrobRb file(dir.folder());
        file.Clear();
        file.Rec().SetAccountingNo(120);
        file.Rec().SetCode(u"120");
        file.Rec().SetName(u"Bez cene");
        file.Rec().SetTaxLabel(doc_test::kLabelDj);
        file.Save();
    }
    Open();
    struct Case { const char* code; const char* notice; } cases[] = {
        {"120", "Roba nema cenu."},
        {"999", "Nije pronađena roba sa tom šifrom."},
    };
    for (const auto& c : cases) {
        notices.clear();
        Scan(c.code);
        EXPECT_EQ(notices, std::vector<QString>{QString::fromUtf8(c.notice)}) << c.code;
        EXPECT_EQ(Focus(), form->codeEdit()) << c.code;
        EXPECT_TRUE(doc->Lines().empty()) << c.code;
    }
}

TEST_F(EntryForm, ClockFollowsTheInjectedTimeOnItsTimer) {
    // The clock function reads this variable by reference, so moving it on changes the time the
    // form sees at its next tick.
    std::time_t now = 1738537500;
    clock = [&now] { return now; };
    Open();
    form->setClock(clock, 5);  // a running timer restarts at the new interval
    now += 3600;
    auto* label = qobject_cast<QLabel*>(Control(CTrobForm::kClock));
    // Waiting this way keeps the event loop running, without which the timer could not fire. One
    // hour added to 00:05 gives 01:05.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text() == "Ponedeljak 03.02.2025 - 01:05"; }, 2000));
}

TEST(NumberEdits, KeepTheirCharactersAndPassTheRest) {
    CDblEdit number;
    struct Case { double value; const char* shown; } cases[] = {{1, "1"}, {2.5, "2,5"}, {0, "0"}, {-2, "-2"}};
    for (const auto& c : cases) {
        number.SetValue(c.value);
        EXPECT_EQ(number.text(), c.shown);
    }
    // An emptied number field shows a 0 that is selected, so the next typed character replaces it:
    // typing -2,5 later gives "-2,5" and not "0-2,5".
    number.setText("");
    EXPECT_EQ(number.text(), "0");
    EXPECT_EQ(number.selectedText(), "0");

    QWidget parent;
    auto* code = new CEanEdit(&parent);
    auto* qty = new CDblEdit(&parent);
    testing_support::showActive(&parent);
    code->setFocus();
    code->clear();
    // The code field keeps digits only: from 12a*3 it takes 123. The quantity field also takes a
    // minus and a comma, but not the x.
    QTest::keyClicks(code, "12a*3");
    EXPECT_EQ(code->Code(), "123");
    qty->setFocus();
    qty->clear();
    QTest::keyClicks(qty, "-2,5x");
    EXPECT_EQ(qty->text(), "-2,5");
    qty->clear();
    QTest::keyClick(qty, Qt::Key_1);
    // The point on the numeric keypad must come out as the decimal comma, which is why this key is
    // sent separately with the keypad modifier.
    QTest::keyClick(qty, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(qty, Qt::Key_5);
    EXPECT_EQ(qty->text(), "1,5");
    EXPECT_DOUBLE_EQ(qty->Value(), 1.5);
}

}  // namespace
