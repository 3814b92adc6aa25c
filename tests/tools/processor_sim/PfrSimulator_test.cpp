// The pfr_simulator tool refuses a malformed command line with its usage text.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
    int status = -1;  // the exit status, -1 when the tool did not exit by itself
    std::string output;
};

// Runs the tool with the arguments (each given in single quotes), stdin empty.
Outcome RunTool(const std::string& arguments) {
    const std::string command = std::string(PFR_SIMULATOR) + " " + arguments + " </dev/null 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    std::array<char, 512> chunk{};
    for (size_t n; (n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
        outcome.output.append(chunk.data(), n);
    const int wait = pclose(pipe);
    if (WIFEXITED(wait))
        outcome.status = WEXITSTATUS(wait);
    return outcome;
}

}  // namespace

TEST(PfrSimulator, AMalformedCommandLineGetsTheUsage) {
    for (const char* arguments : {
             "--local 'abc' --pin '0100'",
             "--local '' --pin '0100'",
             "--local '8080x' --pin '0100'",
             "--local '70000' --pin '0100'",
             "--local '-1' --pin '0100'",
             "--virtual 'abc' --pac 'P' --certs '/nonexistent'",
             "--local '8080' --pin '0100' --virtual",
             "--pin '0100'",
         }) {
        const Outcome outcome = RunTool(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments << ": " << outcome.output;
        EXPECT_EQ(outcome.output.rfind("usage: pfr_simulator", 0), 0u) << arguments << ": " << outcome.output;
    }
}
