// The last resort for an exception that escapes an event handler: it is
// reported once, and the event loop goes on.
#include "register_app/app/TrobApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/prompts.h"

namespace {

const QEvent::Type kFault = static_cast<QEvent::Type>(QEvent::User + 700);
const QEvent::Type kWork = static_cast<QEvent::Type>(QEvent::User + 701);

class Handler : public QObject {
public:
    int worked = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == kFault)
            throw std::runtime_error("Kvar u obradi.");
        if (e->type() == kWork) {
            ++worked;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(TrobApplication, AnEscapedExceptionIsReportedOnceAndTheLoopGoesOn) {
    ASSERT_NE(dynamic_cast<TrobApplication*>(QCoreApplication::instance()), nullptr);
    Handler handler;
    std::vector<std::u16string> reports;
    // While its report is up (a box runs a loop of its own) another fault
    // comes: it shows no second report.
    bool nest = true;
    sys::ScopedErrorReporter reporter([&](const std::u16string& text) {
        reports.push_back(text);
        if (std::exchange(nest, false)) {
            QEvent fault(kFault);
            EXPECT_FALSE(QCoreApplication::sendEvent(&handler, &fault));
        }
    });
    QCoreApplication::postEvent(&handler, new QEvent(kFault));
    QCoreApplication::postEvent(&handler, new QEvent(kWork));
    QCoreApplication::sendPostedEvents(&handler);
    EXPECT_EQ(reports, std::vector<std::u16string>{u"Kvar u obradi."});
    EXPECT_EQ(handler.worked, 1) << "the loop stopped at the fault";

    QCoreApplication::postEvent(&handler, new QEvent(kFault));
    QCoreApplication::sendPostedEvents(&handler);
    EXPECT_EQ(reports.size(), 2u) << "a later fault is reported again";
}

}  // namespace
