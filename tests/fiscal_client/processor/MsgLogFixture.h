#pragma once
// A fresh data folder with its Log.txt, a scripted box, a pinned clock and a
// processor state of the test's choosing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fiscal_client/processor/CMsgLogFile.h"
#include "fiscal_client/processor/ProcessorState.h"
#include "foundation/mlib/CTime.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"

class FixedProcessorState : public ProcessorStateSource {
public:
    ProcessorState CurrentProcessorState() override { return state; }
    ProcessorState state;

private:
    ScopedProcessorStateSource scope_{this};  // last: uninstalled before the rest goes
};

// Local time in the tests' zone (Europe/Belgrade).
inline int64_t Local(int year, int month, int day, int hour, int minute) {
    return MLib::CTime(year, month, day, hour, minute, 0).GetTime();
}

class MsgLogTest : public ::testing::Test {
protected:
    // Midsummer: 14 days either side cross no clock change.
    static constexpr int64_t kNowDay = 20;
    int64_t now = Local(2024, 6, 20, 12, 0);
    testing_support::TempDir dir;
    testing_support::ScriptedPresenter boxes;
    FixedProcessorState processor;
    sys::ScopedClock clock{[this] { return now; }};

    std::filesystem::path LogFile() const { return dir.path() / "Log.txt"; }

    std::string Bytes() const {
        std::ifstream in(LogFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static std::string Utf16(std::u16string_view text) { return testing_support::utf16le(text); }

    // The file as another program would leave it: the mark, then the lines
    // each with CR LF.
    void WriteLog(const std::vector<std::u16string>& lines) const {
        std::string bytes = "\xFF\xFE";
        for (const auto& line : lines)
            bytes += Utf16(line + u"\r\n");
        std::ofstream(LogFile(), std::ios::binary | std::ios::trunc) << bytes;
    }

    // The file's lines without the mark and CR LF; a mark anywhere but at the
    // start, or a line without CR LF, fails the test.
    std::vector<std::u16string> Lines() const {
        const std::string bytes = Bytes();
        std::vector<std::u16string> lines;
        if (bytes.empty())
            return lines;
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        EXPECT_EQ(text.find(u'\uFEFF'), std::u16string::npos);
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find(u"\r\n", at);
            EXPECT_NE(end, std::u16string::npos) << "a line without CR LF";
            if (end == std::u16string::npos)
                break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    // The logged messages without their time.
    std::vector<std::u16string> Messages() const {
        std::vector<std::u16string> out;
        for (const auto& line : Lines())
            out.push_back(line.size() >= 16 ? line.substr(16) : line);
        return out;
    }
};

inline std::string Utf8(const std::u16string& text) { return sys::toUtf8(text); }
