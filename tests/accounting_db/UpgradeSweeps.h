/*
 * Runs a file conversion again and again on a folder rebuilt each time, and compares every file in
 * it by name and bytes. A finished conversion leaves the new bytes under the file's own name, the
 * old bytes under the same name ending in .old, and the other files as they were. The two sweeps
 * move a crash or a fault to call 1, 2, 3 and so on, and stop once a run gets through without
 * reaching it. The third check takes a table of starting folders instead. All three delete the
 * folder's files first, so the folder must hold nothing else of value.
 */
#pragma once
// The sweeps that every record-file format upgrade must survive: a crash at
// any call of the file-I/O seam (a forked child dies there), and a failure
// of any call. Either way the file is afterwards the whole old one or the
// whole new one, and a rerun ends converted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/file_io.h"
#include "platform/sys/msgbox.h"
#include "tests/support/DyingFileIo.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScriptedPresenter.h"

namespace upgrade_test {

using Folder = std::map<std::string, std::string>;

struct Upgrade {
    std::filesystem::path folder;
    std::string name;                 // "X.dat"
    std::string oldBytes, newBytes;   // of X.dat before and after
    Folder others;                    // the other files, kept as they are
    std::function<bool()> run;        // the conversion; its warning is answered

    // Swaps the last four characters, so "X.dat" gives "X.old". The name must therefore end in a
    // dot and three letters.
    std::string With(const char* ending) const { return name.substr(0, name.size() - 4) + ending; }
};

inline Folder FolderBytes(const std::filesystem::path& folder) {
    Folder out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out[e.path().filename().string()] = testing_support::fileBytes(e.path());
    return out;
}

inline void MakeOldFolder(const Upgrade& u) {
    for (const auto& e : std::filesystem::directory_iterator(u.folder))
        std::filesystem::remove(e.path());
    testing_support::writeFileBytes(u.folder / u.name, u.oldBytes);
    for (const auto& [name, bytes] : u.others)
        testing_support::writeFileBytes(u.folder / name, bytes);
}

inline Folder OldFolder(const Upgrade& u) {
    Folder f = u.others;
    f[u.name] = u.oldBytes;
    return f;
}

inline Folder ConvertedFolder(const Upgrade& u) {
    Folder f = u.others;
    f[u.name] = u.newBytes;
    f[u.With(".old")] = u.oldBytes;
    return f;
}

// The presenter answers a box with OK while this call lasts, so a warning cannot hold up the run.
inline bool RunAnswered(const Upgrade& u) {
    testing_support::ScriptedPresenter boxes;
    boxes.answerBox(IDOK);
    return u.run();
}

struct FolderCase {
    const char* what;
    std::function<void()> build;  // on an emptied folder
    bool result;
    bool warned;
    bool converted;  // else the folder stays as built
};

// Each folder as built, converted once: the result, the warning (text and
// icon) and what the folder holds afterwards.
inline void ExpectFolderStates(const Upgrade& u, const std::u16string& warning, const std::vector<FolderCase>& cases) {
    for (const auto& c : cases) {
        for (const auto& e : std::filesystem::directory_iterator(u.folder))
            std::filesystem::remove(e.path());
        c.build();
        const Folder before = FolderBytes(u.folder);
        testing_support::ScriptedPresenter boxes;
        // An answer is prepared only where a box is expected, and the count of boxes below must
        // match it exactly.
        if (c.warned)
            boxes.answerBox(IDOK);
        EXPECT_EQ(u.run(), c.result) << c.what;
        // Stops here on a wrong count, because boxes[0] below needs a box to exist.
        ASSERT_EQ(boxes.boxes.size(), c.warned ? 1u : 0u) << c.what;
        if (c.warned) {
            EXPECT_EQ(boxes.boxes[0].text, warning) << c.what;
            // The mask keeps only the icon bits of the type, so the choice of buttons does not
            // matter here.
            EXPECT_EQ(boxes.boxes[0].type & 0xF0, MB_ICONWARNING) << c.what;
        }
        Folder after = FolderBytes(u.folder);
        if (c.converted) {
            EXPECT_EQ(after[u.name], u.newBytes) << c.what;
            EXPECT_EQ(after[u.With(".old")], u.oldBytes) << c.what;
            EXPECT_EQ(after.count(u.With(".new")), 0u) << c.what;
        } else {
            EXPECT_EQ(after, before) << c.what;
        }
        EXPECT_TRUE(MLib::MFileRegistry::Instance().Empty()) << c.what;
    }
}

inline void ExpectCrashAtAnyCallLeavesOldOrNew(const Upgrade& u) {
    int n = 1;
    for (;; ++n) {
        MakeOldFolder(u);
        // The crash has to end a real process: the child's memory is lost, while whatever it wrote
        // to the folder stays for the parent to inspect.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            testing_support::DyingFileIo dying(sys::currentFileIo(), n);
            sys::ScopedFileIo scope(dying);
            // Leaves without running the test framework's exit code copied by the fork. Status 0
            // is a finished conversion and 1 a failed one; any other status means the child died
            // at call n.
            _exit(RunAnswered(u) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_NE(code, 1) << "failed without a fault at call " << n;
        const std::string now = testing_support::fileBytes(u.folder / u.name);
        EXPECT_TRUE(now == u.oldBytes || now == u.newBytes) << "call " << n;
        // The rerun must return true and end in the full converted folder wherever the crash fell,
        // also when the new file was already in place.
        EXPECT_TRUE(RunAnswered(u)) << "rerun after call " << n;
        EXPECT_EQ(FolderBytes(u.folder), ConvertedFolder(u)) << "call " << n;
        if (code == 0)
            break;
    }
    // Guards against a sweep that ends at once because the conversion's calls do not pass through
    // the replaced file I/O.
    EXPECT_GT(n, 10);
}

inline void ExpectFailingCallLeavesTheFolderAsItWas(const Upgrade& u) {
    // Retries are declined, so that an injected fault is final for the run.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    for (int n = 1;; ++n) {
        MakeOldFolder(u);
        testing_support::ScriptedPresenter boxes;
        boxes.answerBox(IDOK);
        bool result;
        int calls;
        {
            // The fault covers only the conversion, because this block ends before the folder is
            // read back. The number of calls has to be taken while the object still exists.
            testing_support::ScopedFileFaults faults(sys::FileCall::Any, n, EIO);
            result = u.run();
            calls = faults.io().calls(sys::FileCall::Any);
        }
        // A run may succeed in spite of a failed call, but then the conversion must be complete. A
        // failed run must leave the old folder exactly, after one box.
        if (result) {
            EXPECT_EQ(FolderBytes(u.folder), ConvertedFolder(u)) << "call " << n;
        } else {
            EXPECT_EQ(boxes.boxes.size(), 1u) << "call " << n;
            EXPECT_EQ(FolderBytes(u.folder), OldFolder(u)) << "call " << n;
        }
        EXPECT_TRUE(MLib::MFileRegistry::Instance().Empty());
        // Fewer than n calls means the fault was never reached. This last run was a plain one, so
        // it must succeed.
        if (calls < n) {
            EXPECT_TRUE(result);
            break;
        }
    }
}

}  // namespace upgrade_test
