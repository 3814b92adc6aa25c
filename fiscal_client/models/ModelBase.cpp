/*
 * Turns single member values into JSON values or multipart parts and back; the visitors that walk
 * a model's member list call these conversions. The JSON readers mostly let the library's error
 * through on a wrong kind, and the visitors decide whether that costs one member or the answer.
 * The part readers instead go through PartToText and fall back to zero or empty values. Part
 * contents are held as streams, which ReadWholeStream rewinds, so they can be read more than once.
 */
#include "fiscal_client/models/ModelBase.h"

#include <charconv>
#include <locale>
#include <sstream>

#include "fiscal_client/models/DateTimeText.h"

namespace io::swagger::client::model {

using web::json::value;

namespace {

std::shared_ptr<HttpContent> NewPart(const std::string& name, const std::string& contentType, std::string bytes) {
    auto part = std::make_shared<HttpContent>();
    part->setName(name);
    part->setContentDisposition("form-data");
    part->setContentType(contentType);
    // The part holds its bytes in a stream of its own, so it stays valid after the caller's text
    // is gone.
    part->setData(std::make_shared<std::istringstream>(std::move(bytes)));
    return part;
}

// Formatted extraction as a stream does it, without the process locale.
template <class T>
T ExtractNumber(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T number{};
    // Text after the number is ignored, so "12 kg" gives 12; text without a number gives 0, and so
    // does 3000000000 read as int32_t, which does not fit.
    if (!(in >> number))
        return T{};
    return number;
}

}  // namespace

std::string ModelBase::DateTimeToText(const utility::datetime& value) {
    return value.to_string(utility::datetime::ISO_8601);
}

value ModelBase::ValueToJson(const std::string& text) { return value::string(text); }
value ModelBase::ValueToJson(int32_t number) { return value::number(number); }
value ModelBase::ValueToJson(int64_t number) { return value::number(number); }
value ModelBase::ValueToJson(double number) { return value::number(number); }
value ModelBase::ValueToJson(const utility::datetime& time) { return value::string(DateTimeToText(time)); }

value ModelBase::ValueToJson(const std::shared_ptr<HttpContent>& content) {
    value json = value::object();
    // No content gives {}, unlike a null model, which gives null. The part's name is not written,
    // so JsonToContent cannot restore it.
    if (content) {
        json["ContentDisposition"] = value::string(content->getContentDisposition());
        json["ContentType"] = value::string(content->getContentType());
        json["FileName"] = value::string(content->getFileName());
        json["InputStream"] = value::string(StreamToBase64(content->getData()));
    }
    return json;
}

value ModelBase::ValueToJson(const std::shared_ptr<ModelBase>& model) {
    return model ? model->WriteJson() : value::null();
}

std::string ModelBase::JsonToText(const value& json) { return json.is_string() ? json.as_string() : std::string(); }
int32_t ModelBase::JsonToInt32(const value& json) { return json.as_integer(); }
// as_integer would limit the value to 32 bits.
int64_t ModelBase::JsonToInt64(const value& json) { return json.as_number().to_int64(); }
double ModelBase::JsonToDouble(const value& json) { return json.as_double(); }
bool ModelBase::JsonToBool(const value& json) { return json.as_bool(); }

// Null or any other non-string raises an error here; only the contents of a string are read
// leniently.
utility::datetime ModelBase::JsonToDateTime(const value& json) { return ReadIsoDateTime(json.as_string()); }

std::shared_ptr<HttpContent> ModelBase::JsonToContent(const value& json) {
    auto content = std::make_shared<HttpContent>();
    if (json.has_field("ContentDisposition"))
        content->setContentDisposition(JsonToText(json.at("ContentDisposition")));
    if (json.has_field("ContentType"))
        content->setContentType(JsonToText(json.at("ContentType")));
    if (json.has_field("FileName"))
        content->setFileName(JsonToText(json.at("FileName")));
    // Without this key the data pointer stays null; an empty or non-string value gives an empty
    // stream.
    if (json.has_field("InputStream"))
        content->setData(Base64ToStream(JsonToText(json.at("InputStream"))));
    return content;
}

std::shared_ptr<HttpContent> ModelBase::ValueToPart(const std::string& name, const std::string& text,
                                                    const std::string& contentType) {
    return NewPart(name, contentType, text);
}

std::shared_ptr<HttpContent> ModelBase::ValueToPart(const std::string& name, const utility::datetime& time,
                                                    const std::string& contentType) {
    return NewPart(name, contentType, DateTimeToText(time));
}

std::shared_ptr<HttpContent> ModelBase::ValueToPart(const std::string& name, const value& json,
                                                    const std::string& contentType) {
    // Serialised, so a JSON string keeps its quotes, unlike in the plain text overload.
    return NewPart(name, contentType, json.serialize());
}

std::shared_ptr<HttpContent> ModelBase::ValueToPart(const std::string& name, int32_t number,
                                                    const std::string& contentType) {
    return NewPart(name, contentType, std::to_string(number));
}

std::shared_ptr<HttpContent> ModelBase::ValueToPart(const std::string& name, int64_t number,
                                                    const std::string& contentType) {
    return NewPart(name, contentType, std::to_string(number));
}

std::shared_ptr<HttpContent> ModelBase::ValueToPart(const std::string& name, double number,
                                                    const std::string& contentType) {
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that is 317 characters, so to_chars cannot run out of room.
    char text[400];
    // std::to_string would take its decimal point from the process locale; this gives 2.5 as
    // "2.500000" under any locale.
    auto end = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 6).ptr;
    return NewPart(name, contentType, std::string(text, end));
}

std::shared_ptr<HttpContent> ModelBase::ValueToPart(const std::string& name,
                                                    const std::shared_ptr<HttpContent>& content,
                                                    const std::string&) {
    // A new part, since the given content must keep its own name. Both share one stream position,
    // which works because ReadWholeStream rewinds before reading.
    auto part = std::make_shared<HttpContent>();
    part->setName(name);
    part->setContentDisposition(content->getContentDisposition());
    part->setContentType(content->getContentType());
    part->setData(content->getData());
    part->setFileName(content->getFileName());
    return part;
}

std::string ModelBase::PartToText(const std::shared_ptr<HttpContent>& part) {
    if (!part || !part->getData())
        return {};
    return ReadWholeStream(*part->getData());
}

int32_t ModelBase::PartToInt32(const std::shared_ptr<HttpContent>& part) {
    return ExtractNumber<int32_t>(PartToText(part));
}

int64_t ModelBase::PartToInt64(const std::shared_ptr<HttpContent>& part) {
    return ExtractNumber<int64_t>(PartToText(part));
}

double ModelBase::PartToDouble(const std::shared_ptr<HttpContent>& part) {
    return ExtractNumber<double>(PartToText(part));
}

bool ModelBase::PartToBool(const std::shared_ptr<HttpContent>& part) {
    // The number must be 1: the word "true" holds no number, reads as 0 and gives false.
    return ExtractNumber<long long>(PartToText(part)) == 1;
}

utility::datetime ModelBase::PartToDateTime(const std::shared_ptr<HttpContent>& part) {
    return ReadIsoDateTime(PartToText(part));
}

}  // namespace io::swagger::client::model
