#pragma once
// Reading of the processors' ISO 8601 date-times. Processors write them in
// more than one way: a decimal comma before the fraction (valid ISO 8601), up
// to seven fraction digits, an offset or "Z", or no zone at all (the public
// sample answers do; their journals print the same digits). A time without a
// zone is the processor's local time, which is the register's own zone.
#include <cpprest/asyncrt_utils.h>

#include <string>

namespace io::swagger::client::model {

// YYYY-MM-DD, optionally followed by "T" (or "t" or a blank) and hh:mm or
// hh:mm:ss with an optional fraction after "." or ",", and an optional zone:
// "Z", "z", +hh:mm, +hhmm or +hh (or "-"). Digits past the seventh of the
// fraction are cut. A text that is not read to its end, a field out of range
// or a date before 1601 gives the zero date-time, never a nearby date.
utility::datetime ReadIsoDateTime(const std::string& text);

}  // namespace io::swagger::client::model
