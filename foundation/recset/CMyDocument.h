#pragma once
// Document bases the back-office programs share with the register: a
// document's position (location, id, key), its record set, its pending list
// refresh, and the count of documents that refer to it as their owner. The
// register's own receipt document uses none of them; they are plain classes,
// with no framework document underneath.
#include <cstdint>
#include <string>

#include "foundation/recset/DataLocation.h"
#include "foundation/recset/CListUpdate.h"
#include "foundation/recset/RecKey.h"

class CMySetHdr;
class CMySet;
class CMySetLot;

// {document type, number, premises}; a new or reset id is {1, 0, 0}.
struct DocId {
    int32_t type = 1;
    int32_t number = 0;
    int32_t premises = 0;
    void Reset() { *this = DocId{}; }
    friend bool operator==(const DocId&, const DocId&) = default;
};

class CMyDocument {
public:
    static constexpr char kRuntimeClass[] = "CMyDocument";
    static constexpr char kBaseClass[] = "CDocument";
    static constexpr uint32_t kSchema = 0xFFFF;

    // The context's location and, when the location has none, its current
    // company.
    CMyDocument();
    // Takes itself off its owner's count. An owner outlives the documents
    // that count on it.
    virtual ~CMyDocument();
    CMyDocument(const CMyDocument&) = delete;
    CMyDocument& operator=(const CMyDocument&) = delete;

    virtual const char* RuntimeClassName() const { return kRuntimeClass; }
    // A document takes no path, title or recent-file entry from a file name.
    virtual void SetPathName(const std::u16string&, bool addToRecent = true) {}

    // The owner as it was; cleared when it is the given document.
    CMyDocument* ReleaseOwner(const CMyDocument* document) { return key_.ClearIfEquals(document); }
    // Raise (up) or lower the owner's first or second counter; nothing
    // without an owner.
    void CountOwnerRef(bool up);
    void CountOwnerRef2(bool up);
    int32_t OwnerRefCount() const { return ownerRefs_; }
    int32_t OwnerRefCount2() const { return ownerRefs2_; }

    CListUpdate& ListUpdate() { return update_; }
    DataLocation& Location() { return location_; }
    const DataLocation& Location() const { return location_; }
    DocId& Id() { return id_; }
    RecKey& Key() { return key_; }
    CMySetHdr* GetSet() const { return set_; }
    void SetSet(CMySetHdr* set) { set_ = set; }

protected:
    CListUpdate update_;
    DataLocation location_;
    DocId id_;
    RecKey key_;
    int32_t position_[2] = {};
    CMySetHdr* set_ = nullptr;
    int32_t ownerRefs_ = 0;
    int32_t ownerRefs2_ = 0;
};

class CRbDocument : public CMyDocument {
public:
    static constexpr char kRuntimeClass[] = "CRbDocument";
    static constexpr char kBaseClass[] = "CMyDocument";

    const char* RuntimeClassName() const override { return kRuntimeClass; }

    // The goods set and the line set of the document's set, kept here; the
    // line set. Null without a set.
    CMySetLot* TakeItemSets();
    CMySet* GetGoods() const { return goods_; }
    CMySetLot* GetLines() const { return lines_; }

private:
    CMySet* goods_ = nullptr;
    CMySetLot* lines_ = nullptr;
};
