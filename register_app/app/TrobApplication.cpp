/*
 * Wraps Qt's event delivery so that an exception from a handler becomes an error report instead of
 * unwinding through the event loop.
 */
#include "register_app/app/TrobApplication.h"

#include <exception>
#include <string>

#include "fiscal_client/processor/MsgItem.h"
#include "foundation/mlib/FileError.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "register_app/app/CTrobApp.h"

namespace {

bool reporting = false;

void ReportEscaped(const std::u16string& text) {
    // Without an application object the nested error has no log to go to and is dropped.
    if (reporting) {
        if (CTrobApp* app = GetTrobApp())
            app->ReportMessage(text, true, false, kSeverityError, true);
        return;
    }
    reporting = true;
    sys::reportError(text);
    reporting = false;
}

}  // namespace

TrobApplication::TrobApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TrobApplication::notify(QObject* receiver, QEvent* event) {
    // Clauses are tried in order, so a FileError is reported with its own ErrorMessage().
    try {
        return QApplication::notify(receiver, event);
    } catch (const MLib::FileError& e) {
        ReportEscaped(e.ErrorMessage());
    } catch (const std::exception& e) {
        ReportEscaped(sys::fromUtf8(e.what()));
    } catch (...) {
        ReportEscaped(u"Neočekivana greška.");
    }
    return false;
}
