// The family rules, shown on small models: when a key is written, what
// reading tolerates, and the sorted key order of every body.
#include <gtest/gtest.h>

#include <functional>

#include "fiscal_client/models/GetStatusResponse.h"
#include "fiscal_client/models/InvoiceRequest.h"

using namespace io::swagger::client::model;
using web::json::value;

// Required members are written even when untouched, an optional text goes by its flag, and a list
// by its content. So setGtin with an empty text writes the key, setLabels with an empty list does
// not, and pushing through getLabels writes the list though no setter ran.
TEST(ModelFamily, WritesAKeyByTheMembersKindAndFlag) {
    struct Case {
        const char* what;
        std::function<void(Item&)> change;
        const char* json;
    } cases[] = {
        {"a fresh item writes its required members with their defaults", [](Item&) {},
         R"({"name":"","quantity":"0.0","totalAmount":"0.0"})"},
        {"an optional text set to empty writes an empty string", [](Item& i) { i.setGtin(""); },
         R"({"gtin":"","name":"","quantity":"0.0","totalAmount":"0.0"})"},
        {"an unset member writes no key", [](Item& i) { i.setGtin("8600"); i.unsetGtin(); },
         R"({"name":"","quantity":"0.0","totalAmount":"0.0"})"},
        {"an optional list set empty writes no key", [](Item& i) { i.setLabels({}); },
         R"({"name":"","quantity":"0.0","totalAmount":"0.0"})"},
        {"a list writes when not empty, flag or not",
         [](Item& i) { i.getLabels().push_back("Ђ"); },
         R"({"labels":["Ђ"],"name":"","quantity":"0.0","totalAmount":"0.0"})"},
        {"keys come sorted whatever the member order",
         [](Item& i) { i.setUnitPrice("1.00"); i.setDiscount(2.5); i.setName("Хлеб"); },
         R"({"discount":2.5,"name":"Хлеб","quantity":"0.0","totalAmount":"0.0","unitPrice":"1.00"})"},
    };
    for (const auto& c : cases) {
        // A new item for each row, since values and flags left by one change would add keys to the
        // next.
        Item item;
        c.change(item);
        EXPECT_EQ(item.WriteJson().serialize(), c.json) << c.what;
    }
}

TEST(ModelFamily, RequestBodiesListKeysInCodeUnitOrder) {
    InvoiceRequest request;
    request.setBuyerId("10:123");
    request.setBuyerCostCenterId("20:1");
    request.setReferentDocumentNumber("AB-CD-1");
    request.setReferentDocumentDT(utility::datetime::from_string("2024-07-01T10:00:00Z", utility::datetime::ISO_8601));
    request.setRequestId("never-in-the-body");
    // An empty option map writes no key, whereas items, which is not set here, is written as an
    // empty array.
    request.setOptions({});
    EXPECT_EQ(request.WriteJson().serialize(),
              R"({"buyerCostCenterId":"20:1","buyerId":"10:123","items":[],)"
              R"("referentDocumentDT":"2024-07-01T10:00:00Z","referentDocumentNumber":"AB-CD-1"})");
}

// A payment list set to empty leaves no trace, so items alone remains. The request id does not
// show in the body either, so code that needs it must take it from the model.
TEST(ModelFamily, AFetchOnlyRequestIsJustAnEmptyItemList) {
    InvoiceRequest request;
    request.setRequestId("0123456789abcdef0123456789abcdef");
    request.setPayment({});
    EXPECT_EQ(request.WriteJson().serialize(), R"({"items":[]})");
}

// Null pointers are values here: a nested model set to null writes null instead of dropping its
// key, and a null list element keeps its place. Writing therefore has to test a pointer before
// following it.
TEST(ModelFamily, NestedAndListElementPointersMayBeEmpty) {
    GetStatusResponse status;
    status.setCurrentTaxRates(nullptr);
    status.getAllTaxRates().push_back(nullptr);
    EXPECT_EQ(status.WriteJson().serialize(), R"({"allTaxRates":[null],"currentTaxRates":null})");
}

TEST(ModelFamily, ReadingStoresThroughTheSettersAndTakesWhatStrings) {
    Item item;
    // The number 1.000 and the missing totalAmount both end as empty text, so reading replaces the
    // 0.0 that a new item starts with. Elements of labels that are not strings become empty but
    // keep their positions.
    item.ReadJson(value::parse(R"({"gtin":null,"name":"Со","quantity":1.000,"labels":["А",7,null],"discount":3})"));
    // The key is present, so the flag is set though its value is null; a set flag does not promise
    // a text with content.
    EXPECT_TRUE(item.gtinIsSet());
    EXPECT_EQ(item.getGtin(), "");
    EXPECT_EQ(item.getName(), "Со");
    EXPECT_EQ(item.getQuantity(), "");  // a number is no text
    EXPECT_EQ(item.getTotalAmount(), "");  // a missing required text reads empty, not "0.0"
    EXPECT_EQ(item.getLabels(), (std::vector<std::string>{"А", "", ""}));
    EXPECT_FALSE(item.labelsIsSet());  // reading fills a list without its flag
    EXPECT_DOUBLE_EQ(item.getDiscount(), 3.0);
}

// Unlike texts, the numbers and lists of these models have no fallback for a wrong type: null or
// "1.5" as discount throws, and so does a single text where labels needs an array.
TEST(ModelFamily, ReadingRaisesTheTypeErrorForNumbersListsAndMissingItems) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"discount":null})", "not a number"},
        {R"({"discount":"1.5"})", "not a number"},
        {R"({"labels":"Ђ"})", "not an array"},
    };
    for (const auto& c : cases) {
        Item item;
        try {
            item.ReadJson(value::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const web::json::json_exception& e) {
            EXPECT_STREQ(e.what(), c.error) << c.json;
        }
    }
    InvoiceRequest request;
    // A request without items throws, but only after cashier has been stored. A failed read can
    // thus leave the object partly filled, so don't use it as if it were complete or unchanged.
    EXPECT_THROW(request.ReadJson(value::parse(R"({"cashier":"Ана"})")), web::json::json_exception);
    EXPECT_EQ(request.getCashier(), "Ана");  // what was read before the error stays
}

TEST(ModelFamily, OptionsAreWrittenButNeverRead) {
    InvoiceRequest request;
    request.setOptions({{"OmitTextualRepresentation", "1"}});
    EXPECT_EQ(request.WriteJson().at("options").serialize(), R"({"OmitTextualRepresentation":"1"})");
    InvoiceRequest read;
    // items has to be given, because a request without it throws and the options could not be
    // checked.
    read.ReadJson(value::parse(R"({"items":[],"options":{"a":"b"}})"));
    EXPECT_TRUE(read.getOptions().empty());
    EXPECT_FALSE(read.optionsIsSet());
}

// A dot is added to the prefix only when it lacks one, so p and p. both give p.gtin, and an empty
// prefix gives the bare gtin with no dot.
TEST(ModelFamily, PartsAreNamedByTheDottedPrefixAndReadBack) {
    for (const char* prefix : {"p", "p."}) {
        auto container = std::make_shared<MultipartFormData>("b");
        Item item;
        item.setGtin("86001");
        item.setLabels({"Е"});
        item.WriteParts(container, prefix);
        ASSERT_TRUE(container->hasContent("p.gtin")) << prefix;
        // A list goes into a single part under its own key, as JSON text.
        EXPECT_EQ(container->getContent("p.labels")->getContentType(), "application/json");
        EXPECT_EQ(ModelBase::PartToText(container->getContent("p.quantity")), "0.0");

        Item back;
        back.ReadParts(container, prefix);
        // Comparing the JSON checks values and written keys together: an optional text that lost
        // its flag on the way would be missing from one side.
        EXPECT_EQ(back.WriteJson().serialize(), item.WriteJson().serialize()) << prefix;
    }
    auto bare = std::make_shared<MultipartFormData>("b");
    Item item;
    item.setGtin("1");
    item.WriteParts(bare, "");
    EXPECT_TRUE(bare->hasContent("gtin"));
}

// The outer prefix reaches uid but is not passed down: the part of the group is
// currentTaxRates.groupId, not outer.currentTaxRates.groupId. Code that looks up nested parts must
// leave the outer prefix off.
TEST(ModelFamily, ANestedModelWritesItsPartsUnderItsOwnKey) {
    GetStatusResponse status;
    auto group = std::make_shared<TaxRateGroup>();
    group->setGroupId(7);
    status.setCurrentTaxRates(group);
    status.setUid("ABCD1234");
    auto container = std::make_shared<MultipartFormData>("b");
    status.WriteParts(container, "outer");
    EXPECT_TRUE(container->hasContent("outer.uid"));
    EXPECT_TRUE(container->hasContent("currentTaxRates.groupId"));
    EXPECT_EQ(ModelBase::PartToInt32(container->getContent("currentTaxRates.groupId")), 7);
}
