// Processor date-times as real processors write them; the zone is Belgrade's.
#include <gtest/gtest.h>

#include "fiscal_client/models/DateTimeText.h"
#include "fiscal_client/models/ModelBase.h"
#include "tests/support/ScopedTimeZone.h"

using namespace io::swagger::client::model;
using utility::datetime;

// Each row is read and printed back as UTC, so one text column checks the date, the clock and the
// offset together. An offset is subtracted: 02:30 at -05:30 becomes 08:00Z, and 00:30 at +01:00 on
// 1 January falls back to 23:30 on 31 December.
TEST(ReadIsoDateTime, ReadsEveryFormProcessorsSendAndNothingElse) {
    // Must stand before the reads, because a text without a zone is taken as local time: 10:00
    // gives 08:00Z in July and 09:00Z in January, and the bare date 2024-07-01 is local midnight,
    // 22:00Z the day before. In another zone those rows would fail.
    ScopedTimeZone belgrade;
    struct Case {
        const char* text;
        const char* utc;  // "" for the zero date-time
    } cases[] = {
        {"2024-07-01T08:00:00Z", "2024-07-01T08:00:00Z"},
        {"2024-07-01t08:00:00z", "2024-07-01T08:00:00Z"},
        {"2024-07-01 08:00:00Z", "2024-07-01T08:00:00Z"},
        {"2024-07-01T08:00Z", "2024-07-01T08:00:00Z"},
        // fractions: dot or comma, 1 to 7 digits, more cut
        {"2024-07-01T08:00:00.5Z", "2024-07-01T08:00:00.5Z"},
        {"2024-07-01T08:00:00.12Z", "2024-07-01T08:00:00.12Z"},
        {"2024-07-01T08:00:00.123Z", "2024-07-01T08:00:00.123Z"},
        {"2024-07-01T08:00:00.1234Z", "2024-07-01T08:00:00.1234Z"},
        {"2024-07-01T08:00:00.12345Z", "2024-07-01T08:00:00.12345Z"},
        {"2024-07-01T08:00:00.123456Z", "2024-07-01T08:00:00.123456Z"},
        {"2024-07-01T08:00:00.1234567Z", "2024-07-01T08:00:00.1234567Z"},
        {"2024-07-01T08:00:00.12345678Z", "2024-07-01T08:00:00.1234567Z"},
        {"2024-07-01T08:00:00,1234567Z", "2024-07-01T08:00:00.1234567Z"},
        {"2024-07-01T10:00:00,1234567+02:00", "2024-07-01T08:00:00.1234567Z"},
        {"2024-07-01T10:00:00.1234567+02:00", "2024-07-01T08:00:00.1234567Z"},
        // offsets
        {"2024-07-01T10:00:00+0200", "2024-07-01T08:00:00Z"},
        {"2024-07-01T10:00:00+02", "2024-07-01T08:00:00Z"},
        {"2024-07-01T02:30:00-05:30", "2024-07-01T08:00:00Z"},
        {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00Z"},
        // no zone: the register's local time, summer and winter
        {"2024-07-01T10:00:02.9770000", "2024-07-01T08:00:02.977Z"},
        {"2024-01-15T10:00:00", "2024-01-15T09:00:00Z"},
        {"2024-07-01", "2024-06-30T22:00:00Z"},
        // leap days and the first representable seconds
        {"2024-02-29T08:00:00Z", "2024-02-29T08:00:00Z"},
        {"1601-01-01T00:00:01Z", "1601-01-01T00:00:01Z"},
        // anything not read to its end, or out of range, is no date
        {"2024-07-01T08:00:00Zjunk", ""},
        {"2024-07-01T08:00:00+02:00 ", ""},
        {"2024-07-01T08:00:00.Z", ""},
        {"2024-07-01T08:00:00,", ""},
        {"2024-07-01T08", ""},
        {"2024-07-01T", ""},
        {"2024-7-01T08:00:00Z", ""},
        {"2023-02-29T08:00:00Z", ""},
        {"2024-04-31T08:00:00Z", ""},
        {"2024-13-01T08:00:00Z", ""},
        {"2024-07-01T24:00:00Z", ""},
        {"2024-07-01T08:60:00Z", ""},
        {"2024-07-01T08:00:60Z", ""},
        {"2024-07-01T08:00:00+24:00", ""},
        {"2024-07-01T08:00:00+02:60", ""},
        {"1600-12-31T23:59:59Z", ""},
        {"", ""},
        {"not a date", ""},
    };
    for (const auto& c : cases) {
        const datetime read = ReadIsoDateTime(c.text);
        // The zero date-time is tested first because it would print as 1601-01-01T00:00:00Z, not
        // as an empty text. Both sides are compared as text, so a fraction must come back with its
        // trailing zeros cut, .9770000 as .977.
        EXPECT_EQ(read.is_initialized() ? read.to_string(datetime::ISO_8601) : "", c.utc) << c.text;
    }
}

// JSON strings and form parts must accept the same forms as the direct reader; a comma fraction
// with an offset, equal to 08:00:00.5Z, stands for them here.
TEST(ReadIsoDateTime, IsHowModelsReadJsonAndParts) {
    ScopedTimeZone belgrade;
    const auto want = ReadIsoDateTime("2024-07-01T10:00:00,5+02:00");
    // Without this stop, a text refused on every path would give equal zero date-times and the two
    // comparisons below would pass.
    ASSERT_TRUE(want.is_initialized());
    EXPECT_EQ(ModelBase::JsonToDateTime(web::json::value::string("2024-07-01T10:00:00,5+02:00")), want);
    EXPECT_EQ(ModelBase::PartToDateTime(ModelBase::ValueToPart("t", "2024-07-01T10:00:00,5+02:00")), want);
    // One character after the Z voids the whole text, and the JSON path shows that by the zero
    // date-time, not by throwing.
    EXPECT_FALSE(ModelBase::JsonToDateTime(web::json::value::string("2024-07-01T08:00:00Z!")).is_initialized());
}
