#pragma once
// The register's values in the forms the processor's requests carry, and the
// processor's date-times back into time values (seconds since 1970).
#include <cpprest/asyncrt_utils.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace io::swagger::client::api {

// The COM status a conversion failed with, kept for callers that test it.
inline constexpr int32_t kStatusFail = int32_t(0x80004005);        // E_FAIL
inline constexpr int32_t kStatusInvalidArg = int32_t(0x80070057);  // E_INVALIDARG

class ConversionError : public std::runtime_error {
public:
    ConversionError(int32_t status, const std::string& what) : std::runtime_error(what), status_(status) {}
    int32_t status() const { return status_; }

private:
    int32_t status_;
};

// RoundTo(value, decimals), then fixed point with a dot and no grouping; a
// negative value that rounds to zero keeps its minus.
std::string FormatAmount(double value, int decimals);

// The local wall-clock digits of t, declared as UTC ("+00:00"): the processor
// expects the referenced receipt's local time that way.
utility::datetime LocalTimeToDatetime(int64_t t);

// The instant a UTC date-time denotes. Fields out of range (a year before
// 1970, the zero date-time) raise kStatusFail; an unrepresentable time
// kStatusInvalidArg.
int64_t DatetimeToTime(const utility::datetime& d);

// Local time minus UTC now, in whole hours.
int LocalUtcOffsetHours();

// 32 lower-case hex digits of a random version-4 UUID.
std::string NewRequestId();

// ASCII white space only, in place.
void TrimLeadingSpace(std::string& text);
void TrimTrailingSpace(std::string& text);

}  // namespace io::swagger::client::api
