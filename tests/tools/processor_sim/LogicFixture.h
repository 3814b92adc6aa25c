/*
 * Gives the simulator tests one way to send a request and short ways to pick values out of the
 * JSON answer. Call passes everything to ProcessorLogic::Handle, and SaleBody supplies a valid
 * invoice that tests send as it is or alter.
 */
#pragma once
// Drives the simulated processor's logic without HTTP.
#include <cpprest/json.h>

#include <map>
#include <string>

#include "tools/processor_sim/ProcessorLogic.h"

namespace sim_testing {

using namespace processor_sim;

// The lookup refers to the caller's map, so it is valid only while Handle runs. Header names are
// matched exactly, case included.
inline SimAnswer Call(ProcessorLogic& logic, const std::string& method, const std::string& path,
                      const std::string& body = "", const std::map<std::string, std::string>& headers = {}) {
    return logic.Handle(method, path, body, [&headers](const std::string& name) -> std::optional<std::string> {
        auto it = headers.find(name);
        return it == headers.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

inline std::string PinAnswer(ProcessorLogic& logic, const std::string& pin) {
    return web::json::value::parse(Call(logic, "POST", "/api/v3/pin", "\"" + pin + "\"").body).as_string();
}

// The first processor code of an error answer, 0 when it has none.
inline int CodeOf(const SimAnswer& answer) {
    const auto body = web::json::value::parse(answer.body);
    if (!body.has_field("modelState"))
        return 0;
    // Codes travel as strings, so "2805" becomes 2805.
    return std::stoi(body.at("modelState").at(0).at("errors").at(0).as_string());
}

inline std::string PropertyOf(const SimAnswer& answer) {
    return web::json::value::parse(answer.body).at("modelState").at(0).at("property").as_string();
}

// A sale whose amounts are written as the register writes them.
inline std::string SaleBody(const std::string& kind = "Normal", const std::string& transaction = "Sale") {
    // Amounts agree line by line: 2.000 x 45.50 = 91.00 and 1.000 x 130.00 = 130.00. Tests search
    // for these exact spellings, so changing a digit here breaks them.
    return R"({"cashier":"Мира","invoiceNumber":"TROB-2.0","invoiceType":")" + kind +
           R"(","items":[{"labels":["Ђ"],"name":"Хлеб/kom","quantity":2.000,"totalAmount":91.00,"unitPrice":45.50},)"
           R"({"labels":["Е"],"name":"Млеко/l","quantity":1.000,"totalAmount":130.00,"unitPrice":130.00}],)"
           R"("payment":[{"amount":300.00,"paymentType":"Cash"}],"transactionType":")" + transaction + R"("})";
}

}  // namespace sim_testing
