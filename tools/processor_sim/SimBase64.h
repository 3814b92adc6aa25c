#pragma once
// Standard base64 with "=" padding, for the simulator's own answers.
#include <string>

namespace processor_sim {

std::string SimBase64(const std::string& bytes);

}  // namespace processor_sim
