#pragma once
// The companies of an accounting database: "Pred.dat" in the year folder.
//
// Header-mode record file, record size 1022, shared, 4-byte header block:
//   header +0  int32  number of companies not deleted
// Company n is record n; each has its folder "NNN" (three digits) in the
// year folder. A deleted record stays until it is the last one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/SmallRecordFile.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/MString.h"

#pragma pack(push, 1)
struct PREDUZECE {
    int32_t deleted;              // +0   not 0 = deleted
    MLib::MString<22> name;       // +4   the list's name; empty = not offered to registers
    MLib::MString<40> name1;      // +26  copied into premises records
    MLib::MString<40> name2;      // +66
    MLib::MString<40> bankAccount;// +106
    MLib::MString<40> taxNumber;  // +146
    int32_t value186;             // +186 4 in a new record
    int16_t value190;             // +190 1 in a new record
    unsigned char rest[830];      // +192 kept as read
};
#pragma pack(pop)
static_assert(sizeof(PREDUZECE) == 1022);
static_assert(offsetof(PREDUZECE, name) == 4);
static_assert(offsetof(PREDUZECE, name1) == 26);
static_assert(offsetof(PREDUZECE, name2) == 66);
static_assert(offsetof(PREDUZECE, bankAccount) == 106);
static_assert(offsetof(PREDUZECE, taxNumber) == 146);
static_assert(offsetof(PREDUZECE, value186) == 186);
static_assert(offsetof(PREDUZECE, value190) == 190);

class CPreduzece {
public:
    static constexpr int kRecordSize = sizeof(PREDUZECE);

    CPreduzece() { InitRecord(rec_); }
    virtual ~CPreduzece() = default;
    CPreduzece(const CPreduzece&) = default;
    CPreduzece& operator=(const CPreduzece&) = default;

    // All zero but +186 = 4 and +190 = 1.
    static void InitRecord(PREDUZECE& rec);
    void CopyFrom(const CPreduzece& other) { *this = other; }

    const PREDUZECE& Record() const { return rec_; }
    PREDUZECE& Record() { return rec_; }
    int GetNumber() const { return number_; }
    void SetNumber(int n) { number_ = n; }

    bool IsDeleted() const { return rec_.deleted != 0; }
    std::string_view GetName() const { return rec_.name.view(); }
    std::string_view GetName1() const { return rec_.name1.view(); }
    std::string_view GetName2() const { return rec_.name2.view(); }
    std::string_view GetBankAccount() const { return rec_.bankAccount.view(); }
    std::string_view GetTaxNumber() const { return rec_.taxNumber.view(); }
    // Piece-02's "configured for registers": the name is set.
    bool HasName() const { return !rec_.name.IsEmpty(); }

protected:
    PREDUZECE rec_;
    int number_ = 0;
};

// The companies file, its current record being the object's own.
class CPredMnp : public CPreduzece {
public:
    static constexpr const char16_t* kFileName = u"Pred.dat";

    explicit CPredMnp(const MLib::MPath& folder);

    void GoTo(int n);
    // n = 0 gives the defaults; the caller keeps n within the count.
    void ReadOrDefault(PREDUZECE& rec, int n);
    int GetRecordCount();
    int GetHeaderCounter();

    // The first deleted record, else a new one; header = live count; the
    // company's folder is made. Returns the number.
    int AddNew();
    // Marks n deleted and cuts the deleted records off the end of the file.
    void Delete(int n);
    void WriteRecordAt(const PREDUZECE& rec, int n);
    void Save();

    MLib::MFileRef& File() { return file_; }

private:
    SmallRecordFile file_;
    MLib::MPath folder_;
};

// All companies of "Pred.dat" as last loaded (deleted ones too), position 0
// a default object, and the current company.
class CPreduzeceList {
public:
    CPreduzeceList() = default;
    explicit CPreduzeceList(const MLib::MPath& folder) { SetFolder(folder); }

    void SetFolder(const MLib::MPath& folder);
    const MLib::MPath& GetFolder() const { return folder_; }
    void Load();
    void Clear();

    // Unchecked: the caller keeps 0 <= n <= count.
    const CPreduzece& GetAt(int n) const;
    // The current company's object; the default one for a number outside
    // the list (a configured company cut off the file, say).
    const CPreduzece& GetCurrent() const { return GetOrDefault(current_); }
    // Object n, or the default object when n is outside 0..count.
    const CPreduzece& GetOrDefault(int n) const;
    void SetCurrent(int n) { current_ = n; }
    int GetCurrentNumber() const { return current_; }
    int GetCount() const { return count_; }
    int GetHeaderCounter() const { return header_; }
    // 1 <= n <= count and not deleted.
    bool IsValid(int n) const;

    // Numbers of the live companies in plain byte order of their names (not
    // the collation); equal names keep their file order.
    int GetSortedIndexes(std::vector<int>& out) const;

    void Save(int n);
    int AddNew();

private:
    MLib::MPath folder_;
    std::vector<std::unique_ptr<CPreduzece>> objects_;
    int count_ = 0;
    int header_ = 0;
    int current_ = 0;
};

// Inserts n into a list kept in ascending byte order of name(n), after the
// entries of an equal name.
template <class NameOf>
void InsertByteOrdered(std::vector<int>& list, int n, NameOf nameOf) {
    const auto name = nameOf(n);
    size_t at = list.size();
    while (at > 0 && nameOf(list[at - 1]) > name)
        --at;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), n);
}
