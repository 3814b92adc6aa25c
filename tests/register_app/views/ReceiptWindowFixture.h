/*
 * Builds a receipt window with a list and an entry form on the test document, and drives it with
 * real key events. A test sets the clock and writes any key or scale files, calls Open, then types
 * through Key, Type or Scan, each of which settles the event queue before returning. Keys reach
 * the controls or, through the accelerators, the list's commands; payment, card deposit and goods
 * search are replaced by counters that the test reads afterwards.
 */
#pragma once
// The receipt window as the child frame builds it: the list view over the
// entry form, table 160 attached to the window with the list view as its
// target, notices and box answers recorded, dialogs scripted.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstring>
#include <memory>

#include "foundation/mlib/MFile.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"
#include "register_app/files/ScaleLayout.h"
#include "register_app/files/CSpeedKey.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"
#include "register_app/views/NumberEdits.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

namespace views_test {

using testing_support::typeKey;
using testing_support::typeText;

class ReceiptWindowTest : public doc_test::DocTest {
protected:
    ReceiptWindowTest() { conf.rec.premisesId = 1; }
    ~ReceiptWindowTest() override {
        // The views leave the document before the window goes, because deleting the window deletes
        // both of them as its children. The check covers a test that has already let go of the
        // document.
        if (doc) {
            doc->RemoveView(list);
            doc->RemoveView(form);
        }
        window.reset();
    }

    void Open() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Both views get the window as parent, so Qt owns them and the members list and form are
        // plain pointers that must not be deleted.
        list = new CTrobLstView(*doc, {}, window.get());
        form = new CTrobForm(*doc, window.get());
        layout->addWidget(list);
        layout->addWidget(form);
        // The clock is looked at here alone, so a test has to set it before Open; left empty, the
        // form keeps its own.
        if (clock)
            form->setClock(clock);
        list->setForm(form);
        form->setCommandTarget(list);
        form->setNotice([this](const QString& text) { notices.push_back(text); });
        // The answer is read at the time of the search, so a test may change it between two
        // searches. Left unset, it stands for a search that found nothing.
        form->setGoodsSearch([this]() -> std::optional<std::string> {
            ++searches;
            return searchAnswer;
        });
        list->commands().pay = [this] { ++pays; };
        list->commands().cardDeposit = [this] { ++deposits; };
        doc->AddView(list);
        doc->AddView(form);
        plat::attachAccelerators(window.get(),
                                 plat::AcceleratorScope{{plat::acceleratorTable(plat::accel::kChildFrameTable)},
                                                        list, {}, {}});
        // The form's first update comes after the window is shown and active, since a widget in an
        // inactive window does not get the application's focus.
        list->InitialUpdate();
        testing_support::showActive(window.get());
        form->InitialUpdate();
        Settle();
    }

    // Delivers what the keys posted (next-field steps, focus messages).
    static void Settle() {
        // Handling one event can post another, such as a focus change that follows a key, so a
        // single pass could leave work waiting.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        typeKey(key, mods, window.get());
        Settle();
    }
    void Type(const QString& text) {
        typeText(text, window.get());
        Settle();
    }
    // Sends the code as typed characters closed by Return.
    void Scan(const QString& code) {
        Type(code);
        Key(Qt::Key_Return);
    }

    QWidget* Focus() const { return QApplication::focusWidget(); }
    QWidget* Control(int id) const { return plat::findControl(window.get(), id); }
    // Also empty when the control is missing or is not a line edit, so an empty result does not
    // prove that the field is there.
    QString Text(int id) const {
        auto* edit = qobject_cast<QLineEdit*>(Control(id));
        return edit ? edit->text() : QString();
    }

    // Line quantities in order.
    std::vector<double> Quantities() const {
        std::vector<double> out;
        for (const TROBROP& line : doc->Lines())
            out.push_back(double{line.quantity});  // a copy: the line is packed
        return out;
    }

    // Writes all records from 1 to kDefaultKeys, with "0" for keys not named. Given {{3, "102"}},
    // record 3 holds "102" and the rest "0". A number outside that range is passed over, and of
    // two entries for one key the later wins.
    void WriteQuickKeys(std::initializer_list<std::pair<int, const char*>> keys) {
        MLib::MFile file;
        file.Open(dir.folder().c_str(), u"SpKey01.dat", CSpeedKey::kRecordSize, MLib::MFile::kShared);
        for (int k = 1; k <= CSpeedKey::kDefaultKeys; ++k) {
            // The initialiser fills the rest of the record with zeros, and the copy below stops
            // one byte short of the end, so the text stays terminated.
            char rec[CSpeedKey::kRecordSize] = "0";
            for (const auto& [n, code] : keys)
                if (n == k)
                    std::strncpy(rec, code, sizeof rec - 1);
            file.WriteRecord(rec, k);
        }
        file.Close();
    }

    void WriteScaleLayout(const char* prefix, int codeLength, int stripCount, int qtyLength, int decimals) {
        ScaleLayout l{};
        // Copies the characters without a terminator, relying on the zeroed record and on
        // prefixLength; the prefix has to fit the field.
        std::memcpy(l.prefix, prefix, std::strlen(prefix));
        l.prefixLength = static_cast<int>(std::strlen(prefix));
        l.codeLength = codeLength;
        l.stripCount = stripCount;
        l.quantityLength = qtyLength;
        l.quantityDecimals = decimals;
        MLib::MFile file;
        file.Open(dir.folder().c_str(), u"Vaga01.dat", sizeof l, MLib::MFile::kShared);
        // The structure is stored byte for byte as record 1, with its own size as the record
        // length.
        file.WriteRecord(&l, 1);
        file.Close();
    }

    testing_support::ScriptedPresenter presenter;
    std::unique_ptr<QWidget> window;
    CTrobLstView* list = nullptr;
    CTrobForm* form = nullptr;
    CTrobForm::Clock clock;
    std::vector<QString> notices;
    std::optional<std::string> searchAnswer;
    int searches = 0;
    int pays = 0;
    int deposits = 0;
};

}  // namespace views_test
