/*
 * Reads and writes the signed invoice through one member list, whose tags decide which odd values
 * count as errors. ReadJson stops at the first such error, while ReadJsonKeepingWhatReads wraps
 * the same reader so that the walk reaches the last member. The list order therefore decides which
 * failure is reported.
 */
#include "fiscal_client/models/InvoiceResult.h"

namespace io::swagger::client::model {

template <class Self, class V>
void InvoiceResult::Members(Self& self, V& visit) {
    visit("requestedBy", self.m_requestedBy, Unused{});
    // A missing or null date fails in as_string, but a string that is no date-time reads as the
    // zero date-time without a failure.
    visit("sdcDateTime", self.m_sdcDateTime);
    visit("invoiceCounter", self.m_invoiceCounter, Unused{});
    // A number such as 12 fails here with "not a string", while null or a missing key does not.
    visit("invoiceCounterExtension", self.m_invoiceCounterExtension, CheckedText{});
    visit("invoiceNumber", self.m_invoiceNumber, CheckedText{});
    visit("taxItems", self.m_taxItems, Unused{});
    visit("verificationUrl", self.m_verificationUrl, Unused{});
    visit("verificationQRCode", self.m_verificationQRCode, CheckedText{});
    visit("journal", self.m_journal, CheckedText{});
    visit("messages", self.m_messages, Unused{});
    visit("signedBy", self.m_signedBy, Unused{});
    visit("encryptedInternalData", self.m_encryptedInternalData, Unused{});
    visit("signature", self.m_signature, Unused{});
    visit("totalCounter", self.m_totalCounter, Unused{});
    visit("transactionTypeCounter", self.m_transactionTypeCounter, Unused{});
    visit("totalAmount", self.m_totalAmount, Unused{});
    visit("taxGroupRevision", self.m_taxGroupRevision, Unused{});
    visit("businessName", self.m_businessName, CheckedText{});
    visit("tin", self.m_tin, CheckedText{});
    visit("locationName", self.m_locationName, CheckedText{});
    visit("address", self.m_address, CheckedText{});
    visit("district", self.m_district, CheckedText{});
    visit("mrc", self.m_mrc, Unused{});
}

SWAGGER_MODEL_OPERATIONS(InvoiceResult)

std::string InvoiceResult::ReadJsonKeepingWhatReads(const web::json::value& json) {
    fields::TolerantJsonReader reader(json);
    // With a numeric journal and a numeric tin the result is "journal: not a string", as journal
    // is listed first.
    Members(*this, reader);
    return reader.firstFailure;
}

}  // namespace io::swagger::client::model
