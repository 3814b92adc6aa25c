/*
 * Copies fixed-layout records to and from a name/value map, steered by a column list. Each
 * column's type code is looked up in the table to get a storage kind, and that kind together with
 * the column's width picks the conversion. Both copies walk the list with a running byte position,
 * so the list must describe the record in order and without gaps. Name lookups are separate from
 * the copies and leave the column they found behind in the column set.
 */
#include "foundation/recset/FieldValues.h"

#include <algorithm>
#include <cstring>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/DTime.h"
#include "foundation/mlib/UpToNul.h"
#include "foundation/recset/OleDate.h"

// Looked up by position, so the entry at index n must carry code n; a new code goes at the end and
// the array size grows with it. Kinds 0, 6 and 42 have no conversion below: columns of those codes
// are stepped over by width and never reach the map.
const std::array<FieldTypeInfo, 66> FieldTypeTable = {{
    {0, 0, 0, u""},
    {1, 1, 4, u""},
    {2, 2, 8, u""},
    {3, 3, 0, u""},
    {4, 4, 4, u"Datum"},
    {5, 4, 4, u"Vreme"},
    {6, 6, 8, u"Datum"},
    {7, 6, 8, u"Vreme"},
    {8, 8, 4, u""},
    {9, 9, 4, u""},
    {10, 2, 8, u"Iznos"},
    {11, 1, 4, u"Rbr."},
    {12, 1, 4, u"Br. dok."},
    {13, 1, 4, u"Šifra komitenta"},
    {14, 3, 9, u"ID komitenta."},
    {15, 1, 4, u""},
    {16, 3, 31, u"Komitent"},
    {17, 3, 20, u"Grupa komitenta."},
    {18, 3, 15, u"Šifra robe"},
    {19, 3, 31, u"Naziv robe"},
    {20, 3, 4, u"Mera"},
    {21, 1, 4, u"Kalsifikator robe"},
    {22, 3, 51, u"Naziv grupe robe"},
    {23, 3, 20, u"Lokacija robe"},
    {24, 2, 8, u"Količina"},
    {25, 2, 8, u"Nabavna cena"},
    {26, 2, 8, u"Prodajna cena"},
    {27, 2, 8, u"Cena"},
    {28, 2, 8, u"Zaliha"},
    {29, 3, 2, u"Fiskalna grupa"},
    {30, 2, 8, u"Stopa PDV"},
    {31, 2, 8, u"Bruto težina po j.m."},
    {32, 2, 8, u"Iznos PDV"},
    {33, 2, 8, u"Prodajni rabat%"},
    {34, 3, 7, u"Konto"},
    {35, 3, 120, u"Puni naziv konta"},
    {36, 3, 52, u"Naziv konta kraći"},
    {37, 1, 4, u""},
    {38, 1, 4, u""},
    {39, 1, 4, u""},
    {40, 1, 4, u"Broj poslovnog objekta"},
    {41, 3, 4, u"Oznaka poslovnog objekta"},
    {42, 42, 12, u""},
    {43, 3, 26, u"Naziv banke"},
    {44, 3, 26, u"Br. tekućeg računa"},
    {45, 2, 8, u"Br. komada u pakovanju robe"},
    {46, 2, 8, u"Trošak po jedinici"},
    {47, 2, 8, u"Marža %"},
    {48, 2, 8, u"Nabavni rabat %"},
    {49, 3, 15, u"Alias šifre robe"},
    {50, 1, 4, u"Broj isečka fiskalne kase"},
    {51, 1, 4, u"Broj fiskalne kase"},
    {52, 1, 4, u"Broj izvoda"},
    {53, 1, 4, u"Rok plaćanja artikla"},
    {54, 2, 8, u"Minimalna (kritična) zaliha robe"},
    {55, 2, 8, u"Devizna cena"},
    {56, 2, 8, u"Nabavna vrednost"},
    {57, 2, 8, u"Prodajna vrednost"},
    {58, 2, 8, u"Stara prodajna cena"},
    {59, 2, 8, u"Komisiona provizija"},
    {60, 3, 4, u"Osnovna (ISO) jedinica mere"},
    {61, 2, 8, u"Količina osnovne (ISO) mere"},
    {62, 1, 4, u"Dugovni konto"},
    {63, 1, 4, u"Broj poslovnog objekta"},
    {64, 1, 4, u"Broj preduzeća"},
    {65, 1, 4, u"Broj sloga"},
}};

const FieldTypeInfo& GetFieldTypeInfo(int code) {
    return code >= 0 && code < static_cast<int>(FieldTypeTable.size()) ? FieldTypeTable[code] : FieldTypeTable[0];
}

// The first match wins, so a name present in both lists resolves to the first list's column. On a
// miss found_ keeps its earlier value, which makes GetFoundColumn meaningful only right after a
// return of 1. The pointer goes into the caller's vector and dangles once that vector reallocates
// or dies.
int ColumnSet::FindColumn(std::u16string_view name) const {
    for (const auto* list : {columns_, second_}) {
        if (!list)
            continue;
        for (const RecSetColumn& c : *list)
            if (c.name && name == c.name) {
                found_ = &c;
                return 1;
            }
    }
    return 0;
}

// Goes through FindColumn and therefore also moves the remembered column.
int ColumnSet::GetStorageKind(std::u16string_view name) const {
    return FindColumn(name) ? GetFieldTypeInfo(found_->type).kind : GetFieldTypeInfo(0).kind;
}

namespace {

template <class T>
T Load(const char* at) {
    // Fields follow each other without padding, so a 4-byte number after a 31-byte text sits at an
    // odd address; copying the bytes avoids a misaligned read.
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <class T>
void Store(char* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

bool IsIntegerKind(int kind) {
    return kind == storage_kind::kInteger || kind == storage_kind::kInteger8 || kind == storage_kind::kInteger9;
}

}  // namespace

// Only the first column list is walked, and the record must hold at least the sum of its widths. A
// kind and width with no branch, such as a 1-byte integer, adds no entry.
void ToVariantMap(const ColumnSet& columns, const void* record, VariantMap& map) {
    const char* at = static_cast<const char*>(record);
    for (const RecSetColumn& c : columns.GetColumnList()) {
        const int kind = GetFieldTypeInfo(c.type).kind;
        if (IsIntegerKind(kind)) {
            if (c.size == 2)
                map[c.name] = MLib::MVariant::I2(Load<int16_t>(at));
            else if (c.size == 4)
                map[c.name] = MLib::MVariant::I4(Load<int32_t>(at));
        } else if (kind == storage_kind::kReal) {
            if (c.size == 4)
                map[c.name] = MLib::MVariant::R4(Load<float>(at));
            else if (c.size == 8)
                map[c.name] = MLib::MVariant::R8(Load<double>(at));
        } else if (kind == storage_kind::kText) {
            // The view is limited to the column's width, so a text that fills its field with no
            // zero byte does not run into the next one.
            const std::string_view text = MLib::UpToNul(std::string_view(at, static_cast<size_t>(c.size)));
            map[c.name] = MLib::MVariant::Text(MLib::Cp1250ToUtf16(text));
        } else if ((kind == storage_kind::kDate || kind == storage_kind::kTime) && c.size == 4) {
            // A stored 0 is not blank: it is 1 January 1970 00:00 UTC in local time, 25569.0 where
            // local time is UTC. Only a time that cannot be converted becomes 0.0.
            const std::optional<double> date = MLib::TimeToOleDate(Load<int32_t>(at));
            map[c.name] = MLib::MVariant::Date(date.value_or(0.0));
        }
        // Outside the branches, because a column that was not converted still takes up its bytes.
        at += c.size;
    }
}

void FromVariantMap(const ColumnSet& columns, void* record, VariantMap& map) {
    char* at = static_cast<char*>(record);
    for (const RecSetColumn& c : columns.GetColumnList()) {
        // Find selects the entry that Value then returns, so the two calls belong together. An
        // entry of the wrong type still overwrites the field: a text under an integer column
        // stores 0.
        if (map.Find(c.name)) {
            const MLib::MVariant& v = map.Value();
            const int kind = GetFieldTypeInfo(c.type).kind;
            if (IsIntegerKind(kind)) {
                // Only the low 16 bits survive: 70000 is stored as 4464.
                if (c.size == 2)
                    Store<int16_t>(at, static_cast<int16_t>(v.GetInt()));
                else if (c.size == 4)
                    Store<int32_t>(at, v.GetInt());
            } else if (kind == storage_kind::kReal) {
                if (c.size == 4)
                    Store<float>(at, static_cast<float>(v.GetDouble()));
                else if (c.size == 8)
                    Store<double>(at, v.GetDouble());
            } else if (kind == storage_kind::kText && c.size > 0) {
                const std::string text = v.GetString();
                // Leaves room for the zero; the check for a positive width above keeps the
                // subtraction from wrapping. With width 4, "komad" is stored as "kom" and a zero.
                // Bytes behind the zero keep their old content.
                const size_t n = std::min(text.size(), static_cast<size_t>(c.size) - 1);
                std::memcpy(at, text.data(), n);
                at[n] = 0;
            } else if ((kind == storage_kind::kDate || kind == storage_kind::kTime) && c.size == 4) {
                // Either call throws for a date before 1970, and the columns before this one have
                // then already been written.
                const MLib::CTime t = kind == storage_kind::kDate ? v.GetDate() : v.GetDateTime();
                Store<int32_t>(at, MLib::DTime(t).GetValue());
            }
        }
        at += c.size;
    }
}
