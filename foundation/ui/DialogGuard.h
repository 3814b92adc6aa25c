#pragma once
// Commands of a modal dialog run under its guard: an exception (a users-file
// error, say) ends the dialog instead of crossing Qt's event loop, and exec()
// throws it to whoever ran the dialog once the loop has returned.
#include <QDialog>
#include <exception>
#include <utility>

class DialogGuard {
public:
    explicit DialogGuard(QDialog& dialog) : dialog_(dialog) {}

    template <class F>
    void Run(F&& command) {
        try {
            command();
        } catch (...) {
            if (!error_)
                error_ = std::current_exception();
            dialog_.done(QDialog::Rejected);
        }
    }
    // The dialog's own modal run; then the first exception a command threw.
    int Exec() {
        const int result = dialog_.QDialog::exec();
        if (std::exception_ptr e = std::exchange(error_, nullptr))
            std::rethrow_exception(e);
        return result;
    }

private:
    QDialog& dialog_;
    std::exception_ptr error_;
};
