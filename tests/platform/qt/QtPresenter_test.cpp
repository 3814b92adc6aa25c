#include "platform/qt/QtPresenter.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/sys/msgbox.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

// The plain box answers Escape as the platform's box does: Cancel where it
// has one, OK in the OK box.
TEST(QtPresenter, ThePlainBoxAnswersEscape) {
    struct Case { unsigned type; int onEscape; } cases[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL},
    };
    plat::QtPresenter presenter;
    for (const auto& c : cases) {
        sys::MessageBoxRequest request;
        request.kind = sys::BoxKind::Plain;
        request.text = u"pad";
        request.type = c.type | MB_ICONERROR | MB_SYSTEMMODAL;
        testing_support::onNextModal<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Greška"));
            testing_support::typeKey(Qt::Key_Escape);
        });
        EXPECT_EQ(presenter.messageBox(request), c.onEscape) << std::hex << c.type;
    }
}

}  // namespace
