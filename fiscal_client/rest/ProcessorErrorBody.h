#pragma once
// The processor's error answer: {"message": text, "modelState": [{"property":
// field, "errors": [code text, ...]}, ...]}. An ApiException carries the HTTP
// status, so the processor's own codes are read from its body.
#include <string>
#include <vector>

#include "fiscal_client/rest/ApiException.h"

namespace io::swagger::client::api {

struct ProcessorError {
    std::string message;   // the body's "message", the same in every entry
    std::string property;  // the request field, "" when the entry names none
    std::string code;      // one text of "errors", as sent
};

// One entry per error text, in order. Never throws: a body that does not read
// gives no entries. Rewinds the shared content stream first, so it can be read
// again.
std::vector<ProcessorError> ReadProcessorErrorBody(const ApiException& error);

// Whether the body is the processor's error answer at all: a JSON object with
// a "message" text and a "modelState" array, whatever the array holds. A web
// server or proxy in front of the processor answers otherwise.
bool CarriesProcessorErrorAnswer(const ApiException& error);

// Leading white space and a sign, then digits up to the first other
// character; 0 without digits (" 2100", "2100x", "0100" -> 2100, 2100, 100).
int ReadProcessorCode(const std::string& text);

}  // namespace io::swagger::client::api
