#pragma once
// One answer of the simulated processor, before the listener sends it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace processor_sim {

struct SimAnswer {
    int status = 200;
    std::string reason;                      // "" gives the standard phrase
    std::optional<std::string> contentType;  // nullopt sends no Content-Type
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A JSON answer of status 200.
SimAnswer JsonAnswer(std::string body);
// The processor's error answer: {"message":..., "modelState":[{"property":..., "errors":[code]}]}.
SimAnswer ErrorAnswer(int status, const std::string& message, const std::string& property, int code);

}  // namespace processor_sim
