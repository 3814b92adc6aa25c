#include "fiscal_client/rest/ProcessorErrorBody.h"

#include <cpprest/json.h>

#include <algorithm>
#include <climits>

#include "fiscal_client/models/HttpContent.h"
#include "fiscal_client/models/ModelBase.h"

namespace io::swagger::client::api {

using model::ModelBase;

std::vector<ProcessorError> ReadProcessorErrorBody(const ApiException& error) {
    std::vector<ProcessorError> entries;
    auto content = error.getContent();
    if (!content)
        return entries;
    try {
        const auto body = web::json::value::parse(model::ReadWholeStream(*content));
        content->clear();
        content->seekg(0);
        if (!body.is_object())
            return entries;
        const std::string message = body.has_field("message") ? ModelBase::JsonToText(body.at("message")) : "";
        if (!body.has_field("modelState") || !body.at("modelState").is_array())
            return entries;
        for (const auto& state : body.at("modelState").as_array()) {
            if (!state.is_object() || !state.has_field("errors") || !state.at("errors").is_array())
                continue;
            const std::string property =
                state.has_field("property") ? ModelBase::JsonToText(state.at("property")) : "";
            for (const auto& code : state.at("errors").as_array())
                entries.push_back({message, property, ModelBase::JsonToText(code)});
        }
    } catch (const std::exception&) {
        entries.clear();
    }
    content->clear();
    content->seekg(0);
    return entries;
}

int ReadProcessorCode(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace io::swagger::client::api
