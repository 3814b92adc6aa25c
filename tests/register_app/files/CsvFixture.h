#pragma once
// A data folder for the CSV side tables, the message list that reports
// their problems, and the boxes it shows.
#include <string>
#include <vector>

#include "fiscal_client/processor/AppMessages.h"
#include "platform/sys/msgbox.h"
#include "register_app/files/CsvReader.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"

namespace csv_test {

// "Greška: " and the reported text, as the box shows an error.
inline std::u16string Error(const std::u16string& text) { return u"Greška: " + text; }

class CsvFixture {
public:
    testing_support::TempDir dir;
    testing_support::ScriptedPresenter presenter;
    AppMessages messages{{}, dir.folder()};
    // A reader's reports, shown as the register shows them.
    CsvReader::Reporter report = [this](std::u16string_view text) {
        messages.ReportMessage(text, false, true, kSeverityError, true);
    };

    CsvFixture() {
        for (int i = 0; i < 8; ++i)
            presenter.answerBox(IDOK);
    }

    std::u16string Write(const std::string& name, const std::string& bytes) {
        testing_support::writeFileBytes(dir.path() / name, bytes);
        return dir.file(name);
    }
    // The first line of every box shown (a blocking message adds a second).
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> out;
        for (const auto& box : presenter.boxes)
            out.push_back(box.text.substr(0, box.text.find(u'\n')));
        return out;
    }
};

}  // namespace csv_test
