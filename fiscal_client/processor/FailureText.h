#pragma once
// The cashier's words for a processor call that failed without the
// processor's own codes: what happened and what to do, in the register's
// language. The runtime's own text (English, technical) goes to the log only.
#include <exception>
#include <string>

enum class CallFailure {
    Unreachable,  // no connection: address, network, processor off
    TimedOut,     // no complete answer within the time-out
    Unreadable,   // an answer came but could not be read
    Refused,      // an HTTP error status without the processor's codes
    Other,
};

struct FailureDescription {
    CallFailure kind = CallFailure::Other;
    int status = 0;         // the HTTP status of a refusal
    std::string technical;  // the runtime's text, for the log
};

FailureDescription DescribeFailure(const std::exception_ptr& error);

// processor: 1 VPFR, 2 LPFR, otherwise the processor in general.
std::u16string CashierText(const FailureDescription& failure, int processor);
