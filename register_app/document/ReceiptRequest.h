#pragma once
// The invoice request of a receipt, formed from the receipt alone: its
// header, its lines with the goods of each, the configuration's payment
// types and name options, the cashier and the software id. It reads what it
// is given and changes nothing, so the same receipt always gives the same
// request.
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "fiscal_client/models/InvoiceRequest.h"
#include "register_app/document/DocumentHost.h"
#include "register_app/files/RbRecord.h"

class CTaxRateTable;
struct ConfRecord;

namespace doc {

// What the request takes besides the receipt's own records.
struct RequestContext {
    const ConfRecord& rec;
    bool training;  // every receipt of training mode is sent as "Training"
    Cashier cashier;
    std::u16string softwareId;
    const CTaxRateTable& taxRates;
};

// goods holds the goods record of each line, in the lines' order (a cleared
// record for goods no longer filed).
std::shared_ptr<io::swagger::client::model::InvoiceRequest> ReceiptRequest(const TROBHDR& header,
                                                                           const std::vector<TROBROP>& lines,
                                                                           const std::vector<RbRecord>& goods,
                                                                           const RequestContext& context,
                                                                           const std::string& requestId);

}  // namespace doc
