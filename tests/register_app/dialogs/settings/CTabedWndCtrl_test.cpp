// The settings dialog's tab control when memory for a page runs out: the
// warning box, no tab, and the control carrying on with the pages it has.
#include <gtest/gtest.h>

#include <new>

#include "platform/qt/WindowMessage.h"
#include "platform/sys/msgbox.h"
#include "register_app/dialogs/settings/CTabedWndCtrl.h"
#include "tests/support/ScriptedPresenter.h"

namespace {

// Counts the page messages the control sends it.
class RecordingPage : public QWidget {
public:
    explicit RecordingPage(QWidget* parent) : QWidget(parent) {}

    int applied = 0;  // 0x42F with validation
    int shown = 0;    // 0x430

protected:
    // Any window message is reported as handled with its result left alone, so the page never
    // refuses an apply. Other events go on to QWidget.
    bool event(QEvent* event) override {
        if (auto* m = plat::windowMessage(event)) {
            // An apply without checks, with another wParam, is not counted.
            if (m->message() == plat::msg::kApplyPage && m->wParam() == 1)
                ++applied;
            if (m->message() == plat::msg::kPageShown)
                ++shown;
            return true;
        }
        return QWidget::event(event);
    }
};

TEST(CTabedWndCtrlTest, APageWithoutMemoryIsOneWarningAndNoTab) {
    struct Case {
        int failing;  // which of the three pages cannot be made
        const char* what;
    } cases[] = {
        {0, "the first: the next page becomes the shown one"},
        {1, "a middle one: the indices close up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScriptedPresenter boxes;
        // One answer is queued because one failing page should raise one box.
        boxes.answerBox(IDOK);
        CTabedWndCtrl tabs;
        std::vector<RecordingPage*> made;
        std::vector<int> indices;
        const QString captions[] = {"Prva", "Druga", "Treća"};
        for (int i = 0; i < 3; ++i) {
            // The control calls this to make the page under the parent it supplies. The index is
            // captured by value and the rest by reference; a page is recorded only if it was
            // built, so made[t] belongs to tab t.
            indices.push_back(tabs.AddTab(captions[i], [&, i](QWidget* parent) -> QWidget* {
                if (i == c.failing)
                    throw std::bad_alloc();
                made.push_back(new RecordingPage(parent));
                return made.back();
            }));
        }

        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, u"Nije moguće dodati dovi tab.\n\nNedovoljno memorije.");
        // The mask keeps the icon bits of the box type, leaving out the buttons.
        EXPECT_EQ(boxes.boxes[0].type & 0xF0u, MB_ICONWARNING);
        // A page that could not be made gets -1 instead of a tab index.
        EXPECT_EQ(indices[static_cast<size_t>(c.failing)], -1);
        ASSERT_EQ(tabs.count(), 2);
        ASSERT_EQ(tabs.PageCount(), 2);
        // Here t counts tabs and i counts captions. If page 0 fails, captions 1 and 2 sit on tabs
        // 0 and 1; if page 1 fails, captions 0 and 2 do.
        for (int t = 0, i = 0; i < 3; ++i) {
            if (i == c.failing)
                continue;
            EXPECT_EQ(indices[static_cast<size_t>(i)], t);
            EXPECT_EQ(tabs.tabText(t), captions[i]);
            EXPECT_EQ(tabs.Page(t), made[static_cast<size_t>(t)]);
            ++t;
        }
        EXPECT_EQ(tabs.currentIndex(), 0);
        // At least one shown message is enough, but the page behind must have had none.
        EXPECT_GT(made[0]->shown, 0) << "the first page that was made is shown";
        EXPECT_EQ(made[1]->shown, 0);

        EXPECT_TRUE(tabs.ApplyAll(true));
        EXPECT_EQ(made[0]->applied, 1);
        EXPECT_EQ(made[1]->applied, 1);
    }
}

}  // namespace
