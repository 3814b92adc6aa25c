/*
 * Reads and writes whole files with direct system calls, and reduces paths to one canonical
 * spelling. Calls interrupted by a signal are repeated, and short transfers continue where they
 * stopped.
 */
#include "platform/sys/whole_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace sys::whole {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const std::string& name) {
    throw std::system_error(errno, std::generic_category(), what + " " + name);
}

// Resolves the part of the path that exists and normalises the rest, so a folder that is gone
// still gets a name. If resolving fails, the absolute path is only tidied as text.
fs::path canonicalPath(const fs::path& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    // "/a/b/" becomes "/a/b", so both spellings give one result.
    if (!absolute.has_filename())  // a trailing '/'
        absolute = absolute.parent_path();
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

}  // namespace

std::string canonicalFolder(const std::string& folder) { return canonicalPath(folder).string(); }

std::string canonicalName(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // Only the folder is resolved. The last part is kept as given, so a symlink is named itself
    // and not its target.
    return (canonicalPath(absolute.parent_path()) / absolute.filename()).string();
}

std::string readAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // Reading at an explicit offset leaves the descriptor's own position alone. A file of
        // 70000 bytes takes reads of 65536 and 4464, then one of 0 that ends the loop.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

std::string readName(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("read", name);
    std::string bytes = readAll(fd);
    ::close(fd);
    return bytes;
}

void writeName(const std::string& name, const std::string& bytes, int flags, mode_t mode) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | flags, mode);
    if (fd < 0)
        fail("restore", name);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ::close(fd);
            fail("restore", name);
        }
        // A write may take only part of the bytes; the next one starts after them.
        done += static_cast<size_t>(put);
    }
    if (flags & O_CREAT)
        ::fchmod(fd, mode);  // whatever the umask
    ::close(fd);
}

}  // namespace sys::whole
