/*
 * Prepares a fresh application environment for tests that read or damage the users file. SetUp
 * points the application folders at the temporary directory through the command line, and TearDown
 * undoes that global state. A test first calls WriteUsers, which fills and closes the file, then
 * works through user or edits the raw bytes, with RecordAt giving the place of a record.
 */
#pragma once
// A data folder of its own per test, with a users file written through CUser.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/users/CUser.h"
#include "foundation/users/UserRecord.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

namespace testing_support {

struct UserSpec {
    const char16_t* name;
    const char16_t* password = u"";
    std::initializer_list<int> rights = {};
    bool deleted = false;
};

class UsersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs({u"/opt/trob/Trob", u"/H", dir.folder()});
    }
    void TearDown() override {
        if (user.IsFileOpen())
            user.CloseFile();
        MLib::ResetAppFolders();
    }

    // Writes the users in order as records 1, 2, ... and closes the file.
    void WriteUsers(std::initializer_list<UserSpec> specs) {
        user.OpenFile();
        int32_t n = 0;
        for (const UserSpec& s : specs) {
            users::USCFGREC& r = user.Record();
            // Clears the record first, so no right, name or password bytes from the previous user
            // carry over.
            r = users::USCFGREC{};
            const std::string name = MLib::Utf16ToCp1250(s.name);
            // A name longer than the field is cut to its size; no terminator is added.
            std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
            users::UserPasswordTransform(s.password, r.password, sizeof r.password);
            for (int b : s.rights)
                user.SetRight(b);
            r.deleted = s.deleted ? 1 : 0;
            user.WriteRecord(++n);
        }
        user.CloseFile();
    }

    std::string UsersPath() const { return (dir.path() / "Uscfg.dat").string(); }
    std::vector<unsigned char> FileBytes() const {
        std::ifstream in(UsersPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFileBytes(const std::vector<unsigned char>& bytes) const {
        std::ofstream out(UsersPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Records count from 1, after 12 bytes, at 101 bytes apiece: RecordAt(1) is 12 and RecordAt(3)
    // is 12 + 2 * 101 = 214. Zero is not a valid n.
    static size_t RecordAt(int n) { return 12 + size_t(n - 1) * 101; }

    TempDir dir;
    users::CUser user;
};

}  // namespace testing_support
