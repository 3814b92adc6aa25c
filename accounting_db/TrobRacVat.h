#pragma once
// The VAT side of a register receipt in the accounting database: its lines
// summed by tax label, and its one VAT-return item (kind 18: base and tax of
// rate types 0 and 1, amounts 1..4), owned by (5, premises number).
#include <cstdint>
#include <vector>

#include "accounting_db/ReceiptRecords.h"

class CPorezSum;
class CPopdvLink;

namespace receipt_vat {

constexpr int32_t kOwnerKind = 5;
constexpr int32_t kItemKind = 18;

// The lines' exact amounts (MLib::LineAmount) summed by tax label, each
// label's tax taken from its sum in cents as the processor signs it
// (MLib::GrossTaxCents), so base and tax are what the receipt was signed
// with; an undefined label throws UndefinedFiscalGroupError.
void AddLines(CPorezSum& sum, const std::vector<TROBROP>& lines);
// Every label of the lines is a defined group.
bool AllLabelsDefined(const CPorezSum& sum, const std::vector<TROBROP>& lines, int* undefined = nullptr);

// Writes receipt n's item from its lines, or removes it when both taxes are
// 0. An item someone gave another kind, or a second item, is left alone.
void Update(CPopdvLink& items, CPorezSum& sum, int32_t n, const std::vector<TROBROP>& lines, int32_t postingDate);
// For a posting that broke off after receipt n's item reached the record
// file but before its key did: the item gets its key back, so the update
// rewrites it instead of adding a second one.
void KeyItemOnFile(CPopdvLink& items, int32_t n, int32_t ownerNumber);
void Remove(CPopdvLink& items, int32_t n);

}  // namespace receipt_vat
