#pragma once
// The register's Qt application. Every command catches its own errors; an
// exception that still escapes an event handler ends here: it gets the
// standard error report (shown and logged while the application object
// runs), and the event loop goes on. A failure while that report is up (its
// box runs a loop of its own) is only logged, so one fault shows one box.
#include <QApplication>

class TrobApplication : public QApplication {
    Q_OBJECT
public:
    TrobApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
