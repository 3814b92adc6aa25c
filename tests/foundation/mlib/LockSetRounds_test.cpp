// A lock set's write-back in sync rounds: which writes come before which
// sync decides what a power cut can leave.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/MFileJournal.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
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
    // appends to as well, naming the first round's changes as witnesses (a
    // witness that only appends gets a journal too, whose sequence the others
    // name): the journals go with the appended records' sync, and each is
    // emptied once its round is synced, the first round's (whose changes the
    // others go by) once the last is. One round alone journals only what
    // it rewrites. A count that moves where an earlier case's journal was
    // emptied unsynced takes that emptying into the appended records' round:
    // a cut must not bring the journal back to meet the count.
    struct Case {
        const char* what;
        std::function<void(LockSet&, std::map<std::string, MFileRef>&)> fill;
        std::vector<std::string> written;  // a record appended
        const char* trace;
        std::vector<std::string> rewritten = {};  // record 1 rewritten in place
    } cases[] = {
        {"without rounds every file alone, in the order added",
         [](LockSet& s, auto& f) { for (auto n : {"C", "A", "B"}) s.AddWrite(f[n]); },
         {"A", "B", "C"}, " C.jnl A.jnl B.jnl [C A B C.jnl A.jnl B.jnl] C [C] A [A] A.jnl B [B] B.jnl C.jnl"},
        {"rounds in ascending order, the files of one in the order added",
         [](LockSet& s, auto& f) {
             s.SyncRound(2); s.AddWrite(f["A"]);
             s.SyncRound(1); s.AddWrite(f["B"]); s.AddWrite(f["C"]);
             s.SyncRound(2); s.AddWrite(f["D"]);
         },
         {"A", "B", "C", "D"},
         " B.jnl C.jnl A.jnl D.jnl [B C A D B.jnl C.jnl A.jnl D.jnl] B C [B C] A D [A D] A.jnl D.jnl B.jnl C.jnl"},
        {"a file keeps the round it first joined with; a move puts it elsewhere",
         [](LockSet& s, auto& f) {
             s.SyncRound(1); s.AddWrite(f["A"]); s.AddWrite(f["B"]);
             s.SyncRound(2); s.AddWrite(f["A"]); s.AddWrite(f["C"]);
             s.SyncRound(f["B"], 3);
         },
         {"A", "B", "C"}, " A.jnl C.jnl B.jnl [A C B A.jnl C.jnl B.jnl] A [A] C [C] C.jnl B [B] B.jnl A.jnl"},
        {"files outside a round come first, each alone",
         [](LockSet& s, auto& f) {
             s.SyncRound(1); s.AddWrite(f["A"]); s.AddWrite(f["B"]);
             s.SyncRound(0); s.AddWrite(f["C"]); s.AddWrite(f["D"]);
         },
         {"A", "B", "C", "D"},
         " C.jnl D.jnl A.jnl B.jnl [C D A B C.jnl D.jnl A.jnl B.jnl] C [C] D [D] D.jnl A B [A B] A.jnl B.jnl C.jnl"},
        {"a file with nothing written stays out of its round's sync",
         [](LockSet& s, auto& f) { s.SyncRound(1); for (auto n : {"A", "B", "C"}) s.AddWrite(f[n]); },
         {"A", "C"}, " [A C A.jnl C.jnl] A C [A C]"},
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
// What the files hold then is settled as a cut there would be.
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
    // sync, past its count), but A and B did: no journal is emptied, and
    // the first look at C completes it with them. A's lock goes with a
    // plain sync.
    EXPECT_EQ(trace.text, " A.jnl B.jnl C.jnl [A B C A.jnl B.jnl C.jnl] A B [A B] [A]");
    for (auto n : {"A", "B", "C"}) {
        EXPECT_EQ(files[n].File()->GetLockLevel(), 0) << n;
        EXPECT_EQ(files[n].File()->GetCacheLevel(), 0) << n;
    }
    for (auto n : {"C", "A", "B"})
        EXPECT_EQ(files[n].GetRecordCount(), 1) << n;
}

// What a power cut leaves when it falls inside a round, once the files are
// opened again: the whole update once any of it reached a file, else none.
// The files of an update may lie in two folders (a year's and its
// premises'): A, written back first, in one, the others in another.
struct Layout { const char* what; const char* first; const char* rest; };
constexpr Layout kLayouts[] = {
    {"one folder", ".", "."},
    {"the first round's file in the folder below the others'", "001", "."},
    {"the first round's file in the folder above the others'", ".", "001"},
    {"folders side by side", "001", "002"},
};

std::u16string FolderFor(const std::filesystem::path& root, const Layout& layout, const std::string& name) {
    const std::filesystem::path folder = root / (name == "A" ? layout.first : layout.rest);
    std::filesystem::create_directories(folder);
    std::string text = folder.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return sys::fromUtf8(text);
}

TEST_F(LockSetRoundsTest, APowerCutInsideARoundLeavesTheUpdateWholeOrAbsent) {
    struct Case { int round; int pass; sys::RoundOrder order; const char* kept; } cases[] = {
        {1, 0, sys::RoundOrder::InList,   "----"},
        {2, 0, sys::RoundOrder::InList,   "ABCD"},
        {2, 1, sys::RoundOrder::InList,   "ABCD"},
        {2, 1, sys::RoundOrder::Reversed, "ABCD"},
        {3, 0, sys::RoundOrder::InList,   "ABCD"},
    };
    for (const Layout& layout : kLayouts)
    for (const Case& c : cases) {
        const std::string what = std::string(layout.what) + ", round " + std::to_string(c.round) + " passing " +
                                 std::to_string(c.pass);
        files.clear();
        testing_support::TempDir fresh;
        const auto folderOf = [&](const char16_t* name) {
            return FolderFor(fresh.path(), layout, std::string(1, static_cast<char>(name[0])));
        };
        {
            sys::PowerCutFileIo power(sys::currentFileIo());
            sys::FaultyFileIo io(power);
            sys::ScopedFileIo scope(io);
            for (const char16_t* name : {u"A.dat", u"B.dat", u"C.dat", u"D.dat"})
                files[std::string(1, static_cast<char>(name[0]))].Open(folderOf(name).c_str(), name, 4, kHdrShared, 0);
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
            f.Open(folderOf(name).c_str(), name, 4, kHdrShared, 0);
            kept += f.GetRecordCount() == 1 ? static_cast<char>(name[0]) : '-';
        }
        EXPECT_EQ(kept, c.kept) << what;
    }
}

// Two files, each appending a record: A written back in round 1, B in
// round 2, in the folders the layout gives. The power goes at the nth sync
// call of the write-back (1: the appended records with the journals, 2:
// round 1, 3: round 2), once pass files of it, counted from its end, are
// on the disk.
class TwoRoundsTest : public ::testing::Test {
protected:
    std::u16string Folder(const std::string& name) const { return FolderFor(root->path(), layout, name); }
    std::string Path(const std::string& name) const {
        return sys::toUtf8(Folder(name)) + "/" + name + ".dat";
    }
    void Open(MFileRef& f, const std::string& name) const {
        f.Open(Folder(name).c_str(), sys::fromUtf8(name + ".dat"), 4, kHdrShared, 0);
    }
    static void Put(MFileRef& f, int32_t v) { f.WriteRecord(&v, f.GetRecordCount() + 1); }
    // A fresh root in layout l, the update cut after round 1: A new, B's journal marked.
    void CutAfterFirstRound(const Layout& l, const std::string& what = {}) {
        layout = l;
        root = std::make_unique<testing_support::TempDir>();
        CutUpdate(3, 0);
        ASSERT_EQ(StoredCount("A"), 1) << what;
        ASSERT_EQ(StoredCount("B"), 0) << what;
    }
    void CutUpdate(int nthSync, int pass) {
        {
            MFileRef a, b;  // made before, and durable
            Open(a, "A");
            Open(b, "B");
        }
        sys::PowerCutFileIo power(sys::currentFileIo());
        {
            sys::FaultyFileIo io(power);
            sys::ScopedFileIo scope(io);
            MFileRef a, b;
            Open(a, "A");
            Open(b, "B");
            io.failAt(sys::FileCall::Sync, io.calls(sys::FileCall::Sync) + nthSync, EIO, sys::FaultRepeat::FromThenOn);
            io.passBeforeFault(pass, sys::RoundOrder::Reversed);
            LockSet set;
            set.SyncRound(1);
            set.AddWrite(a);
            set.SyncRound(2);
            set.AddWrite(b);
            Put(a, 7);
            Put(b, 8);
            EXPECT_THROW(set.UnlockAll(), MLib::MFileException);
            for (MFileRef* f : {&a, &b}) {
                try {
                    f->Close();
                } catch (const MLib::MFileException&) {  // the power is gone
                }
            }
        }
        power.cut();
    }
    // The stored count, from the file's bytes.
    int32_t StoredCount(const std::string& name) const {
        return testing_support::valueAt<int32_t>(testing_support::fileBytes(Path(name)), 0);
    }

    std::unique_ptr<testing_support::TempDir> root;
    Layout layout = kLayouts[1];
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
};

// Fails the chosen call on one path, every time or once.
class PathFault final : public sys::FileIoWrapper {
public:
    PathFault(sys::FileIo& inner, std::string path, sys::FileCall call, int error, bool once)
        : FileIoWrapper(inner), path_(std::move(path)), call_(call), error_(error), once_(once) {}
    int failures = 0;

    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        if (call_ == sys::FileCall::Open && path == path_ && Fails())
            return error_;
        const int e = FileIoWrapper::open(path, mode, fd);
        if (e == 0 && path == path_)
            fd_ = fd;
        return e;
    }
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        if (call_ == sys::FileCall::Read && fd == fd_ && Fails())
            return error_;
        return FileIoWrapper::pread(fd, buffer, n, offset, done);
    }

private:
    bool Fails() {
        if (once_ && failures > 0)
            return false;
        ++failures;
        return true;
    }
    std::string path_;
    sys::FileCall call_;
    int error_;
    bool once_;
    int fd_ = -1;
};

// A writer cut after round 1 leaves A new and B's journal marked. B's
// recovery reads A as its witness: a failure to open or read it, or its
// journal, other than its being gone, is thrown naming that file, and
// leaves B and its journal as they were; the next open completes the update.
// A sharing violation is retried as any open is: one that passes decides
// nothing either.
TEST_F(TwoRoundsTest, AWitnessThatCannotBeReadDecidesNothing) {
    struct Case {
        const char* what;
        const char* file;  // of A, the witness
        sys::FileCall call;
        int error;
        bool once;
    } cases[] = {
        {"held open by another program", ".dat", sys::FileCall::Open, EBUSY, false},
        {"held open once", ".dat", sys::FileCall::Open, EBUSY, true},
        {"too many files open", ".dat", sys::FileCall::Open, EMFILE, false},
        {"a disk error opening it", ".dat", sys::FileCall::Open, EIO, false},
        {"a disk error opening its journal", ".dat.jnl", sys::FileCall::Open, EIO, false},
        {"a disk error reading it", ".dat", sys::FileCall::Read, EIO, false},
        {"its range locked by another update", ".dat", sys::FileCall::SetLock, 0, false},
    };
    for (const Layout& l : {kLayouts[0], kLayouts[1]})
    for (const Case& c : cases) {
        const std::string what = std::string(c.what) + ", " + l.what;
        ASSERT_NO_FATAL_FAILURE(CutAfterFirstRound(l, what));
        const std::string failing = Path("A").substr(0, Path("A").size() - 4) + c.file;
        {
            int holder = -1;
            if (c.call == sys::FileCall::SetLock) {
                ASSERT_EQ(sys::posixFileIo().open(failing, sys::OpenMode::OpenExisting, holder), 0);
                ASSERT_EQ(sys::posixFileIo().setLock(holder, sys::LockType::Write, 0, 1 << 20), 0);
            }
            PathFault fault(sys::currentFileIo(), failing, c.call, c.error, c.once);
            sys::ScopedFileIo scope(fault);
            MFileRef b;
            if (c.once) {
                Open(b, "B");
                EXPECT_EQ(b.GetRecordCount(), 1) << what;
                EXPECT_EQ(fault.failures, 1) << what;
            } else {
                try {
                    Open(b, "B");
                    ADD_FAILURE() << what << ": the recovery went on";
                } catch (const MLib::MFileException& e) {
                    EXPECT_EQ(sys::toUtf8(e.Path()), failing) << what;
                }
                EXPECT_EQ(StoredCount("B"), 0) << what;
                EXPECT_EQ(testing_support::fileBytes(Path("B") + ".jnl").substr(0, 4), "MJN2") << what;
            }
            if (holder >= 0)
                sys::posixFileIo().close(holder);
        }
        MFileRef a, b;
        Open(b, "B");
        Open(a, "A");
        EXPECT_EQ(b.GetRecordCount(), 1) << what;
        EXPECT_EQ(a.GetRecordCount(), 1) << what;
        EXPECT_EQ(StoredCount("B"), 1) << what;
    }
}

// The recovery of B at its lock in an update that holds A locked already,
// as a later file of a posting recovers: A, whose journal moved on with an
// update of its own since, is judged by its bytes, read past our own lock.
TEST_F(TwoRoundsTest, AWitnessThisProcessHoldsLockedIsRead) {
    for (const Layout& l : {kLayouts[0], kLayouts[1]}) {
        layout = l;
        root = std::make_unique<testing_support::TempDir>();
        CutUpdate(3, 0);
        MFileRef a, b;
        Open(a, "A");
        {
            LockSet alone;
            alone.AddWrite(a);
            const int32_t v = 70;
            a.WriteRecord(&v, 1);
            alone.UnlockAll();
        }
        {
            LockSet set;
            set.AddWrite(a);
            Open(b, "B");
            set.AddWrite(b);
            EXPECT_EQ(b.GetRecordCount(), 1) << l.what;
            set.UnlockAll();
        }
        EXPECT_EQ(StoredCount("B"), 1) << l.what;
    }
}

// The power goes before the first round reached the disk: the update never
// began. A later append to A, by an update of A alone, brings its count to
// the one B's journal witnessed; B must not take that for its update.
TEST_F(TwoRoundsTest, AWitnessALaterAppendBringsToItsCountDoesNotCompleteTheUpdate) {
    struct Case { const char* what; int nthSync; int pass; } cases[] = {
        {"only B's journal reached the disk in the journals' round", 1, 1},
        {"the journals on the disk, round 1 not", 2, 0},
    };
    for (const Layout& l : {kLayouts[0], kLayouts[1]})
    for (const Case& c : cases) {
        layout = l;
        const std::string what = std::string(c.what) + ", " + l.what;
        root = std::make_unique<testing_support::TempDir>();
        CutUpdate(c.nthSync, c.pass);
        ASSERT_EQ(StoredCount("A"), 0) << what;
        {
            MFileRef a;
            Open(a, "A");
            LockSet set;
            set.AddWrite(a);
            Put(a, 9);
            set.UnlockAll();
        }
        MFileRef a, b;
        Open(b, "B");
        Open(a, "A");
        EXPECT_EQ(b.GetRecordCount(), 0) << what;
        EXPECT_EQ(StoredCount("B"), 0) << what;
        int32_t v = 0;
        a.ReadRecord(&v, 1);
        EXPECT_EQ(v, 9) << what;
    }
}

// The premises folder a symbolic link to a folder elsewhere, as a share
// may hold it: B's journal names A one folder up, which the link's target
// does not hold. A cut after round 1 must still leave the update whole.
TEST_F(TwoRoundsTest, AWitnessNamedThroughALinkedFolderStillDecides) {
    layout = kLayouts[2];  // A above, B in 001
    root = std::make_unique<testing_support::TempDir>();
    testing_support::TempDir elsewhere;
    std::filesystem::create_directories(elsewhere.path() / "real001");
    std::filesystem::create_directory_symlink(elsewhere.path() / "real001", root->path() / "001");
    CutUpdate(3, 0);
    ASSERT_EQ(StoredCount("A"), 1);
    ASSERT_EQ(StoredCount("B"), 0);
    MFileRef b;
    Open(b, "B");
    EXPECT_EQ(b.GetRecordCount(), 1) << "the update is half taken back";
}

// The witness's folder away for a while (renamed, a share's subfolder
// unmounted) when B is opened: its absence must not decide the update for
// good, for once the folder is back A holds it.
TEST_F(TwoRoundsTest, AWitnessWhoseFolderIsAwayForAWhileDecidesNothing) {
    ASSERT_NO_FATAL_FAILURE(CutAfterFirstRound(kLayouts[1]));  // A in 001, B above
    std::filesystem::rename(root->path() / "001", root->path() / "001.away");
    {
        MFileRef b;
        try {
            Open(b, "B");
        } catch (const MLib::MFileException&) {
        }
    }
    std::filesystem::rename(root->path() / "001.away", root->path() / "001");
    MFileRef b;
    Open(b, "B");
    EXPECT_EQ(b.GetRecordCount(), 1) << "the update is half taken back";
}

// A writer cut after round 1 leaves A new and B's journal marked. Before
// anyone opens B, updates of A alone move its journal on and its count past
// the update's: B's update was begun (A holds it, durably), so B must go
// forward, however A moved since.
TEST_F(TwoRoundsTest, AWitnessThatMovedOnAloneStillCompletesTheUpdate) {
    struct Case { const char* what; int updates; } cases[] = {
        {"one update of A alone, rewriting and appending", 1},
        {"three updates of A alone", 3},
    };
    for (const Layout& l : {kLayouts[0], kLayouts[1]})
    for (const Case& c : cases) {
        const std::string what = std::string(c.what) + ", " + l.what;
        ASSERT_NO_FATAL_FAILURE(CutAfterFirstRound(l, what));
        for (int u = 0; u < c.updates; ++u) {
            MFileRef a;
            Open(a, "A");
            LockSet alone;
            alone.AddWrite(a);
            const int32_t v = 70 + u;
            a.WriteRecord(&v, 1);
            Put(a, 80 + u);
            alone.UnlockAll();
        }
        ASSERT_EQ(StoredCount("A"), 1 + c.updates) << what;
        MFileRef b;
        Open(b, "B");
        EXPECT_EQ(b.GetRecordCount(), 1) << what << ": the update is half taken back";
        EXPECT_EQ(StoredCount("B"), 1) << what;
    }
}

// A witness is named from the journal's folder, one folder up or down at
// most, by plain names: a name a journal holds never reaches further.
TEST(JournalWitnessNames, StayWithinAFolderOfTheJournal) {
    namespace j = MLib::journal;
    struct Allowed { std::string name; bool allowed; } names[] = {
        {"A.dat", true}, {"../Log.dat", true}, {"001/TrRac01.dat", true}, {"../002/A.dat", true},
        {"", false}, {".", false}, {"..", false}, {"../..", false}, {"../../A.dat", false},
        {"a/b/A.dat", false}, {"../a/b/A.dat", false}, {"/etc/passwd", false}, {"./A.dat", false},
        {"001//A.dat", false}, {"001/../A.dat", false}, {"a\\..\\A.dat", false},
        {std::string("A\0.dat", 6), false}, {std::string(60'000, 'x'), false}, {"../" + std::string(256, 'x'), false},
    };
    for (const auto& n : names)
        EXPECT_EQ(j::WitnessNameAllowed(n.name), n.allowed) << n.name.substr(0, 40);
    struct Named { const char* from; const char* to; const char* name; } pairs[] = {
        {"/y/2026/001/TrRac01.dat", "/y/2026/001/TrRop01.dat", "TrRop01.dat"},
        {"/y/2026/Log.dat", "/y/2026/001/TrRop01.dat", "001/TrRop01.dat"},
        {"/y/2026/001/TrRac01.dat", "/y/2026/Log.dat", "../Log.dat"},
        {"/y/2026//001/./A.dat", "/y/2026/002/B.dat", "../002/B.dat"},
        {"/y/2026/001/A.dat", "/y/B.dat", ""},
        {"/y/2026/A.dat", "/y/2026/001/x/B.dat", ""},
        {"/y/2026/A.dat", "y/2026/B.dat", ""},
        {"/y/2026/../2026/A.dat", "/y/2026/B.dat", ""},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(j::WitnessName(p.from, p.to), p.name) << p.from << " -> " << p.to;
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
