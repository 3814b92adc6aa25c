/*
 * Collects parts and writes them as one multipart body between boundary lines. Parts go into a
 * vector, which sets the order of writing, and into a map by name, which answers getContent and
 * hasContent; both hold the same shared part.
 */
#include "fiscal_client/models/MultipartFormData.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace io::swagger::client::model {

MultipartFormData::MultipartFormData()
    : boundary_(boost::uuids::to_string(boost::uuids::random_generator()())) {}

MultipartFormData::MultipartFormData(const std::string& boundary) : boundary_(boundary) {}

// content must not be null, since its name is read for the lookup.
void MultipartFormData::add(std::shared_ptr<HttpContent> content) {
    contents_.push_back(content);
    contentLookup_[content->getName()] = content;
}

std::shared_ptr<HttpContent> MultipartFormData::getContent(const std::string& name) const {
    auto it = contentLookup_.find(name);
    return it == contentLookup_.end() ? nullptr : it->second;
}

bool MultipartFormData::hasContent(const std::string& name) const {
    return contentLookup_.count(name) != 0;
}

void MultipartFormData::writeTo(std::ostream& target) {
    for (const auto& part : contents_) {
        // The CRLF in front belongs to the delimiter, not to the previous part's data.
        target << "\r\n--" << boundary_ << "\r\n";
        target << "Content-Disposition: " << part->getContentDisposition();
        if (!part->getName().empty())
            target << "; name=\"" << part->getName() << "\"";
        if (!part->getFileName().empty())
            target << "; filename=\"" << part->getFileName() << "\"";
        target << "\r\n";
        if (!part->getContentType().empty())
            target << "Content-Type: " << part->getContentType() << "\r\n";
        target << "\r\n";
        part->writeTo(target);
    }
    // With no parts, only this closing line is written.
    target << "\r\n--" << boundary_ << "--\r\n";
}

}  // namespace io::swagger::client::model
