/*
 * Reads the processor's own codes out of an exception's body. Both body readers parse the stream
 * afresh and rewind it, so they can run in either order on one exception. ReadProcessorCode turns
 * one code text into a number.
 */
#include "fiscal_client/rest/ProcessorErrorBody.h"

#include <cpprest/json.h>

#include <algorithm>
#include <climits>

#include "fiscal_client/models/HttpContent.h"
#include "fiscal_client/models/ModelBase.h"

namespace io::swagger::client::api {

using model::ModelBase;

namespace {

// The body as JSON, null when it does not read; the shared content stream is
// left rewound, so it can be read again.
web::json::value ParsedBody(const ApiException& error) {
    auto content = error.getContent();
    if (!content)
        return {};
    web::json::value body;
    try {
        body = web::json::value::parse(model::ReadWholeStream(*content));
    } catch (const std::exception&) {
        body = {};
    }
    // Reading to the end may leave the fail bit set, and seekg does nothing then, so the flags are
    // cleared first.
    content->clear();
    content->seekg(0);
    return body;
}

}  // namespace

std::vector<ProcessorError> ReadProcessorErrorBody(const ApiException& error) {
    std::vector<ProcessorError> entries;
    const auto body = ParsedBody(error);
    if (!body.is_object() || !body.has_field("modelState") || !body.at("modelState").is_array())
        return entries;
    try {
        const std::string message = body.has_field("message") ? ModelBase::JsonToText(body.at("message")) : "";
        for (const auto& state : body.at("modelState").as_array()) {
            // An item without an errors array is skipped; the others still count.
            if (!state.is_object() || !state.has_field("errors") || !state.at("errors").is_array())
                continue;
            const std::string property =
                state.has_field("property") ? ModelBase::JsonToText(state.at("property")) : "";
            for (const auto& code : state.at("errors").as_array())
                entries.push_back({message, property, ModelBase::JsonToText(code)});
        }
    } catch (const std::exception&) {
        // All or nothing: entries gathered before the throw are dropped as well.
        entries.clear();
    }
    return entries;
}

bool CarriesProcessorErrorAnswer(const ApiException& error) {
    const auto body = ParsedBody(error);
    return body.is_object() && body.has_field("message") && body.at("message").is_string() &&
           body.has_field("modelState") && body.at("modelState").is_array();
}

int ReadProcessorCode(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Stopping at INT_MAX + 1, 2147483648, keeps value * 10 far inside long long however many
    // digits follow, and still lets a minus reach INT_MIN exactly.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    if (negative)
        value = -value;
    // Without a minus the cap is one too high, so 9999999999 ends as 2147483647 here.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace io::swagger::client::api
