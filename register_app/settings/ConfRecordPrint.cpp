/*
 * Writes a record as one braced list of names and values for test output; GoogleTest picks up
 * PrintTo by argument-dependent lookup. Texts are converted to UTF-8 and quoted, numbers are
 * copied out by value, and the secrets appear only as asterisks.
 */
#include <ostream>

#include "platform/sys/utf.h"
#include "register_app/settings/ConfRecord.h"

void PrintTo(const ConfRecord& r, std::ostream* out) {
    // The quotes make an empty text visible and show leading or trailing blanks; quotes inside the
    // text are not escaped.
    auto text = [](const std::u16string& t) { return "\"" + sys::toUtf8(t) + "\""; };
    std::ostream& o = *out;
    // scannerPrefix and fontFamily go through int because a stream prints a uint8_t as a
    // character: font family 48 would appear as the digit 0. The reserved fields are left out, so
    // records differing only there print alike.
    o << "{complete " << r.complete << ", registerNo " << r.registerNo << ", companyId " << r.companyId
      << ", premisesId " << r.premisesId << ", premisesText " << text(r.premisesText[0].get()) << " "
      << text(r.premisesText[1].get()) << " " << text(r.premisesText[2].get()) << ", accountingPath "
      << text(r.accountingPath.get()) << ", scannerPrefix " << int(r.scannerPrefix) << ", premisesFlagA "
      << r.premisesFlagA << ", maxRegisters " << r.maxRegisters << ", consumerCards " << r.consumerCards
      << ", printCardSlip " << r.printCardSlip << ", premisesFlagB " << r.premisesFlagB << ", allowGoodsSearch "
      << r.allowGoodsSearch << ", maxChequeChangePct " << r.maxChequeChangePct.get() << ", payDialogOption "
      << r.payDialogOption << ", allowDiscount " << r.allowDiscount << ", maxDiscountPct "
      << r.maxDiscountPct.get() << ", quantityMode " << r.quantityMode << ", formatVersion " << r.formatVersion
      << ", logDays " << r.logDays << ", vpfrUrl " << text(r.vpfrUrl.get()) << ", pac ***, certSource "
      << r.certSource << ", certIssuer " << text(r.certIssuer.get()) << ", certSerial "
      << text(r.certSerial.get()) << ", certFile " << text(r.certFile.get()) << ", certPassword ***, lpfrUrl "
      << text(r.lpfrUrl.get()) << ", lpfrPin ***, vpfrUsed " << r.vpfrUsed << ", lpfrPrints " << r.lpfrPrints
      << ", printerName " << text(r.printerName.get()) << ", fontFamily " << int(r.fontFamily)
      << ", charsPerInch " << r.charsPerInch.get() << ", linesPerInch " << r.linesPerInch.get()
      << ", alignment " << r.alignment << ", leftMarginPct " << r.leftMarginPct.get() << ", rightMarginPct "
      << r.rightMarginPct.get() << ", vpfrPrimary " << r.vpfrPrimary << ", printCashier " << r.printCashier
      << ", printGtin " << r.printGtin << ", cardPaymentSlot " << r.cardPaymentSlot << ", printLatin "
      << r.printLatin << ", paymentType";
    // Copying each element avoids a reference into the packed record, which may be misaligned.
    for (int16_t t : r.paymentType)
        o << " " << t;
    o << "}";
}
