#include "register_app/files/CTrobRb.h"

#include <cstdio>

#include "foundation/mlib/Collation.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/NumberText.h"
#include "register_app/files/RegisterTableImpl.h"

template class RegisterTable<RbRules>;

void RbRules::Clear(RbRecord& rec) {
    rec = RbRecord{};
    rec.code = "0";
}

CTrobRb::CTrobRb(const std::u16string& folder, Open open) : RegisterTable(folder, open) {}

void CTrobRb::Close() {
    found_.clear();
    found_.shrink_to_fit();
    cachedRow_ = -1;
    RegisterTable::Close();
}

int CTrobRb::SearchByName(std::u16string_view text) {
    found_.clear();
    cachedRow_ = -1;
    if (text.empty())
        return 0;
    const MLib::Cp1250Text what(text);
    LockSet locks;
    AddReadLocks(locks);
    const int count = file_.GetRecordCount();
    RbRecord rec;
    for (int n = 1; n <= count; ++n) {
        file_.ReadRecord(&rec, n);
        if (!rec.IsDeleted() && MLib::CollateFind(rec.name.view(), what.view()) >= 0)
            found_.push_back(n);
    }
    locks.UnlockAll();
    return static_cast<int>(found_.size());
}

void CTrobRb::CacheRow(int row) {
    if (row == cachedRow_)
        return;
    cached_ = FoundRow{};
    cachedCode_ = MLib::MString<15>();
    cachedRow_ = row;
    if (row < 0 || row >= static_cast<int>(found_.size()))
        return;
    RbRecord rec;
    file_.ReadRecord(&rec, found_[static_cast<size_t>(row)]);
    char number[16];
    std::snprintf(number, sizeof number, "%6d.", row + 1);
    cached_.number = MLib::Cp1250ToUtf16(number);
    cached_.code = rec.GetCode();
    cached_.name = rec.GetName();
    cached_.unit = rec.GetUnit();
    cached_.price = MLib::Cp1250ToUtf16(MLib::FormatDecimal(rec.price, 2));
    cachedCode_ = rec.code.view();
}

const CTrobRb::FoundRow& CTrobRb::GetFoundRow(int row) {
    CacheRow(row);
    return cached_;
}

void CTrobRb::GetFoundCode(int row, MLib::MString<15>& code) {
    CacheRow(row);
    code = cachedCode_;
}

bool CTrobRb::CheckFormat(const std::u16string& folder) {
    MLib::MPath path(folder);
    path.Append(RbRules::kRecordFile);
    // Only a size read and found other condemns the goods: a file that
    // cannot be read now (EIO, no descriptor left, held exclusively) may
    // read at the next try, and its goods are the till's.
    if (MLib::MFile::ReadStoredRecordSize(path.Text()) == kRecordSize)
        return false;
    // The indexes go with it, before it: a copy that fails before it empties
    // them, or a crash, must not leave them pointing into an empty goods file.
    std::vector<std::u16string> files;
    for (const char16_t* name : {RbRules::kKeyIndex, RbRules::kNumberIndex, RbRules::kRecordFile}) {
        MLib::MPath file(folder);
        file.Append(name);
        files.push_back(file.Text());
    }
    MLib::MFile::DeleteTogether(files);
    return true;
}
