#pragma once
// A JSON request body: the compact UTF-8 serialisation of one value.
#include <cpprest/json.h>

#include "fiscal_client/models/IHttpBody.h"

namespace io::swagger::client::model {

class JsonBody : public IHttpBody {
public:
    explicit JsonBody(const web::json::value& json) : json_(json) {}
    void writeTo(std::ostream& target) override { target << json_.serialize(); }

private:
    web::json::value json_;
};

}  // namespace io::swagger::client::model
