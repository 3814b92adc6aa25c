#include "fiscal_client/models/InvoiceResult.h"

namespace io::swagger::client::model {

template <class Self, class V>
void InvoiceResult::Members(Self& self, V& visit) {
    visit("requestedBy", self.m_requestedBy);
    visit("sdcDateTime", self.m_sdcDateTime);
    visit("invoiceCounter", self.m_invoiceCounter);
    visit("invoiceCounterExtension", self.m_invoiceCounterExtension);
    visit("invoiceNumber", self.m_invoiceNumber);
    visit("taxItems", self.m_taxItems);
    visit("verificationUrl", self.m_verificationUrl);
    visit("verificationQRCode", self.m_verificationQRCode);
    visit("journal", self.m_journal);
    visit("messages", self.m_messages);
    visit("signedBy", self.m_signedBy);
    visit("encryptedInternalData", self.m_encryptedInternalData);
    visit("signature", self.m_signature);
    visit("totalCounter", self.m_totalCounter);
    visit("transactionTypeCounter", self.m_transactionTypeCounter);
    visit("totalAmount", self.m_totalAmount);
    visit("taxGroupRevision", self.m_taxGroupRevision);
    visit("businessName", self.m_businessName);
    visit("tin", self.m_tin);
    visit("locationName", self.m_locationName);
    visit("address", self.m_address);
    visit("district", self.m_district);
    visit("mrc", self.m_mrc);
}

SWAGGER_MODEL_OPERATIONS(InvoiceResult)

bool InvoiceResult::ReadJsonKeepingWhatReads(const web::json::value& json) {
    fields::TolerantJsonReader reader(json);
    Members(*this, reader);
    return !reader.failed;
}

}  // namespace io::swagger::client::model
