/*
 * Maps a receipt request to its JSON keys and part names through one member list that the
 * generated operations walk.
 */
#include "fiscal_client/models/InvoiceRequest.h"

namespace io::swagger::client::model {

template <class Self, class V>
void InvoiceRequest::Members(Self& self, V& visit) {
    visit("dateAndTimeOfIssue", self.m_dateAndTimeOfIssue);
    visit("cashier", self.m_cashier);
    visit("buyerId", self.m_buyerId);
    visit("buyerCostCenterId", self.m_buyerCostCenterId);
    visit("invoiceType", self.m_invoiceType);
    visit("transactionType", self.m_transactionType);
    visit("payment", self.m_payment);
    visit("invoiceNumber", self.m_invoiceNumber);
    visit("referentDocumentNumber", self.m_referentDocumentNumber);
    visit("referentDocumentDT", self.m_referentDocumentDT);
    // Goes into JSON when set and not empty; reading skips it, so a map set earlier stays as it
    // was.
    visit("options", self.m_options, NotRead{});
    // Required, so an empty list is still written to JSON as [].
    visit("items", self.m_items);
}

SWAGGER_MODEL_OPERATIONS(InvoiceRequest)

}  // namespace io::swagger::client::model
