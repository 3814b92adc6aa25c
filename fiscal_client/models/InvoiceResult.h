#pragma once
// The processor's signed invoice. A receipt the processor signed must never be
// lost, so an answer that reads only in part is kept: its problem is marked
// and its raw bytes stay with the result. Only the members the register
// stores, prints or acts on can be a problem (tagged CheckedText, and the
// date); the others are tagged Unused, so a null counter or a tax line of an
// odd shape costs that member alone and alarms no cashier over a signed
// receipt.
#include "fiscal_client/models/TaxItem.h"

namespace io::swagger::client::model {

class InvoiceResult : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    // Reads member by member, keeping every one that reads; "" when every
    // member the register uses read, else the first that did not ("key: why").
    std::string ReadJsonKeepingWhatReads(const web::json::value& json);

    // Set when the answer was below 400 but could not be read whole.
    bool hasAnswerProblem() const { return !answerProblem_.empty(); }
    const std::string& getAnswerProblem() const { return answerProblem_; }
    const std::string& getRawBody() const { return rawBody_; }
    void markAnswerProblem(const std::string& problem, const std::string& rawBody) {
        answerProblem_ = problem;
        rawBody_ = rawBody;
    }

    // From the "RequestId" answer header, not from the body.
    SWAGGER_OPTIONAL(std::string, RequestId, requestId)
    SWAGGER_OPTIONAL(std::string, RequestedBy, requestedBy)
    SWAGGER_REQUIRED(utility::datetime, SdcDateTime, sdcDateTime)
    SWAGGER_REQUIRED(std::string, InvoiceCounter, invoiceCounter)
    SWAGGER_OPTIONAL(std::string, InvoiceCounterExtension, invoiceCounterExtension)
    SWAGGER_REQUIRED(std::string, InvoiceNumber, invoiceNumber)
    SWAGGER_OPTIONAL_REF(std::vector<std::shared_ptr<TaxItem>>, TaxItems, taxItems)
    SWAGGER_OPTIONAL(std::string, VerificationUrl, verificationUrl)
    SWAGGER_OPTIONAL(std::string, VerificationQRCode, verificationQRCode)
    // Kept exactly as sent: real processors put U+0000 before right-aligned
    // values, so the print path must not end a line there.
    SWAGGER_OPTIONAL(std::string, Journal, journal)
    SWAGGER_OPTIONAL(std::string, Messages, messages)
    SWAGGER_REQUIRED(std::string, SignedBy, signedBy)
    SWAGGER_REQUIRED(std::string, EncryptedInternalData, encryptedInternalData)
    SWAGGER_OPTIONAL(std::string, Signature, signature)
    SWAGGER_OPTIONAL(int32_t, TotalCounter, totalCounter)
    SWAGGER_OPTIONAL(int32_t, TransactionTypeCounter, transactionTypeCounter)
    SWAGGER_OPTIONAL(double, TotalAmount, totalAmount)
    SWAGGER_OPTIONAL(int32_t, TaxGroupRevision, taxGroupRevision)
    SWAGGER_OPTIONAL(std::string, BusinessName, businessName)
    SWAGGER_OPTIONAL(std::string, Tin, tin)
    SWAGGER_OPTIONAL(std::string, LocationName, locationName)
    SWAGGER_OPTIONAL(std::string, Address, address)
    SWAGGER_OPTIONAL(std::string, District, district)
    SWAGGER_OPTIONAL(std::string, Mrc, mrc)

private:
    std::string answerProblem_;
    std::string rawBody_;
};

}  // namespace io::swagger::client::model
