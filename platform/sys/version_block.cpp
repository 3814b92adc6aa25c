/*
 * Gets a version block either from the running image, between two linker-made symbols, or from
 * another executable, by walking that file's ELF headers. readVersionBlock checks the
 * identification bytes first, because they decide which header layout readSection is instantiated
 * with. Sizes taken from the file are bounded before memory is allocated for them. Either block is
 * raw text pairs, which versionBlockValue then searches.
 */
#include "platform/sys/version_block.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "ELF fields are read in host order");

// Defined by the linker when some input holds the section; null otherwise.
extern "C" {
// Weak turns a missing section into a null address instead of a link error. The names must stay
// __start_ and __stop_ plus the section's own name, because the linker forms them that way.
extern const char __start_register_version[] __attribute__((weak));
extern const char __stop_register_version[] __attribute__((weak));
}

namespace sys {
namespace {

// A block larger than this is no version block.
constexpr uint64_t kMaxBlock = 64 * 1024;

class Fd {
public:
    explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    bool ok() const { return fd_ >= 0; }
    // All n bytes or false: short reads are continued, and an end of file before n bytes counts as
    // a failure.
    bool read(void* buffer, uint64_t n, uint64_t offset) const {
        char* p = static_cast<char*>(buffer);
        while (n > 0) {
            const ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            p += r;
            n -= static_cast<uint64_t>(r);
            offset += static_cast<uint64_t>(r);
        }
        return true;
    }

private:
    int fd_;
};

// 32- and 64-bit files differ only in the widths of these headers.
template <class Ehdr, class Shdr>
std::optional<std::string> readSection(const Fd& file) {
    Ehdr eh;
    // The table is read below straight into an array of Shdr, so the file's entry size must match
    // exactly. Offset 0 means the file has no section headers.
    if (!file.read(&eh, sizeof eh, 0) || eh.e_shentsize != sizeof(Shdr) || eh.e_shoff == 0)
        return std::nullopt;
    uint64_t count = eh.e_shnum;
    uint64_t names = eh.e_shstrndx;
    // With 65300 sections, for example, e_shnum is 0 and the count is in first.sh_size.
    if (count == 0 || names == SHN_XINDEX) {
        // Counts too large for the header stand in section 0.
        Shdr first;
        if (!file.read(&first, sizeof first, eh.e_shoff))
            return std::nullopt;
        if (count == 0)
            count = first.sh_size;
        if (names == SHN_XINDEX)
            names = first.sh_link;
    }
    // The limit keeps the table at 4 MiB or less for 64-bit headers, and the names check keeps the
    // index into sections within range.
    if (count == 0 || count > 65536 || names >= count)
        return std::nullopt;
    std::vector<Shdr> sections(count);
    if (!file.read(sections.data(), count * sizeof(Shdr), eh.e_shoff))
        return std::nullopt;

    const Shdr& table = sections[names];
    if (table.sh_size == 0 || table.sh_size > 1024 * 1024)
        return std::nullopt;
    std::string nameText(table.sh_size, '\0');
    if (!file.read(nameText.data(), table.sh_size, table.sh_offset))
        return std::nullopt;

    const std::string_view wanted = kVersionSection;
    for (const Shdr& s : sections) {
        if (s.sh_name >= nameText.size() || s.sh_type != SHT_PROGBITS)
            continue;
        const char* name = nameText.data() + s.sh_name;
        // sh_name may point near the end of the table, so the length is measured only up to that
        // end.
        if (strnlen(name, nameText.size() - s.sh_name) != wanted.size() || wanted != name)
            continue;
        if (s.sh_size > kMaxBlock)
            return std::nullopt;
        std::string block(s.sh_size, '\0');
        if (!file.read(block.data(), s.sh_size, s.sh_offset))
            return std::nullopt;
        return block;
    }
    return std::nullopt;
}

}  // namespace

std::string_view ownVersionBlock() {
    if (!__start_register_version || !__stop_register_version)
        return {};
    return std::string_view(__start_register_version,
                            static_cast<size_t>(__stop_register_version - __start_register_version));
}

std::optional<std::string> readVersionBlock(const std::string& path) {
    Fd file(path);
    if (!file.ok())
        return std::nullopt;
    unsigned char ident[EI_NIDENT];
    // The read comes first in the condition, so ident is compared only once it is filled.
    if (!file.read(ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return readSection<Elf64_Ehdr, Elf64_Shdr>(file);
    if (ident[EI_CLASS] == ELFCLASS32)
        return readSection<Elf32_Ehdr, Elf32_Shdr>(file);
    return std::nullopt;
}

std::string versionBlockValue(std::string_view block, std::string_view key) {
    size_t pos = 0;
    // Takes the text up to the next NUL and moves pos past it; an unterminated last text runs to
    // the end of the block. For "A", NUL, "1", NUL, NUL, pos goes 0, 2, 4, and the text at 4 is
    // the empty key.
    auto next = [&](std::string_view& out) {
        const size_t end = block.find('\0', pos);
        out = block.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? block.size() : end + 1;
    };
    while (pos < block.size()) {
        std::string_view k, v;
        next(k);
        if (k.empty())
            break;
        // The value is read even for a key that doesn't match, to keep the walk in step with the
        // pairs.
        next(v);
        if (k == key)
            return std::string(v);
    }
    return {};
}

}  // namespace sys
