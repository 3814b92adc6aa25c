// The application tests run under the register's own application object,
// so its last-resort handler is the one every window test meets.
#include <QtGlobal>

#include "register_app/app/TrobApplication.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

class TrobAppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new TrobApplication(argc_, argv_);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char arg0_[16] = "register_app";
    char* argv_[2] = {arg0_, nullptr};
    TrobApplication* app_ = nullptr;
};

}  // namespace

static auto* const qtApp = testing::AddGlobalTestEnvironment(new TrobAppEnvironment);
