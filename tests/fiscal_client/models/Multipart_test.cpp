/*
 * Builds multipart bodies in memory and compares them with the exact bytes expected, then checks
 * name lookup and the generated boundaries. Part makes the contents and Body writes a form to a
 * string. Parts are written in the order they were added, while a lookup by name gives the latest
 * one.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "fiscal_client/models/MultipartFormData.h"

using namespace io::swagger::client::model;

namespace {

std::shared_ptr<HttpContent> Part(const std::string& name, const std::string& type, const std::string& data,
                                  const std::string& file = "") {
    auto part = std::make_shared<HttpContent>();
    part->setContentDisposition("form-data");
    part->setName(name);
    part->setContentType(type);
    part->setFileName(file);
    // Empty data leaves the part without a stream, so the form must also cope with a part that has
    // only headers.
    if (!data.empty())
        part->setData(std::make_shared<std::istringstream>(data));
    return part;
}

std::string Body(MultipartFormData& body) {
    std::ostringstream out;
    body.writeTo(out);
    return out.str();
}

}  // namespace

TEST(MultipartFormData, BodiesAreWrittenByteForByte) {
    // With no parts the closing boundary is still written, with the line break that goes before
    // it.
    MultipartFormData empty("XB");
    EXPECT_EQ(Body(empty), "\r\n--XB--\r\n");

    MultipartFormData body("XB");
    body.add(Part("items", "application/json", "[]"));
    body.add(Part("logo", "", "GIF", "logo.gif"));
    body.add(Part("none", "", ""));
    // The line break before each boundary is what ends the data of the previous part. An empty
    // type drops its header and an empty file name its attribute.
    const std::string expected =
              "\r\n--XB\r\nContent-Disposition: form-data; name=\"items\"\r\nContent-Type: application/json\r\n\r\n[]"
              "\r\n--XB\r\nContent-Disposition: form-data; name=\"logo\"; filename=\"logo.gif\"\r\n\r\nGIF"
              "\r\n--XB\r\nContent-Disposition: form-data; name=\"none\"\r\n\r\n"
              "\r\n--XB--\r\n";
    EXPECT_EQ(Body(body), expected);
    EXPECT_EQ(Body(body), expected);  // writing again rewinds every part
}

TEST(MultipartFormData, ALaterPartOfTheSameNameWinsTheLookupAndBothAreWritten) {
    MultipartFormData body("B");
    auto first = Part("n", "", "1");
    auto second = Part("n", "", "2");
    body.add(first);
    body.add(second);
    EXPECT_EQ(body.getContent("n"), second);
    EXPECT_EQ(body.getContent("absent"), nullptr);
    EXPECT_FALSE(body.hasContent("absent"));
    const auto text = Body(body);
    // The data of a part follows the blank line after its headers, so the two positions show which
    // part was written first.
    EXPECT_LT(text.find("\r\n\r\n1"), text.find("\r\n\r\n2"));
}

TEST(MultipartFormData, DefaultBoundariesAreFreshVersion4Uuids) {
    MultipartFormData a, b;
    // The 4 that opens the third group is the UUID version, and the 8, 9, a or b that opens the
    // fourth is its variant.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a.getBoundary(), uuid)) << a.getBoundary();
    EXPECT_NE(a.getBoundary(), b.getBoundary());
}
