#pragma once
// The receipt the processor is asked to sign. With only a request id set it
// asks for the invoice signed earlier under that id instead.
#include "fiscal_client/models/Item.h"
#include "fiscal_client/models/Payment.h"

namespace io::swagger::client::model {

class InvoiceRequest : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    // Sent as the "RequestId" header, never in the body.
    SWAGGER_OPTIONAL(std::string, RequestId, requestId)
    SWAGGER_OPTIONAL(utility::datetime, DateAndTimeOfIssue, dateAndTimeOfIssue)
    SWAGGER_OPTIONAL(std::string, Cashier, cashier)
    SWAGGER_OPTIONAL(std::string, BuyerId, buyerId)
    SWAGGER_OPTIONAL(std::string, BuyerCostCenterId, buyerCostCenterId)
    SWAGGER_OPTIONAL(std::string, InvoiceType, invoiceType)
    SWAGGER_OPTIONAL(std::string, TransactionType, transactionType)
    SWAGGER_OPTIONAL_REF(std::vector<std::shared_ptr<Payment>>, Payment, payment)
    SWAGGER_OPTIONAL(std::string, InvoiceNumber, invoiceNumber)
    SWAGGER_OPTIONAL(std::string, ReferentDocumentNumber, referentDocumentNumber)
    SWAGGER_OPTIONAL(utility::datetime, ReferentDocumentDT, referentDocumentDT)
    SWAGGER_OPTIONAL_REF(TextMap, Options, options)
    SWAGGER_REQUIRED_REF(std::vector<std::shared_ptr<Item>>, Items, items)
};

}  // namespace io::swagger::client::model
