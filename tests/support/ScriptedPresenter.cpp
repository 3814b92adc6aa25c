/*
 * Logs each request before looking for its answer, so an unexpected one is recorded too, then
 * takes answers in the order they were queued.
 */
#include "tests/support/ScriptedPresenter.h"

#include <gtest/gtest.h>

#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"

namespace testing_support {

int ScriptedPresenter::messageBox(const sys::MessageBoxRequest& request) {
    boxes.push_back(request);
    if (boxAnswers_.empty()) {
        // ADD_FAILURE does not stop the test, so the caller still needs an answer to carry on
        // with.
        ADD_FAILURE() << "unexpected message box: " << sys::toUtf8(request.text);
        return sys::escapeAnswer(request.type);
    }
    int answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    return answer;
}

std::optional<std::u16string> ScriptedPresenter::saveFileName(const sys::SaveFileRequest& request) {
    saves.push_back(request);
    // An empty optional can also be queued as an answer; only an empty queue fails the test.
    if (saveAnswers_.empty()) {
        ADD_FAILURE() << "unexpected save-file picker for " << sys::toUtf8(request.proposedName);
        return std::nullopt;
    }
    auto answer = saveAnswers_.front();
    saveAnswers_.pop_front();
    return answer;
}

}  // namespace testing_support
