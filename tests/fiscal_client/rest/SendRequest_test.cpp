// What the runtime refuses or builds before any operation shapes a request.
#include <gtest/gtest.h>

#include "fiscal_client/models/JsonBody.h"
#include "fiscal_client/models/ModelBase.h"
#include "tests/fiscal_client/rest/RestFixture.h"
#include "tests/support/CpprestLeakSuppressions.h"
#include "tools/processor_sim/RawResponder.h"

using namespace rest_testing;

// The refusal is thrown by sendRequest itself, not through the returned task, which is why nothing
// waits on a result here. The third case shows that the content type must be the bare
// multipart/form-data: even an added boundary is refused, since the runtime appends its own.
TEST(SendRequest, RefusesForbiddenParameterMixesBeforeSending) {
    processor_sim::RawResponder peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto client = ClientFor(peer.BaseUrl());
    auto body = std::make_shared<model::JsonBody>(web::json::value::object());
    const api::ApiClient::FileParams files = {{"f", std::make_shared<model::HttpContent>()}};
    struct Case {
        std::shared_ptr<model::IHttpBody> body;
        api::ApiClient::Params form;
        api::ApiClient::FileParams files;
        const char* contentType;
        const char* error;
    } cases[] = {
        {body, {{"a", "1"}}, {}, "application/json", "Cannot have body and form params"},
        {body, {}, files, "application/json", "Cannot have body and file params"},
        {nullptr, {}, files, "multipart/form-data; boundary=x",
         "Operations with file parameters must be called with multipart/form-data"},
    };
    for (const auto& c : cases) {
        try {
            client->sendRequest("/api/v3/x", "POST", {}, c.body, {}, c.form, c.files, c.contentType);
            ADD_FAILURE() << c.error;
        } catch (const api::ApiException& e) {
            EXPECT_EQ(e.error_code().value(), 400);
            EXPECT_STREQ(e.what(), c.error);
            // A refusal made on this side carries the code 400 but no body stream, so code
            // handling an ApiException must allow for a null content.
            EXPECT_EQ(e.getContent(), nullptr);
        }
    }
    // The peer would have answered 200, so an empty request list proves the checks run before
    // anything goes out.
    EXPECT_TRUE(peer.Requests().empty());
}

TEST(SendRequest, FormAndFileParametersMakeAMultipartBody) {
    processor_sim::RawResponder peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto client = ClientFor(peer.BaseUrl());
    // The part's own name is not sent: the key in the file map, logo, becomes the field name in
    // the body.
    auto file = model::ModelBase::ValueToPart("ignored", "GIF89a", "image/gif");
    file->setFileName("qr.gif");
    client->sendRequest("/api/v3/upload", "POST", {{"q", "a b"}}, nullptr, {}, {{"note", "Ћ"}}, {{"logo", file}},
                        "multipart/form-data")
        .get();
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& sent = requests[0];
    // The blank in the query value is sent as %20, not as a plus sign.
    EXPECT_EQ(sent.rfind("POST /api/v3/upload?q=a%20b HTTP/1.1\r\n", 0), 0u) << sent;
    const auto boundaryAt = sent.find("multipart/form-data; boundary=");
    ASSERT_NE(boundaryAt, std::string::npos);
    // The searched text is 30 characters long, and the boundary generated after it takes 36, so
    // both numbers must change if either form does.
    const std::string boundary = sent.substr(boundaryAt + 30, 36);
    const std::string body = sent.substr(sent.find("\r\n\r\n") + 4);
    // Each delimiter starts with its own CR LF, the first one included. The form field comes
    // before the file and has no Content-Type line, and the last delimiter ends in two more
    // dashes.
    EXPECT_EQ(body, "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nЋ"
                    "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"logo\"; filename=\"qr.gif\"\r\n"
                    "Content-Type: image/gif\r\n\r\nGIF89a"
                    "\r\n--" + boundary + "--\r\n");
}
