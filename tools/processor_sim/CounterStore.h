#pragma once
// The signed-invoice counters of a simulated processor, kept in a file of
// its own so that a restarted simulator goes on numbering where it stopped
// (a real processor never gives an invoice number twice). One line per
// counter, "<name> <count>": "total", then the invoice kind and transaction
// run together ("NormalSale", "CopyRefund" ...).
#include <filesystem>
#include <map>
#include <string>

namespace processor_sim {

struct SignCounters {
    int total = 0;
    std::map<std::string, int> byKind;
    bool operator==(const SignCounters&) const = default;
};

// A missing file gives zero counters; an unreadable or malformed one throws
// std::runtime_error, as numbering from zero again would repeat numbers.
SignCounters LoadCounters(const std::filesystem::path& file);
// Whole or not at all: written beside the file and renamed over it.
void SaveCounters(const std::filesystem::path& file, const SignCounters& counters);

}  // namespace processor_sim
