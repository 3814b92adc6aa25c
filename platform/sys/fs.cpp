/*
 * Asks Linux directly for facts about the running process and its files, and sends the rename
 * through the current FileIo.
 */
#include "platform/sys/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/sys/file_io.h"

namespace sys {

std::string programPath() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a completely filled buffer may hold only part
    // of it and counts as unknown.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::vector<std::string> processArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        // Each argument ends with a NUL, so an empty one is kept: "a\0\0b\0" gives "a", "" and
        // "b".
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return args;
}

int renameNoReplace(const std::string& from, const std::string& to) {
    return currentFileIo().rename(from, to, RenameMode::NoReplace);
}

int birthTime(const std::string& path, int64_t& seconds) {
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0)
        return errno;
    // statx can succeed without supplying a birth time; only the returned mask tells.
    seconds = (sx.stx_mask & STATX_BTIME) ? static_cast<int64_t>(sx.stx_btime.tv_sec) : 0;
    return 0;
}

}  // namespace sys
