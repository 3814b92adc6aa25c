/*
 * Keeps signing counters in a text file with one "name count" pair per line, where the name
 * "total" is reserved for the overall count. Loading checks every line and throws on a bad one, so
 * damaged counters do not pass as zeros. Saving writes a complete new file and renames it over the
 * old one.
 */
#include "tools/processor_sim/CounterStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace processor_sim {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& file) {
    throw std::runtime_error(what + " " + file.string() + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

}  // namespace

SignCounters LoadCounters(const std::filesystem::path& file) {
    SignCounters counters;
    std::ifstream in(file);
    if (!in) {
        // A file that does not exist yet means a first run and gives the initial counters; one
        // that exists but cannot be opened is an error.
        if (!std::filesystem::exists(file))
            return counters;
        Fail("cannot read the counters", file);
    }
    // Cleared so that Fail does not add an old system error to the message about a malformed line.
    errno = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        std::istringstream words(line);
        std::string name;
        int count = -1;
        std::string rest;
        // Exactly two words are accepted: "A 3" passes, while "A", "A -1" and "A 3 x" throw.
        if (!(words >> name >> count) || count < 0 || (words >> rest))
            Fail("malformed counter line \"" + line + "\" in", file);
        if (name == "total")
            counters.total = count;
        else
            counters.byKind[name] = count;
    }
    return counters;
}

void SaveCounters(const std::filesystem::path& file, const SignCounters& counters) {
    std::ostringstream text;
    text << "total " << counters.total << "\n";
    for (const auto& [name, count] : counters.byKind)
        text << name << " " << count << "\n";
    const std::string bytes = text.str();
    // In the same folder as the target, so the rename stays on one file system and replaces the
    // file in one step.
    const std::filesystem::path temporary = file.string() + ".new";
    errno = 0;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("cannot write the counters", temporary);
    // The data is synced before the rename, so the new name does not appear ahead of its content
    // after a crash.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         ::fsync(fd) == 0;
    // close may change errno, so the cause of a failed write is kept across it; the clean-up below
    // does the same.
    const int writeErrno = errno;
    ::close(fd);
    errno = writeErrno;
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        const int failure = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        errno = failure;
        Fail("cannot write the counters", file);
    }
}

}  // namespace processor_sim
