#pragma once
// The cashier types the local processor's PIN when the stored one was
// refused or is missing: the reason line, a hidden field of at most 9
// characters, "U redu" and "Otkaži". An empty field is not a PIN: "U redu"
// stays off until something is typed, since every PIN sent counts towards
// locking the security element.
#include <QDialog>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

class CPinPrompt : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxPin = 9;
    static constexpr int kReasonId = 1001;
    static constexpr int kPinId = 1002;

    explicit CPinPrompt(std::u16string_view reason, QWidget* parent = nullptr);
    ~CPinPrompt() override;

    // The typed PIN; the field is cleared by the reading.
    std::u16string TakePin();

public slots:
    void accept() override;

private:
    QLabel* reason_;
    QLineEdit* pin_;
    QPushButton* ok_;
};

// Runs the prompt modally over parent: the typed PIN, or nothing when the
// cashier cancelled.
std::optional<std::u16string> AskPinByDialog(std::u16string_view reason, QWidget* parent = nullptr);
