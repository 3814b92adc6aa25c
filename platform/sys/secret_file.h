#pragma once
// Reading a small file that holds a private key or a PKCS#12 blob: the bytes
// live in one buffer that is never grown (no stray copies) and is wiped when
// it goes.
#include <sys/stat.h>

#include <cstddef>
#include <memory>

namespace sys {

class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { reset(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    void reset(size_t size = 0);  // wipes what it held
    unsigned char* data() { return data_.get(); }
    const unsigned char* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<unsigned char[]> data_;
    size_t size_ = 0;
};

// Larger files are no certificate files.
inline constexpr size_t kSecretFileLimit = 1 << 20;

// The whole regular file behind fd, at most kSecretFileLimit bytes.
bool ReadSecretFile(int fd, const struct stat& st, SecretBytes& out);
// openat(dirFd, name) for reading, then the above. dirFd may be AT_FDCWD.
bool ReadSecretFile(int dirFd, const char* name, SecretBytes& out);

}  // namespace sys
