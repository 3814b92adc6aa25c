#pragma once
// A presenter for tests: records every request and answers boxes and the
// save-file picker from queues. A box with no answer queued fails the test
// with its text and gets Escape's answer, so no test waits on a box.
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/presenter.h"

namespace testing_support {

class ScriptedPresenter : public sys::Presenter {
public:
    ScriptedPresenter() = default;

    void answerBox(int answer) { boxAnswers_.push_back(answer); }
    void answerSave(std::optional<std::u16string> path) { saveAnswers_.push_back(std::move(path)); }

    int messageBox(const sys::MessageBoxRequest& request) override;
    std::optional<std::u16string> saveFileName(const sys::SaveFileRequest& request) override;
    void help(unsigned context) override { helps.push_back(context); }
    void beep(int hertz, int milliseconds) override { beeps.emplace_back(hertz, milliseconds); }
    void messageBeep(unsigned iconBits) override { messageBeeps.push_back(iconBits); }
    void setClipboardText(const std::u16string& text) override { clipboard = text; }

    std::vector<sys::MessageBoxRequest> boxes;
    std::vector<sys::SaveFileRequest> saves;
    std::vector<unsigned> helps;
    std::vector<std::pair<int, int>> beeps;
    std::vector<unsigned> messageBeeps;
    std::u16string clipboard;

private:
    std::deque<int> boxAnswers_;
    std::deque<std::optional<std::u16string>> saveAnswers_;
    sys::ScopedPresenter scope_{this};  // last: uninstalled before the rest goes
};

}  // namespace testing_support
