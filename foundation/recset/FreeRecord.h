#pragma once
// Blank records of the record files: the free-record search of both
// record-set families, and the cut of blank records off a file's end.
#include <functional>

#include "foundation/mlib/MFileRegistry.h"

namespace free_record {

constexpr int kSearchOn = 1;
constexpr int kSearchOff = 2;
constexpr int kFirstBlank = 1;
constexpr int kAfterLastUsed = 2;

// On only with switch 1: mode 1 takes the first blank record, mode 2 the one
// after the last record in use (1 when all are blank). Otherwise, and when
// nothing is found, the record after the last: count + 1. probe holds one
// record; records 1..count are read into it. A count with no record number
// after it is refused as AppendNo refuses it.
int Find(MLib::MFileRef& file, int count, int searchSwitch, int mode, void* probe,
         const std::function<bool(const void*)>& isBlank);

// The record number after count, where an append goes. Only a damaged
// prefix holds a count with none after it: cause 14, as for a record past
// the end, before anything is read or written.
int AppendNo(MLib::MFileRef& file, int count);

// Cuts the blank records off the file's end, never its first keep records,
// inside the caller's update. Returns the count left.
int TrimBlankTail(MLib::MFileRef& file, int keep, const std::function<bool(const void*)>& isBlank);

}  // namespace free_record
