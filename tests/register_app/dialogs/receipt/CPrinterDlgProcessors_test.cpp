// The register menu's processor check with the processors configured in
// different ways: the summary names each processor the client counts as
// available, and none gives no summary (the client has said why).
#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "register_app/dialogs/receipt/CPrinterDlg.h"
#include "register_app/document/RegisterReports.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

class ProcessorCheckTest : public doc_test::DocTest {
protected:
    // The summary the check shows; "" when it shows none.
    std::u16string Check() {
        testing_support::ScriptedPresenter presenter;
        presenter.answerBox(IDOK);
        CPrinterDlg::Actions actions;
        CPrinterDlg dlg(*doc, actions);
        testing_support::showActive(&dlg);
        plat::findControlAs<QPushButton>(&dlg, doc::kProcessorCheck)->click();
        EXPECT_TRUE(dlg.isVisible()) << "the menu stays";
        if (presenter.boxes.empty())
            return u"";
        EXPECT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].type & 0xF0, MB_ICONINFORMATION);
        return presenter.boxes[0].text;
    }
};

TEST_F(ProcessorCheckTest, BothProcessorsAreNamed) {
    StartVpfr();
    ASSERT_TRUE(client->InitVpfr(true));
    client->InitLpfr();
    EXPECT_EQ(Check(), u"VPFR konekcija je aktivna.\nLPFR konekcija je aktivna.");
}

TEST_F(ProcessorCheckTest, NoProcessorGivesNoSummary) {
    host.config.lpfrUrl = sys::fromUtf8(ClosedUrl("http"));
    client->InitLpfr();
    EXPECT_EQ(Check(), u"");
    bool told = false;
    for (const auto& s : host.shown)
        told |= !s.silent;
    EXPECT_TRUE(told) << "the processor client reports that none answers";
}

// A local processor that refuses the PIN does not count: the virtual one
// is named alone.
TEST_F(ProcessorCheckTest, ALocalProcessorRefusingThePinIsNotNamed) {
    StartVpfr();
    ASSERT_TRUE(client->InitVpfr(true));
    lpfr.Logic().SetPin("9999");
    client->InitLpfr();
    EXPECT_EQ(Check(), u"VPFR konekcija je aktivna.");
}

}  // namespace
