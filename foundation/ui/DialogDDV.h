#pragma once
// Dialog data exchange and validation. A dialog lists its controls in
// DoDataExchange, moving each value between control and member (save =
// controls to members) and checking it; the first failing check brings the
// dialog's page forward (message 0x524 to its container), shows a balloon
// beside the control, focuses it with its text selected and ends the
// exchange, which then reports failure. Checks run only while the dialog
// validates and only for enabled controls.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

class DialogDDV;

class DataExchange {
public:
    DataExchange(QWidget* dialog, DialogDDV* ddv, bool save) : dialog_(dialog), ddv_(ddv), save_(save) {}

    bool save() const { return save_; }
    QWidget* dialog() const { return dialog_; }
    DialogDDV* ddv() const { return ddv_; }
    // The control being exchanged (null when the dialog has no such id).
    QWidget* control() const { return control_; }
    int controlId() const { return controlId_; }
    QWidget* PrepareCtrl(int id);
    // Focuses the control (selecting an edit's text) and ends the exchange.
    [[noreturn]] void Fail();

private:
    QWidget* dialog_;
    DialogDDV* ddv_;
    bool save_;
    QWidget* control_ = nullptr;
    int controlId_ = 0;
};

// Exchange functions. Numbers show up to 15 significant digits with a
// decimal comma and accept a comma or a dot; text that is not wholly a number
// fails with the balloon "Potrebno je uneti broj.".
void DDX_Text(DataExchange& dx, int id, QString& value);
void DDX_Text(DataExchange& dx, int id, std::u16string& value);
void DDX_Text(DataExchange& dx, int id, double& value);
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Text(DataExchange& dx, int id, short& value);
void DDX_Check(DataExchange& dx, int id, int& value);       // 0, 1, 2 (indeterminate)
void DDX_Radio(DataExchange& dx, int firstId, int& value);  // index in the run of ids from firstId; -1 none
void DDX_CBIndex(DataExchange& dx, int id, int& value);

// The dialog text of a double: "%.15g" with a decimal comma.
QString FormatDialogDouble(double value);

class DialogDDV {
public:
    explicit DialogDDV(int pageMode = 2) : pageMode_(pageMode) {}

    bool IsChecking() const;
    void ShowOwnerPage();
    // Shows the message text beside the control and fails the exchange.
    [[noreturn]] void Fail();
    [[noreturn]] void Fail(const QString& message);
    // The integer range failure; does nothing while controls are loaded.
    void FailRange(std::int64_t minimum, std::int64_t maximum);
    void FailRange(std::uint64_t minimum, std::uint64_t maximum);

    void CheckText(DataExchange& dx, const QString& text, int maxLength, bool required);
    void CheckPrice(DataExchange& dx, double value);
    void CheckAmount(DataExchange& dx, double value);
    void CheckQuantity(DataExchange& dx, double value);
    void CheckRangeDouble(DataExchange& dx, double value, double minimum, double maximum);
    void CheckRangeFloat(DataExchange& dx, float value, float minimum, float maximum);
    void CheckRangeShort(DataExchange& dx, std::int16_t value, std::int16_t minimum, std::int16_t maximum);
    void CheckRangeInt(DataExchange& dx, std::int32_t value, std::int32_t minimum, std::int32_t maximum);
    void CheckRangeLong(DataExchange& dx, std::int32_t value, std::int32_t minimum, std::int32_t maximum);
    void CheckRangeInt64(DataExchange& dx, std::int64_t value, std::int64_t minimum, std::int64_t maximum);
    void CheckRangeByte(DataExchange& dx, std::uint8_t value, std::uint8_t minimum, std::uint8_t maximum);
    void CheckRangeUInt(DataExchange& dx, std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum);
    void CheckRangeULong(DataExchange& dx, std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum);
    void CheckRangeUInt64(DataExchange& dx, std::uint64_t value, std::uint64_t minimum, std::uint64_t maximum);

    QString m_message;  // the last failure's text; a dialog's own checks may set it

protected:
    int validate_ = 0;
    int pageMode_;
    DataExchange* current_ = nullptr;

private:
    void enter(DataExchange& dx) { current_ = &dx; }
    void failRangeDouble(double minimum, double maximum);
    friend class CMyDialogEx;
};

class CMyDialogEx : public QDialog, public DialogDDV {
    Q_OBJECT
public:
    explicit CMyDialogEx(QWidget* parent = nullptr) : QDialog(parent), DialogDDV(2) {}
    CMyDialogEx(int templateId, QWidget* parent) : QDialog(parent), DialogDDV(2), templateId_(templateId) {}

    // The exchange without checks; false when a value could not be taken.
    bool UpdateData(bool save = true);
    // The exchange with the checks switched on while validate is set; they
    // are off again afterwards, also when an exception passes through.
    bool UpdateDataChecked(bool validate, bool save);
    int templateId() const { return templateId_; }

protected:
    virtual void DoDataExchange(DataExchange& dx) {}

private:
    int templateId_ = 0;
};
