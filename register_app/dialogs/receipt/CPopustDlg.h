#pragma once
// The discount of one line or of the whole receipt: old value (read only),
// percent, discount and new value, each recomputed when its field is left.
// Line mode hands back the new price, receipt mode the percent.
#include <QDialog>
#include <optional>

#include "register_app/document/DialogRules.h"
#include "register_app/document/DocumentHost.h"

class CTrobConf;
namespace plat {
class FieldEdit;
}

class CPopustDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 143;
    static constexpr int kOldId = 1019, kPercentId = 1020, kDiscountId = 1023, kNewId = 1025;
    static constexpr int kOldLabelId = 1004, kNewLabelId = 1005;

    CPopustDlg(doc::DiscountRequest::Mode mode, double oldValue, double newValue, double maxPercent,
               QWidget* parent = nullptr);

    // Line mode: the new price; receipt mode: the discount percent.
    double Result() const;
    const doc::DiscountCalc& Values() const { return calc_; }

    // The runner the receipt document calls, with the premises' maximum
    // discount read from the configuration at each call.
    static doc::DiscountRunner Runner(const CTrobConf& conf, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void Left(plat::FieldEdit* field);

    doc::DiscountRequest::Mode mode_;
    doc::DiscountCalc calc_;
    double max_;
    plat::FieldEdit *old_, *percent_, *discount_, *new_;
};
