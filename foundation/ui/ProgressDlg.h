#pragma once
// The progress window (dialog 162): title, status text, bar and, once an
// error is reported, the message list with "Sačuvaj" and "Zatvori". It is
// parentless and has no close button; during the operation it is only shown
// and repainted, never given events to process.
#include <QDialog>

#include "foundation/mlib/Progress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QGroupBox;
class CLogListBox;

class CModelessDlg : public QDialog, public ProgressWindow {
    Q_OBJECT
public:
    static constexpr int kStatusId = 1236;
    static constexpr int kBarId = 1250;
    static constexpr int kFrameId = 1487;
    static constexpr int kCloseId = 1;
    static constexpr int kListId = 1513;
    static constexpr int kSaveId = 1194;
    static constexpr int kMenuId = 309;

    CModelessDlg(ProgressWindow** slot, bool show);

    CLogListBox* list() const { return list_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* status() const { return status_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* closeButton() const { return close_; }
    void OnSave();

public slots:
    void reject() override;  // Escape: close

protected:
    void ShowTitle(const std::u16string& title) override;
    void ShowStatus(const std::u16string& text) override;
    void ShowBar(int percent) override;
    void Refresh() override;
    bool IsShown() const override;
    void ShowNow() override;
    void ShowLarge() override;
    int AddLine(const std::u16string& line) override;
    bool ListEmpty() const override;
    void Dispose() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* status_;
    QProgressBar* bar_;
    QGroupBox* frame_;
    QPushButton* close_;
    CLogListBox* list_;
    QPushButton* save_;
    QSize fullSize_, smallSize_;
    QRect fullFrame_, smallFrame_;
};
