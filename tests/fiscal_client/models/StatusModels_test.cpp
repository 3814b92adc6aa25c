/*
 * Checks how two JSON response models read members that are missing, null or of the wrong type,
 * and what they write back. Each case parses a text into a fresh model through one helper, which
 * turns a JSON exception into its message, so a tolerated member and a refused one can sit in the
 * same table. For the status model the dividing line is use: the current group's rates and labels
 * are strict, and the rest is lenient. The configuration model is also followed through its JSON
 * output and its multipart form, which do not carry the same members.
 */
#include <gtest/gtest.h>

#include "fiscal_client/models/GetStatusResponse.h"
#include "fiscal_client/models/TaxCorePublicConfiguration.h"

using namespace io::swagger::client::model;
using web::json::value;

namespace {

// Reads the text into a fresh model; the error text, or "" when it read.
template <class M>
std::string ReadError(M& model, const std::string& json) {
    try {
        // Both the parser and the model can throw here, so malformed text and a refused member
        // come back through the same return value.
        model.ReadJson(value::parse(json));
        return "";
    } catch (const web::json::json_exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(GetStatusResponse, ReadsTheCurrentGroupDepthFirst) {
    GetStatusResponse status;
    ASSERT_EQ(ReadError(status, R"({"uid":"AB12CD34","supportedLanguages":["sr-Cyrl-RS",5],
        "currentTaxRates":{"validFrom":"2024-01-01T00:00:00Z","groupId":3,"taxCategories":[null,
          {"name":"ECAL","categoryType":0,"orderId":1,"taxRates":[{"rate":20,"label":"Ђ"},{"rate":10.5,"label":"Е"}]}]},
        "unknown":true})"),
              "");
    // An element that is no string becomes an empty string instead of being dropped, so the list
    // keeps its length of two.
    EXPECT_EQ(status.getSupportedLanguages(), (std::vector<std::string>{"sr-Cyrl-RS", ""}));
    auto group = status.getCurrentTaxRates();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->getGroupId(), 3);
    // A null category keeps its place as a null pointer, so the real category is at index 1. Code
    // that walks this list has to test each pointer before using it.
    ASSERT_EQ(group->getTaxCategories().size(), 2u);
    EXPECT_EQ(group->getTaxCategories()[0], nullptr);
    const auto& category = *group->getTaxCategories()[1];
    EXPECT_EQ(category.getCategoryType(), "0");  // sent as a number, kept as its digits
    EXPECT_DOUBLE_EQ(category.getTaxRates()[1]->getRate(), 10.5);
    EXPECT_EQ(category.getTaxRates()[1]->getLabel(), "Е");
}

TEST(GetStatusResponse, ToleranceTable) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"currentTaxRates":null,"uid":"U"})", ""},
        {R"({"currentTaxRates":{"validFrom":"soon"}})", ""},
        // members the register never uses read leniently
        {R"({"currentTaxRates":{"validFrom":20240101,"groupId":"1"}})", ""},
        {R"({"currentTaxRates":{"taxCategories":[{"orderId":null,"name":5,"categoryType":{}}]}})", ""},
        {R"({"allTaxRates":{}})", ""},
        {R"({"allTaxRates":[{"taxCategories":[{"taxRates":[{"rate":"20"}]}]}, 5]})", ""},
        {R"({"sdcDateTime":null,"supportedLanguages":"sr"})", ""},
        // the current group's rates and labels do not
        {R"({"currentTaxRates":{"taxCategories":[{"taxRates":[{"rate":"20"}]}]}})", "not a number"},
        {R"({"currentTaxRates":{"taxCategories":[{"taxRates":[{"rate":null}]}]}})", "not a number"},
        {R"({"currentTaxRates":{"taxCategories":[{"taxRates":[{"rate":20,"label":5}]}]}})", "not a string"},
        {R"({"currentTaxRates":{"taxCategories":[{"taxRates":{}}]}})", "not an array"},
        {R"({"currentTaxRates":{"taxCategories":[{"taxRates":[5]}]}})", "not an object"},
        {R"({"currentTaxRates":{"taxCategories":"ECAL"}})", "not an array"},
        {R"({"currentTaxRates":"none"})", "not an object"},
    };
    for (const auto& c : cases) {
        GetStatusResponse status;
        EXPECT_EQ(ReadError(status, c.json), c.error) << c.json;
    }
    // A null group must look like an absent one: the flag stays clear, and reading still goes on
    // to the uid that follows it.
    GetStatusResponse absent;
    ReadError(absent, R"({"currentTaxRates":null,"uid":"U"})");
    EXPECT_FALSE(absent.currentTaxRatesIsSet());
    EXPECT_EQ(absent.getUid(), "U");
    EXPECT_EQ(GetStatusResponse().WriteJson().serialize(), "{}");
}

TEST(TaxCorePublicConfiguration, ToleranceTable) {
    struct Case {
        const char* json;
        const char* error;
        // Tells an absent map from an empty one. Null leaves the flag clear and {} sets it, while
        // a map refused because of one bad value leaves it clear too.
        bool endpointsSet;
    } cases[] = {
        {R"({"endpoints":null})", "", false},
        {R"({"endpoints":{}})", "", true},
        {R"({"endpoints":{"a":1}})", "not a string", false},
        {R"({"endpoints":["a"]})", "not an object", false},
        {R"({"supportedLanguages":"sr"})", "not an array", false},
        {R"({"organizationName":null})", "", false},
    };
    for (const auto& c : cases) {
        TaxCorePublicConfiguration config;
        EXPECT_EQ(ReadError(config, c.json), c.error) << c.json;
        EXPECT_EQ(config.endpointsIsSet(), c.endpointsSet) << c.json;
    }
}

TEST(TaxCorePublicConfiguration, EndpointsComeOutSortedAndAnEmptyMapIsNotWritten) {
    TaxCorePublicConfiguration config;
    ReadError(config, R"({"endpoints":{"verify":"https://v","api":"https://a"},"organizationName":null})");
    // Unlike null endpoints, a null name counts as set, which is why it is written below as an
    // empty string.
    EXPECT_TRUE(config.organizationNameIsSet());
    EXPECT_EQ(config.WriteJson().serialize(),
              R"({"endpoints":{"api":"https://a","verify":"https://v"},"organizationName":""})");

    TaxCorePublicConfiguration empty;
    ReadError(empty, R"({"endpoints":{}})");
    // Reading {} set the flag, as the table above shows, yet nothing is written: output depends on
    // the map having entries, not on the flag alone.
    EXPECT_EQ(empty.WriteJson().serialize(), "{}");

    // Endpoints are no part: a copy through parts loses them.
    auto parts = std::make_shared<MultipartFormData>("b");
    config.WriteParts(parts, "");
    TaxCorePublicConfiguration copy;
    copy.ReadParts(parts, "");
    EXPECT_TRUE(copy.getEndpoints().empty());
    EXPECT_TRUE(copy.organizationNameIsSet());
}
