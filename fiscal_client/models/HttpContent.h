#pragma once
// One part of a multipart/form-data body.
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace io::swagger::client::model {

class HttpContent {
public:
    virtual ~HttpContent() = default;

    virtual std::string getContentDisposition() const { return contentDisposition_; }
    virtual void setContentDisposition(const std::string& value) { contentDisposition_ = value; }
    virtual std::string getName() const { return name_; }
    virtual void setName(const std::string& value) { name_ = value; }
    virtual std::string getFileName() const { return fileName_; }
    virtual void setFileName(const std::string& value) { fileName_ = value; }
    virtual std::string getContentType() const { return contentType_; }
    virtual void setContentType(const std::string& value) { contentType_ = value; }
    virtual std::shared_ptr<std::istream> getData() const { return data_; }
    virtual void setData(std::shared_ptr<std::istream> value) { data_ = std::move(value); }

    // Rewinds the data and copies all of it; a part without data writes nothing.
    virtual void writeTo(std::ostream& stream);

private:
    std::string contentDisposition_;
    std::string name_;
    std::string fileName_;
    std::string contentType_;
    std::shared_ptr<std::istream> data_;
};

// Everything left in a part's stream after rewinding it.
std::string ReadWholeStream(std::istream& stream);

}  // namespace io::swagger::client::model
