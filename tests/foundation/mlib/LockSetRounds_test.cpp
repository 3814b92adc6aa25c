// A lock set's write-back in sync rounds: which writes come before which
// sync decides what a power cut can leave.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::MFile;
using MLib::MFileRef;

constexpr int kHdrShared = MFile::kHeaderMode | MFile::kShared;

// The write-back as text: a file's name for each write of its count (the
// write that shows its appended records; those go to the file and are
// synced together before any round, past the count), each sync or round
// as its files in brackets: " [A B] A B [A B]". A file's journal of what
// it rewrites in place is "A.jnl", named for each write of its start: the
// journal, then the mark that empties it.
class Trace final : public sys::FaultyFileIo {
public:
    using FaultyFileIo::FaultyFileIo;
    std::string text;

    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        if (offset == 0)
            text += " " + NameOf(fd);
        return FaultyFileIo::pwrite(fd, buffer, n, offset, done);
    }
    int sync(int fd) override {
        text += " [" + NameOf(fd) + "]";
        return FaultyFileIo::sync(fd);
    }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        std::string round;
        for (int fd : fds)
            round += (round.empty() ? "" : " ") + NameOf(fd);
        text += " [" + round + "]";
        return FaultyFileIo::syncAll(fds, errors);
    }

private:
    static std::string NameOf(int fd) {
        std::error_code ec;
        const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        return path.extension() == ".jnl" ? path.stem().stem().string() + ".jnl" : path.stem().string();
    }
};

class LockSetRoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char16_t* name : {u"A.dat", u"B.dat", u"C.dat", u"D.dat"})
            files[std::string(1, static_cast<char>(name[0]))].Open(dir.folder().c_str(), name, 4, kHdrShared, 0);
    }
    void Put(const std::string& name, int32_t v) { files[name].WriteRecord(&v, files[name].GetRecordCount() + 1); }

    testing_support::TempDir dir;
    std::map<std::string, MFileRef> files;
};

TEST_F(LockSetRoundsTest, FilesAreWrittenBackAndSyncedRoundByRound) {
    // An update over several rounds journals the count of each file it
    // appends to as well, naming the first round's changes as witnesses: the
    // journals go with the appended records' sync, and each is emptied once
    // its round is synced. One round alone journals only what it rewrites.
    // A count that moves where an earlier case's journal was emptied unsynced
    // takes that emptying into the appended records' round: a cut must not
    // bring the journal back to meet the count.
    struct Case {
        const char* what;
        std::function<void(LockSet&, std::map<std::string, MFileRef>&)> fill;
        std::vector<std::string> written;  // a record appended
        const char* trace;
        std::vector<std::string> rewritten = {};  // record 1 rewritten in place
    } cases[] = {
        {"without rounds every file alone, in the order added",
         [](LockSet& s, auto& f) { for (auto n : {"C", "A", "B"}) s.AddWrite(f[n]); },
         {"A", "B", "C"}, " A.jnl B.jnl [C A B A.jnl B.jnl] C [C] A [A] A.jnl B [B] B.jnl"},
        {"rounds in ascending order, the files of one in the order added",
         [](LockSet& s, auto& f) {
             s.SyncRound(2); s.AddWrite(f["A"]);
             s.SyncRound(1); s.AddWrite(f["B"]); s.AddWrite(f["C"]);
             s.SyncRound(2); s.AddWrite(f["D"]);
         },
         {"A", "B", "C", "D"},
         " B.jnl C.jnl A.jnl D.jnl [B C A D B.jnl C.jnl A.jnl D.jnl] B C [B C] B.jnl C.jnl A D [A D] A.jnl D.jnl"},
        {"a file keeps the round it first joined with; a move puts it elsewhere",
         [](LockSet& s, auto& f) {
             s.SyncRound(1); s.AddWrite(f["A"]); s.AddWrite(f["B"]);
             s.SyncRound(2); s.AddWrite(f["A"]); s.AddWrite(f["C"]);
             s.SyncRound(f["B"], 3);
         },
         {"A", "B", "C"}, " C.jnl B.jnl [A C B C.jnl B.jnl A.jnl] A [A] C [C] C.jnl B [B] B.jnl"},
        {"files outside a round come first, each alone",
         [](LockSet& s, auto& f) {
             s.SyncRound(1); s.AddWrite(f["A"]); s.AddWrite(f["B"]);
             s.SyncRound(0); s.AddWrite(f["C"]); s.AddWrite(f["D"]);
         },
         {"A", "B", "C", "D"},
         " D.jnl A.jnl B.jnl [C D A B D.jnl A.jnl B.jnl C.jnl] C [C] D [D] D.jnl A B [A B] A.jnl B.jnl"},
        {"a file with nothing written stays out of its round's sync",
         [](LockSet& s, auto& f) { s.SyncRound(1); for (auto n : {"A", "B", "C"}) s.AddWrite(f[n]); },
         {"A", "C"}, " [A C A.jnl] A C [A C]"},
        {"a round with one file written is a plain sync",
         [](LockSet& s, auto& f) { s.SyncRound(1); for (auto n : {"A", "B"}) s.AddWrite(f[n]); },
         {"B"}, " [B B.jnl] B [B]"},
        {"a journal of what a file rewrites in place joins the first round with its file (the journal's old "
         "images came from the page cache) and is emptied after the last",
         [](LockSet& s, auto& f) { s.SyncRound(1); for (auto n : {"A", "B"}) s.AddWrite(f[n]); },
         {"A"}, " B.jnl [A B B.jnl] A [A B] B.jnl", {"B"}},
        {"which it makes when no count rises",
         [](LockSet& s, auto& f) { s.SyncRound(1); for (auto n : {"A", "B"}) s.AddWrite(f[n]); },
         {}, " A.jnl [A A.jnl] [A] A.jnl", {"A"}},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.rewritten)
            if (files[name].GetRecordCount() == 0)
                Put(name, 1);
        Trace trace(sys::currentFileIo());
        sys::ScopedFileIo scope(trace);
        LockSet set;
        c.fill(set, files);
        for (const std::string& name : c.written)
            Put(name, 7);
        for (const std::string& name : c.rewritten) {
            const int32_t v = 8;
            files[name].WriteRecord(&v, 1);
        }
        set.UnlockAll();
        EXPECT_EQ(trace.text, c.trace) << c.what;
    }
}

// A round that fails to sync ends the write-back there: later rounds write
// nothing, every lock goes, and the failure names a file of that round.
TEST_F(LockSetRoundsTest, AFailedRoundStopsTheRoundsAfterIt) {
    Trace trace(sys::currentFileIo());
    sys::ScopedFileIo scope(trace);
    trace.failAt(sys::FileCall::Sync, 2, EIO);  // after the appended records' sync
    trace.passBeforeFault(1, sys::RoundOrder::Reversed);
    LockSet set;
    set.SyncRound(1);
    set.AddWrite(files["A"]);
    set.AddWrite(files["B"]);
    set.SyncRound(2);
    set.AddWrite(files["C"]);
    for (auto n : {"A", "B", "C"})
        Put(n, 7);
    try {
        set.UnlockAll();
        FAIL() << "the failed round was not reported";
    } catch (const MLib::MFileException& e) {
        EXPECT_EQ(e.Path(), dir.file("A.dat"));  // B was let through
    }
    // C wrote nothing that shows (its appended record went with the first
    // sync, past its count), and its journal is emptied durably: a power cut
    // must not bring it back to complete an update that failed. A's lock
    // goes with a plain sync.
    EXPECT_EQ(trace.text, " A.jnl B.jnl C.jnl [A B C A.jnl B.jnl C.jnl] A B [A B] B.jnl C.jnl [C.jnl] [A] A.jnl");
    for (auto n : {"A", "B", "C"}) {
        EXPECT_EQ(files[n].File()->GetLockLevel(), 0) << n;
        EXPECT_EQ(files[n].File()->GetCacheLevel(), 0) << n;
    }
    EXPECT_EQ(files["C"].GetRecordCount(), 0);
}

// What a power cut leaves when it falls inside a round, once the files are
// opened again: the whole update once any of it reached a file, else none.
TEST_F(LockSetRoundsTest, APowerCutInsideARoundLeavesTheUpdateWholeOrAbsent) {
    struct Case { int round; int pass; sys::RoundOrder order; const char* kept; } cases[] = {
        {1, 0, sys::RoundOrder::InList,   "----"},
        {2, 0, sys::RoundOrder::InList,   "ABCD"},
        {2, 1, sys::RoundOrder::InList,   "ABCD"},
        {2, 1, sys::RoundOrder::Reversed, "ABCD"},
        {3, 0, sys::RoundOrder::InList,   "ABCD"},
    };
    for (const Case& c : cases) {
        const std::string what = "round " + std::to_string(c.round) + " passing " + std::to_string(c.pass);
        files.clear();
        testing_support::TempDir fresh;
        {
            sys::PowerCutFileIo power(sys::currentFileIo());
            sys::FaultyFileIo io(power);
            sys::ScopedFileIo scope(io);
            for (const char16_t* name : {u"A.dat", u"B.dat", u"C.dat", u"D.dat"})
                files[std::string(1, static_cast<char>(name[0]))].Open(fresh.folder().c_str(), name, 4, kHdrShared, 0);
            // The appended records' sync goes first, before round 1.
            io.failAt(sys::FileCall::Sync, io.calls(sys::FileCall::Sync) + 1 + c.round, EIO,
                      sys::FaultRepeat::FromThenOn);
            io.passBeforeFault(c.pass, c.order);
            {
                LockSet set;
                set.SyncRound(1);
                set.AddWrite(files["A"]);
                set.SyncRound(2);
                set.AddWrite(files["B"]);
                set.AddWrite(files["C"]);
                set.SyncRound(3);
                set.AddWrite(files["D"]);
                for (auto n : {"A", "B", "C", "D"})
                    Put(n, 7);
                EXPECT_THROW(set.UnlockAll(), MLib::MFileException) << what;
            }
            for (auto& [name, f] : files) {
                try {
                    f.Close();
                } catch (const MLib::MFileException&) {  // the power is gone
                }
            }
            files.clear();
            power.cut();
        }
        std::string kept;
        for (const char16_t* name : {u"A.dat", u"B.dat", u"C.dat", u"D.dat"}) {
            MFileRef f;
            f.Open(fresh.folder().c_str(), name, 4, kHdrShared, 0);
            kept += f.GetRecordCount() == 1 ? static_cast<char>(name[0]) : '-';
        }
        EXPECT_EQ(kept, c.kept) << what;
    }
}

// A disk that dies at any write of the update, the process going on: once
// the files are opened again, on the disk as it was left, each holds the
// whole update or none of it, and every file reads. A later round's file
// that cannot empty its journal keeps its appended records, which the
// journal's count names once the earlier round shows it began.
TEST_F(LockSetRoundsTest, ADiskThatDiesAtAnyWriteLeavesEveryFileWholeOrAbsent) {
    int swept = 0;
    for (int nth = 1;; ++nth) {
        const std::string what = "the disk died at write " + std::to_string(nth);
        files.clear();
        testing_support::TempDir fresh;
        bool died = false;
        {
            sys::FaultyFileIo io(sys::currentFileIo());
            sys::ScopedFileIo scope(io);
            for (const char16_t* name : {u"A.dat", u"B.dat"})
                files[std::string(1, static_cast<char>(name[0]))].Open(fresh.folder().c_str(), name, 4, kHdrShared, 0);
            const int before = io.calls(sys::FileCall::Write);
            io.failAt(sys::FileCall::Write, before + nth, EIO, sys::FaultRepeat::FromThenOn);
            {
                LockSet set;
                set.SyncRound(1);
                set.AddWrite(files["A"]);
                set.SyncRound(2);
                set.AddWrite(files["B"]);
                Put("A", 7);
                Put("B", 8);
                try {
                    set.UnlockAll();
                } catch (const MLib::MFileException&) {
                }
            }
            died = io.calls(sys::FileCall::Write) >= before + nth;
            for (auto& [name, f] : files) {
                try {
                    f.Close();
                } catch (const MLib::MFileException&) {
                }
            }
            files.clear();
        }
        std::string kept;
        for (const char16_t* name : {u"A.dat", u"B.dat"}) {
            MFileRef f;
            try {
                f.Open(fresh.folder().c_str(), name, 4, kHdrShared, 0);
                int32_t v = 0;
                if (f.GetRecordCount() == 1)
                    f.ReadRecord(&v, 1);
                kept += v == 7 || v == 8 ? static_cast<char>(name[0]) : f.GetRecordCount() == 0 ? '-' : '?';
            } catch (const MLib::MFileException& e) {
                ADD_FAILURE() << what << ": " << e.what();
                kept += '!';
            }
        }
        EXPECT_TRUE(kept == "--" || kept == "AB") << what << ": " << kept;
        if (!died || HasFailure())
            break;
        ++swept;
    }
    EXPECT_GT(swept, 3);
}

TEST_F(LockSetRoundsTest, ARoundBelowZeroOrAFileOutsideTheSetIsAMistake) {
    LockSet set;
    EXPECT_THROW(set.SyncRound(-1), std::invalid_argument);
    EXPECT_THROW(set.SyncRound(files["A"], 1), std::logic_error);
    set.AddWrite(files["A"]);
    EXPECT_THROW(set.SyncRound(files["A"], -2), std::invalid_argument);
}

}  // namespace
