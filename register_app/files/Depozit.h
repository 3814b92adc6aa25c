#pragma once
// The till's cash float and the start of the current turnover period, kept in
// "Depozit.dat" in the data folder: one 24-byte record, nothing else.
//
//   +0  double  deposit amount
//   +8  int64   time the amount last changed (seconds since 1970)
//   +16 int64   reset time: the last Z report or reset; turnover counts from it
//
// The file is replaced whole on every save, so a crash leaves the old or the
// new record, never an empty file. A short file is read over the defaults.
#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct DepozitRecord {
    double amount;        // +0
    int64_t depositTime;  // +8
    int64_t clearTime;    // +16
};
#pragma pack(pop)
static_assert(sizeof(DepozitRecord) == 24);
static_assert(offsetof(DepozitRecord, depositTime) == 8);
static_assert(offsetof(DepozitRecord, clearTime) == 16);

class Depozit {
public:
    static constexpr const char16_t* kFileName = u"Depozit.dat";

    // Amount 0 and both times at today's local midnight, then Load. A file
    // error is reported through the exception's own report and passed on.
    explicit Depozit(const std::u16string& dataFolder);

    // Creates the file when missing (empty: the defaults stay); reads as
    // many of the 24 bytes as the file holds over the record.
    void Load();
    void SetAmount(double amount);
    void SetDepositTime(int64_t time);
    void SetClearTime(int64_t time);
    void Save();

    double Amount() const { return rec_.amount; }
    int64_t DepositTime() const { return rec_.depositTime; }
    int64_t ClearTime() const { return rec_.clearTime; }
    const std::u16string& Path() const { return path_; }

private:
    std::u16string path_;
    DepozitRecord rec_{};
};
