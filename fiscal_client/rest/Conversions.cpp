#include "fiscal_client/rest/Conversions.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <charconv>
#include <ctime>

#include "foundation/mlib/Numbers.h"

namespace io::swagger::client::api {

namespace {

constexpr const char* kAsciiSpace = " \t\n\v\f\r";

// Reads "%d-%d-%dT%d:%d:%d" from the front of text; false when a field is missing.
bool ReadSixFields(const std::string& text, int (&fields)[6]) {
    const char separators[] = "--T::";
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 6; ++i) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        auto [next, ec] = std::from_chars(p + (p < end && *p == '+'), end, fields[i]);
        if (ec != std::errc())
            return false;
        p = next;
        if (i < 5) {
            if (p == end || *p != separators[i])
                return false;
            ++p;
        }
    }
    return true;
}

}  // namespace

std::string FormatAmount(double value, int decimals) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, MLib::RoundTo(value, decimals),
                                std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    std::string formatted(text, result.ptr);
    for (char& c : formatted)
        if (c == ',')
            c = '.';
    return formatted;
}

utility::datetime LocalTimeToDatetime(int64_t t) {
    const time_t seconds = static_cast<time_t>(t);
    struct tm local {};
    if (!localtime_r(&seconds, &local))
        throw ConversionError(kStatusInvalidArg, "time value out of range");
    char text[128];
    if (strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000+00:00", &local) == 0)
        text[0] = '\0';
    return utility::datetime::from_string(text, utility::datetime::ISO_8601);
}

int64_t DatetimeToTime(const utility::datetime& d) {
    int f[6] = {};
    std::string text;
    try {
        text = d.to_string(utility::datetime::ISO_8601);
    } catch (const std::out_of_range&) {
        // A date-time past the year 9999 (an offset can carry a parsed one
        // there) has no text: a field out of range like any other.
    }
    const bool read = ReadSixFields(text, f);
    if (!read || f[0] < 1970 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 ||
        f[4] < 0 || f[4] > 59 || f[5] < 0 || f[5] > 59)
        throw ConversionError(kStatusFail, "date-time fields out of range");
    // timegm, not mktime: the text is UTC, and a local conversion would be an
    // hour off for dates across a daylight-saving change.
    struct tm utc {};
    utc.tm_year = f[0] - 1900;
    utc.tm_mon = f[1] - 1;
    utc.tm_mday = f[2];
    utc.tm_hour = f[3];
    utc.tm_min = f[4];
    utc.tm_sec = f[5];
    const time_t t = timegm(&utc);
    if (t == time_t(-1))
        throw ConversionError(kStatusInvalidArg, "date-time not representable");
    return t;
}

int LocalUtcOffsetHours() {
    const time_t now = time(nullptr);
    struct tm local {}, utc {};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // Both broken-down times read as UTC: their difference is the offset,
    // dates included.
    return static_cast<int>((timegm(&local) - timegm(&utc)) / 3600);
}

std::string NewRequestId() {
    std::string text = boost::uuids::to_string(boost::uuids::random_generator()());
    std::erase(text, '-');
    return text;
}

void TrimLeadingSpace(std::string& text) { text.erase(0, text.find_first_not_of(kAsciiSpace)); }

void TrimTrailingSpace(std::string& text) {
    const auto last = text.find_last_not_of(kAsciiSpace);
    text.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace io::swagger::client::api
