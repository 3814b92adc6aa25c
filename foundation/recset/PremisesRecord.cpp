/*
 * Sets the defaults of a new premises record and gives read access to a loaded one. Names and
 * header texts are stored as code page 1250 bytes and become UTF-16 on the way out. The header
 * text and the header captions are two parallel lists of twelve that must keep the same order.
 */
#include "foundation/recset/PremisesRecord.h"

#include <cassert>

void CObjekat::InitRecord(OBJEKAT& rec) {
    // Must come first: it zeroes the whole record, and the lines below set only the fields whose
    // default is not 0.
    rec = OBJEKAT{};
    rec.maxChequeChangePct = 15.0f;
    rec.value714 = 0.005;
    rec.value732 = rec.value734 = rec.value736 = rec.value740 = rec.value742 = 1;
    rec.value770 = 1;
    rec.value772 = 172800;
    rec.value822 = 10.0;
    rec.value874 = 13;
    rec.value900 = 0.005;
    rec.cardPaymentEntry = -1;
    for (int16_t i = 0; i < 7; ++i)
        rec.paymentTypes[i] = i;
}

// The view does not own its bytes, so copy them before the record changes. The last fallback is
// plain ASCII and reads the same in code page 1250.
std::string_view CObjekat::GetDisplayNameBytes() const {
    if (!rec_.name.IsEmpty())
        return rec_.name.view();
    if (!rec_.companyName1.IsEmpty())
        return rec_.companyName1.view();
    return "*** Bez naziva ***";
}

std::u16string CObjekat::GetDisplayName() const { return MLib::Cp1250ToUtf16(GetDisplayNameBytes()); }

std::u16string CObjekat::BuildHeaderText() const {
    const MLib::MString<40>* texts[] = {
        &rec_.companyName1, &rec_.companyName2, &rec_.name,      &rec_.address1,
        &rec_.address2,     &rec_.bankAccount,  &rec_.taxNumber, &rec_.telephones,
        &rec_.memo1,        &rec_.memo2,        &rec_.memo3,
    };
    std::u16string out;
    // An empty field still adds its separator, so positions stay fixed: eleven separators, with
    // the code last and none after it.
    for (const auto* t : texts) {
        out += t->ToUtf16();
        out += u'|';
    }
    return out + rec_.code.ToUtf16();
}

const char16_t* CObjekat::GetHeaderCaption(int i) {
    static const char16_t* const kCaptions[] = {
        u"Naziv1 preduzeća", u"Naziv2 preduzeća",   u"Posl. objekat",  u"Adresa1 posl. obj.",
        u"Adresa2 posl. obj.", u"Tekući rn. pred.", u"PIB preduzeća",  u"Telefoni pred.",
        u"Memorandum1",      u"Memorandum2",        u"Memorandum3",    u"Oznaka objekta",
    };
    // An index out of range gives an empty text, never null.
    return i >= 0 && i < GetHeaderCaptionCount() ? kCaptions[i] : u"";
}

// Pairs are 12 bytes each, a 4-byte integer followed by a double. For i = 2 the integer is at byte
// 24 of the block and the double at 28, which is no multiple of 8, hence the memcpy. The assert
// vanishes under NDEBUG, so the caller must keep i in range.
int32_t CObjekat::GetPairInt(int i) const {
    assert(i >= 0 && offsetof(OBJEKAT, pairs) + 12 * size_t(i) + 12 <= sizeof(OBJEKAT));
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&rec_) + offsetof(OBJEKAT, pairs) + 12 * i, sizeof v);
    return v;
}

double CObjekat::GetPairDouble(int i) const {
    assert(i >= 0 && offsetof(OBJEKAT, pairs) + 12 * size_t(i) + 12 <= sizeof(OBJEKAT));
    double v;
    std::memcpy(&v, reinterpret_cast<const char*>(&rec_) + offsetof(OBJEKAT, pairs) + 12 * i + 4, sizeof v);
    return v;
}

// Lines count from 1; any other number gives an empty view.
std::string_view CObjekat::GetMemo(int line) const {
    switch (line) {
        case 1: return rec_.memo1.view();
        case 2: return rec_.memo2.view();
        case 3: return rec_.memo3.view();
        default: return {};
    }
}

// Takes one of four fixed offsets; for any other the result is 0, which a stored 0 also gives.
int32_t CObjekat::GetDerived(int offset) const {
    switch (offset) {
        case 878: return rec_.derived878;
        case 882: return rec_.derived882;
        case 886: return rec_.derived886;
        case 890: return rec_.derived890;
        default: return 0;
    }
}
