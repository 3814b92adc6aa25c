#pragma once
// Ends an operation after the user has been told why: command boundaries
// catch it and show nothing more.
#include <exception>

namespace MLib {

class SilentUserException : public std::exception {
public:
    const char* what() const noexcept override { return "operation ended; the user was told"; }
};

}  // namespace MLib
