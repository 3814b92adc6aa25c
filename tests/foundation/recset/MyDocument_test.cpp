/*
 * Tests RecKey and the documents built around it. A key holds an owner, three numbers, a value of
 * one kind at a time and a byte buffer; a document uses its key's owner to count references on
 * another document. The fixture tests check what a document takes from the context and from the
 * set attached to it, and the sets at the end are stubs that return fixed answers. Tests without
 * the fixture cover documents made when there is no context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

#include "foundation/recset/CMyDocument.h"
#include "foundation/recset/CMySetHdr.h"
#include "foundation/recset/RecKey.h"
#include "tests/foundation/recset/JournalFixture.h"

using testing_support::JournalFixture;

namespace {

// Picks the getter that belongs to the key's kind and returns the value as raw bytes, so one test
// body can fill and compare every kind. Null means the key has no kind.
uint8_t* ValueOf(RecKey& k) {
    switch (k.GetKind()) {
        case RecKey::kText: return reinterpret_cast<uint8_t*>(k.GetText());
        case RecKey::kValue24: return k.GetValue24();
        case RecKey::kInteger: return reinterpret_cast<uint8_t*>(k.GetInteger());
        case RecKey::kPair: return reinterpret_cast<uint8_t*>(k.GetPair());
        default: return nullptr;
    }
}

// Getters of the other kinds give nothing.
int GettersWithAValue(RecKey& k) {
    // Each comparison counts as 0 or 1, so a key with a kind must give 1 and a key without one 0.
    return (k.GetText() != nullptr) + (k.GetValue24() != nullptr) + (k.GetInteger() != nullptr) +
           (k.GetPair() != nullptr);
}

TEST(RecKey, CopiesAreDeepForEveryKind) {
    // The sizes say how many bytes the test fills and compares for each kind.
    struct Case { int32_t kind; size_t bytes; } cases[] = {
        {RecKey::kText, 15}, {RecKey::kValue24, 24}, {RecKey::kInteger, 4}, {RecKey::kPair, 8},
    };
    for (const auto& c : cases) {
        RecKey key(nullptr, 5, 6, 7);
        // Fills the largest kind with 0x33 first, so that bytes left over from an earlier kind
        // would be seen after the change.
        key.SetKind(RecKey::kValue24);
        std::memset(key.GetValue24(), 0x33, 24);
        auto* value = static_cast<uint8_t*>(key.SetKind(c.kind));
        ASSERT_EQ(value, ValueOf(key)) << c.kind;
        EXPECT_EQ(GettersWithAValue(key), 1) << c.kind;
        // Checks 24 bytes for each kind, even the one of 4, because a later change to a larger
        // kind must not uncover old bytes.
        for (size_t i = 0; i < 24; ++i)
            ASSERT_EQ(value[i], 0) << "a new kind is zeroed: kind " << c.kind << " byte " << i;
        std::memset(value, 0x11, c.bytes);
        key.Buffer().Append("abc", 3);

        RecKey copy(key);
        // The target starts with other numbers, another value and a longer buffer. Assignment has
        // to replace all of it: the size must end as 3, not 10 or 13.
        RecKey assigned(nullptr, 1, 1, 1);
        assigned.SetKind(RecKey::kText);
        assigned.Buffer().Append("0123456789", 10);
        assigned = key;

        // Changes the source only after both copies are made; a copy that shared storage would now
        // show 0x22 or xyz.
        std::memset(value, 0x22, c.bytes);
        key.Buffer().Rewind();
        key.Buffer().Append("xyz", 3);
        for (RecKey* k : {&copy, &assigned}) {
            EXPECT_EQ(k->GetKind(), c.kind);
            EXPECT_EQ(k->Numbers(), (std::array<int32_t, 3>{5, 6, 7}));
            uint8_t* v = ValueOf(*k);
            ASSERT_NE(v, nullptr);
            // A different address proves that the value was copied and not merely pointed to.
            EXPECT_NE(v, value);
            for (size_t i = 0; i < c.bytes; ++i)
                ASSERT_EQ(v[i], 0x11) << "kind " << c.kind << " byte " << i;
            ASSERT_EQ(k->Buffer().Size(), 3);
            EXPECT_EQ(std::memcmp(k->Buffer().Data(), "abc", 3), 0) << c.kind;
            EXPECT_EQ(k->Buffer().Offset(), 0) << c.kind;
        }
    }
}

TEST(RecKey, NoKindHasNoValue) {
    RecKey key;
    EXPECT_EQ(key.GetKind(), RecKey::kNone);
    EXPECT_EQ(GettersWithAValue(key), 0);
    key.SetKind(RecKey::kPair);
    // None of these numbers is a kind with a value. The first one also has to drop the pair set
    // above, so a refused kind does not leave the old one in place.
    for (int32_t kind : {0, 5, -1}) {
        EXPECT_EQ(key.SetKind(kind), nullptr) << kind;
        EXPECT_EQ(key.GetKind(), RecKey::kNone) << kind;
        EXPECT_EQ(GettersWithAValue(key), 0) << kind;
    }
}

TEST(RecKey, ClearIfEquals) {
    CMyDocument a, b;
    RecKey key(&a);
    // The result is the owner held before the call, whether or not it was cleared. To learn if the
    // key let go, a caller compares the result with its own argument.
    EXPECT_EQ(key.ClearIfEquals(&b), &a);
    EXPECT_EQ(key.Owner(), &a);
    EXPECT_EQ(key.ClearIfEquals(&a), &a);
    EXPECT_EQ(key.Owner(), nullptr);
    EXPECT_EQ(key.ClearIfEquals(&a), nullptr);
}

using Documents = JournalFixture;

TEST_F(Documents, TakeTheContextsLocationAndCompany) {
    struct Case { int locationCompany; int current; int wantCompany; const char* folder; } cases[] = {
        {0, 1, 1, "001"},   // no company in the location: the current one
        {2, 1, 2, "002"},   // the location's own
    };
    for (const auto& c : cases) {
        // Location and company are set before the document is made, since its constructor has no
        // arguments to take them from.
        context.location = Location(c.locationCompany, 0);
        context.company = c.current;
        CMyDocument doc;
        EXPECT_EQ(doc.Location().GetYear(), 2024);
        EXPECT_EQ(doc.Location().GetCompany(), c.wantCompany);
        // The company folder is the number padded to three digits below the year folder, so
        // company 1 gives 001.
        EXPECT_EQ(doc.Location().GetCompanyFolder().Text(), YearFolder() + u"/" + sys::fromUtf8(c.folder));
        EXPECT_EQ(doc.Id(), DocId{});
        // A default id has type 1 and not 0, the same state that Reset restores.
        EXPECT_EQ(doc.Id().type, 1);
        EXPECT_EQ(doc.GetSet(), nullptr);
        EXPECT_EQ(doc.ListUpdate().itemCount, -1);
    }
}

TEST(DocumentsWithoutAContext, AreUnresolved) {
    CMyDocument doc;
    EXPECT_EQ(doc.Location().GetCompany(), 0);
    // Without a context there is no year to resolve, so asking for the folder throws, while
    // reading the company just gives 0.
    EXPECT_THROW(doc.Location().GetYearFolder(), std::out_of_range);
}

TEST(DocumentsWithoutAContext, OwnerCountersRiseAndFall) {
    CMyDocument owner, stranger;
    // An optional lets the test destroy the child at a chosen moment and make a new one for the
    // second half.
    std::optional<CMyDocument> child;
    child.emplace();
    child->CountOwnerRef(true);
    EXPECT_EQ(owner.OwnerRefCount(), 0) << "no owner, nothing counted";

    // The counters live on the owner, and the child finds them through its key, so the owner has
    // to be set before anything is counted.
    child->Key().SetOwner(&owner);
    child->CountOwnerRef(true);
    child->CountOwnerRef2(true);
    child->CountOwnerRef2(true);
    EXPECT_EQ(owner.OwnerRefCount(), 1);
    EXPECT_EQ(owner.OwnerRefCount2(), 2);
    child->CountOwnerRef2(false);
    EXPECT_EQ(owner.OwnerRefCount2(), 1);
    // The argument is not the owner, so nothing is released: the call returns the real owner and
    // the child stays attached to it.
    EXPECT_EQ(child->ReleaseOwner(&stranger), &owner);
    // Destruction takes one off the first counter only, from 1 to 0; the second keeps the 1 it
    // had.
    child.reset();
    EXPECT_EQ(owner.OwnerRefCount(), 0) << "a destroyed document takes itself off";
    EXPECT_EQ(owner.OwnerRefCount2(), 1);

    child.emplace();
    child->Key().SetOwner(&owner);
    // Raises the owner's first counter from 0 to 1. Once the key is released, neither the count
    // down nor the destruction of the child can reach the owner, so the 1 remains. Code that wants
    // the counter to fall must count down before it releases.
    child->CountOwnerRef(true);
    EXPECT_EQ(child->ReleaseOwner(&owner), &owner);
    EXPECT_EQ(child->Key().Owner(), nullptr);
    child->CountOwnerRef(false);
    EXPECT_EQ(owner.OwnerRefCount(), 1) << "released: no longer counted on the owner";
    owner.CountOwnerRef(false);  // owner has no owner of its own
    child.reset();
    EXPECT_EQ(owner.OwnerRefCount(), 1);
}

TEST(DocumentsWithoutAContext, RuntimeClasses) {
    CMyDocument plain;
    CRbDocument rb;
    // Asked through the base type, to show that the name follows the object and not the type of
    // the reference.
    CMyDocument& asBase = rb;
    EXPECT_STREQ(plain.RuntimeClassName(), "CMyDocument");
    EXPECT_STREQ(asBase.RuntimeClassName(), "CRbDocument");
    EXPECT_STREQ(CRbDocument::kBaseClass, "CMyDocument");
    EXPECT_STREQ(CMyDocument::kBaseClass, "CDocument");
    EXPECT_EQ(CMyDocument::kSchema, 0xFFFFu);
    DocId id{5, 9, 2};
    EXPECT_FALSE(id == DocId{});
    id.Reset();
    EXPECT_EQ(id, (DocId{1, 0, 0}));
}

// A document set with goods: just enough to hand out its two sets.
struct Line { int32_t n; };
// Line set stub with a single buffer in memory; it opens no file and its line operations do
// nothing.
class Lines : public CMySetLot {
public:
    // The base gets the address of cur before cur is constructed, so it may keep the pointer but
    // not read through it yet.
    explicit Lines(const DataLocation& l) : CMySetLot(l, &cur) {}
    void* GetRecord() override { return &cur; }
    std::unique_ptr<unsigned char[]> NewRecord() override { return std::make_unique<unsigned char[]>(sizeof cur); }
    std::unique_ptr<unsigned char[]> CopyRecord() override { return NewRecord(); }
    void Clear() override {}
    void LoadLines(int32_t) override {}
    int WriteLine(bool) override { return 0; }
    void GoToLine(int) override {}
    void ClearLines() override {}
    void DeleteLines(std::span<const int32_t>) override {}
    void MoveLines(std::span<const int32_t>, bool) override {}
    bool HasLineNo() override { return false; }
    bool IsLineUnchanged() override { return true; }
    void* GetSavedLine() override { return &cur; }
    Line cur{};
};
// Header stub that owns its line set through SetItems but only borrows the goods set. The two
// pointers differ, so a mix-up of lines and goods in the document would be noticed.
class GoodsDocument : public CMySetHdr {
public:
    GoodsDocument(const DataLocation& l, CMySet* goods) : CMySetHdr(5, l, &rec, true), goods_(goods) {
        SetItems(std::make_unique<Lines>(l));
    }
    CMySet* GetGoods() override { return goods_; }
    void* GetRecord() override { return &rec; }
    std::unique_ptr<unsigned char[]> NewRecord() override { return std::make_unique<unsigned char[]>(sizeof rec); }
    std::unique_ptr<unsigned char[]> CopyRecord() override { return NewRecord(); }
    bool IsEmptyRecord(const void*) override { return false; }
    void MarkDeleted() override {}
    void Clear() override {}
    void* GetWorkRecord() override { return &rec; }
    void SetLinesKey(int32_t) override {}
    int32_t GetLinesKey() override { return 0; }
    int32_t GetDocExtraInt() override { return 0; }
    MLib::DTime GetDocDate() override { return {}; }
    double GetDocTotal() override { return 0; }
    void ResetTotals() override {}
    void ClearWorkRecord() override {}
    void AddLineToTotals() override {}
    void SubtractLineFromTotals() override {}
    int ComputeLine(const void*, int) override { return 0; }
    int SaveAndPost() override { return 0; }
    Line rec{};

private:
    // Not owned: the set passed to the constructor has to outlive this object.
    CMySet* goods_;
};

TEST_F(Documents, RbDocumentTakesTheItemSetsOfItsSet) {
    context.location = Location();
    CRbDocument doc;
    EXPECT_EQ(doc.TakeItemSets(), nullptr) << "no set";
    Lines goods(Location());
    // The goods set is declared before the document set that points to it, so it is destroyed
    // after it.
    GoodsDocument set(Location(), &goods);
    doc.SetSet(&set);
    // Returns the line set and also stores both sets in the document, which is what GetLines and
    // GetGoods then give.
    EXPECT_EQ(doc.TakeItemSets(), set.GetItems());
    EXPECT_NE(doc.GetLines(), nullptr);
    EXPECT_EQ(doc.GetLines(), set.GetItems());
    EXPECT_EQ(doc.GetGoods(), &goods);
}

}  // namespace
