#pragma once
// The PIN answer: the whole body is one JSON string holding a status code.
#include "fiscal_client/models/ModelFields.h"

namespace io::swagger::client::api {

class GetPinResponse : public model::ModelBase {
public:
    void CheckValues() override {}
    web::json::value WriteJson() const override { return web::json::value::object(); }
    // Anything but a JSON string raises the JSON library's error.
    void ReadJson(const web::json::value& json) override { setValue(json.as_string()); }
    void WriteParts(std::shared_ptr<model::MultipartFormData>, const std::string&) const override {}
    void ReadParts(std::shared_ptr<model::MultipartFormData>, const std::string&) override {}

    std::string getValue() const { return value_.value; }
    void setValue(const std::string& value) { value_.set(value); }
    bool valueIsSet() const { return value_.isSet; }
    void unsetValue() { value_.isSet = false; }

private:
    model::Opt<std::string> value_;
};

}  // namespace io::swagger::client::api
