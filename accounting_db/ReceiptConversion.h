#pragma once
// Conversion of a receipt file "TrRacXX.dat" from the 82-byte to the 304-byte
// format, behind the progress window.
//
// The new file is built and read back beside the old one ("TrRacXX.new"),
// the old file gets a second name "TrRacXX.old" (a hard link, or an exclusive
// byte copy where the file system has none), and the new file is renamed over
// "TrRacXX.dat". "TrRacXX.dat" is therefore at every moment either the whole
// old file or the whole, verified new one; a crash leaves at most a ".new"
// (removed by the next run) or a ".old" identical to the old file (accepted
// by the next run). An existing ".old" of other contents is never replaced.
// Success is reported only once a sync of the folder has made the new name
// durable, so a power cut never brings back an old file reported converted.
// The counter comes from "KontRac.dat", which is read when present and never
// created.
#include <string>

class DataLocation;
class ProgressWindow;

// True when the file was converted or needs nothing (missing, empty, already
// 304 bytes). On failure the folder is as it was, the warning was shown and
// the result is false. No slot: a progress window of its own.
bool ConvertReceiptFile(const std::u16string& folder, int registerNo, ProgressWindow** progressSlot = nullptr);
// The location's company folder, "XX" = its premises number.
bool ConvertReceiptFileAt(const DataLocation& location, ProgressWindow** progressSlot = nullptr);
