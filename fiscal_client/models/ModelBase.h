#pragma once
// Base of the processor's REST models and the conversions of member values to
// and from JSON values and multipart parts. Text is UTF-8 (utility::string_t).
#include <cpprest/asyncrt_utils.h>
#include <cpprest/json.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "fiscal_client/models/HttpContent.h"
#include "fiscal_client/models/MultipartFormData.h"

namespace io::swagger::client::model {

class ModelBase {
public:
    virtual ~ModelBase() = default;

    virtual void CheckValues() = 0;
    virtual web::json::value WriteJson() const = 0;
    virtual void ReadJson(const web::json::value& json) = 0;
    virtual void WriteParts(std::shared_ptr<MultipartFormData> multipart, const std::string& prefix) const = 0;
    virtual void ReadParts(std::shared_ptr<MultipartFormData> multipart, const std::string& prefix) = 0;

    static web::json::value ValueToJson(const std::string& value);
    static web::json::value ValueToJson(const char* value) { return ValueToJson(std::string(value)); }
    static web::json::value ValueToJson(int32_t value);
    static web::json::value ValueToJson(int64_t value);
    static web::json::value ValueToJson(double value);
    static web::json::value ValueToJson(const utility::datetime& value);
    static web::json::value ValueToJson(const std::shared_ptr<HttpContent>& value);
    static web::json::value ValueToJson(const std::shared_ptr<ModelBase>& value);
    template <class M>
        requires std::is_base_of_v<ModelBase, M>
    static web::json::value ValueToJson(const std::shared_ptr<M>& value) {
        return ValueToJson(std::static_pointer_cast<ModelBase>(value));
    }

    static std::string JsonToText(const web::json::value& value);  // "" for anything but a string
    static int32_t JsonToInt32(const web::json::value& value);
    static int64_t JsonToInt64(const web::json::value& value);
    static double JsonToDouble(const web::json::value& value);
    static bool JsonToBool(const web::json::value& value);
    // A string that is no ISO 8601 date-time, or holds more, gives the zero
    // date-time (ReadIsoDateTime).
    static utility::datetime JsonToDateTime(const web::json::value& value);
    static std::shared_ptr<HttpContent> JsonToContent(const web::json::value& value);

    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name, const std::string& value,
                                                    const std::string& contentType = "");
    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name, const char* value,
                                                    const std::string& contentType = "") {
        return ValueToPart(name, std::string(value), contentType);
    }
    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name, const utility::datetime& value,
                                                    const std::string& contentType = "");
    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name, const web::json::value& value,
                                                    const std::string& contentType = "");
    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name, int32_t value,
                                                    const std::string& contentType = "");
    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name, int64_t value,
                                                    const std::string& contentType = "");
    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name, double value,
                                                    const std::string& contentType = "");
    // Shares the given part's stream; the content type argument is not used.
    static std::shared_ptr<HttpContent> ValueToPart(const std::string& name,
                                                    const std::shared_ptr<HttpContent>& value,
                                                    const std::string& contentType = "");

    // An absent part reads as the empty text, 0 or the zero date-time.
    static std::string PartToText(const std::shared_ptr<HttpContent>& part);
    static int32_t PartToInt32(const std::shared_ptr<HttpContent>& part);
    static int64_t PartToInt64(const std::shared_ptr<HttpContent>& part);
    static double PartToDouble(const std::shared_ptr<HttpContent>& part);
    static bool PartToBool(const std::shared_ptr<HttpContent>& part);
    static utility::datetime PartToDateTime(const std::shared_ptr<HttpContent>& part);

    // RFC 4648 with "=" padding, for file contents; errors are json_exception.
    static std::string StreamToBase64(const std::shared_ptr<std::istream>& stream);
    static std::string TextToBase64(const std::string& text);
    static std::shared_ptr<std::istream> Base64ToStream(const std::string& base64);

    // ISO 8601 with up to seven fraction digits and "Z"; after the year 9999
    // it raises std::out_of_range.
    static std::string DateTimeToText(const utility::datetime& value);
};

}  // namespace io::swagger::client::model
