#pragma once
// A multipart/form-data body (RFC 7578) built from parts in the order added.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fiscal_client/models/HttpContent.h"
#include "fiscal_client/models/IHttpBody.h"

namespace io::swagger::client::model {

class MultipartFormData : public IHttpBody {
public:
    MultipartFormData();  // a random version-4 UUID as the boundary
    explicit MultipartFormData(const std::string& boundary);

    void writeTo(std::ostream& target) override;
    // A later part of the same name replaces the earlier one in the lookup;
    // both are written.
    virtual void add(std::shared_ptr<HttpContent> content);
    virtual std::string getBoundary() const { return boundary_; }
    virtual std::shared_ptr<HttpContent> getContent(const std::string& name) const;
    virtual bool hasContent(const std::string& name) const;

private:
    std::vector<std::shared_ptr<HttpContent>> contents_;
    std::string boundary_;
    std::map<std::string, std::shared_ptr<HttpContent>> contentLookup_;
};

}  // namespace io::swagger::client::model
