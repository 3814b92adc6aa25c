/*
 * Reads a whole small file into a buffer allocated once at the size fstat gave, and wipes the
 * buffer before it is released or replaced.
 */
#include "platform/sys/secret_file.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>

namespace sys {

void SecretBytes::reset(size_t size) {
    if (data_)
        OPENSSL_cleanse(data_.get(), size_);
    data_.reset(size ? new unsigned char[size] : nullptr);
    size_ = size;
}

bool ReadSecretFile(int fd, const struct stat& st, SecretBytes& out) {
    out.reset();
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || size_t(st.st_size) > kSecretFileLimit)
        return false;
    out.reset(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // The file ended early or a read failed: the partial bytes are wiped and out is left empty.
    if (done != out.size()) {
        out.reset();
        return false;
    }
    return true;
}

bool ReadSecretFile(int dirFd, const char* name, SecretBytes& out) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && ReadSecretFile(fd, st, out);
    ::close(fd);
    return ok;
}

}  // namespace sys
