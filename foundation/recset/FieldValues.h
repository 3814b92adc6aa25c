#pragma once
// A table's columns (name, field-type code, width, caption) in record order,
// the field-type table that gives each code its storage kind, and the copy
// of a record to and from a name/value map.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/recset/VariantMap.h"

struct RecSetColumn {
    const char16_t* name;     // the key in the name/value map
    int32_t type;             // field-type code, 0..65
    int32_t size;             // bytes in the record
    const char16_t* caption;  // shown to users
};

struct FieldTypeInfo {
    int32_t code;
    int32_t kind;  // storage kind
    int32_t defaultSize;
    const char16_t* caption;  // empty when the code has none
};

// Storage kinds that are converted: integers, reals, texts and dates.
namespace storage_kind {
constexpr int kInteger = 1;
constexpr int kReal = 2;
constexpr int kText = 3;
constexpr int kDate = 4;
constexpr int kTime = 5;
constexpr int kInteger8 = 8;
constexpr int kInteger9 = 9;
}  // namespace storage_kind

extern const std::array<FieldTypeInfo, 66> FieldTypeTable;
// The entry of code 0 for a code outside the table.
const FieldTypeInfo& GetFieldTypeInfo(int code);

class ColumnSet {
public:
    ColumnSet(int kind, const std::vector<RecSetColumn>* columns, const std::vector<RecSetColumn>* second = nullptr,
              int value = 0)
        : kind_(kind), columns_(columns), second_(second), value_(value) {}

    int GetKind() const { return kind_; }
    const std::vector<RecSetColumn>& GetColumnList() const { return *columns_; }
    const std::vector<RecSetColumn>* GetSecondList() const { return second_; }
    int GetValue() const { return value_; }

    // Looks in the column list, then the second list; remembers the column.
    int FindColumn(std::u16string_view name) const;
    const RecSetColumn* GetFoundColumn() const { return found_; }
    // The storage kind of the named column; 0 when there is none.
    int GetStorageKind(std::u16string_view name) const;

private:
    int kind_;
    const std::vector<RecSetColumn>* columns_;
    const std::vector<RecSetColumn>* second_;
    int value_;
    mutable const RecSetColumn* found_ = nullptr;
};

// Every column's field into map[name], converted by its storage kind;
// other entries of the map stay.
void ToVariantMap(const ColumnSet& columns, const void* record, VariantMap& map);
// Every column found in the map into its field; a column the map lacks keeps
// its field. A text keeps at most width - 1 bytes and its zero.
void FromVariantMap(const ColumnSet& columns, void* record, VariantMap& map);
