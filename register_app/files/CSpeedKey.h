#pragma once
// The quick keys: "SpKeyXX.dat" in the data folder (XX = premises number), a
// plain record file of 15-byte records, record k holding quick key k's goods
// code as NUL-terminated code page 1250 text ("0": no goods on the key).
// An empty file is filled with 100 keys of "0" on opening. The file stays
// open, shared, for the entry form's whole life.
#include <string>

#include "foundation/mlib/MFile.h"

class CSpeedKey {
public:
    static constexpr int kRecordSize = 15;
    static constexpr int kDefaultKeys = 100;

    // A file error passes on.
    CSpeedKey(const std::u16string& folder, int premisesId);
    ~CSpeedKey();
    CSpeedKey(const CSpeedKey&) = delete;
    CSpeedKey& operator=(const CSpeedKey&) = delete;

    // Key k's code into code (always terminated, at most 14 characters);
    // "0" for a number outside 1..the file's record count.
    void ReadKey(int k, char (&code)[kRecordSize]);
    int KeyCount();

private:
    MLib::MFile file_;
};
