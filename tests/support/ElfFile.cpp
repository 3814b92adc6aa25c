/*
 * Builds small x86-64 ELF images and version blocks as byte strings in memory. The ELF image is
 * laid out as file header, name table, section contents, then section headers, so every offset can
 * be computed before the parts are joined.
 */
#include "tests/support/ElfFile.h"

#include <elf.h>

#include <cstdint>
#include <cstring>

namespace testing_support {

std::string makeElf(const ElfSections& sections) {
    std::string names(1, '\0');
    std::vector<uint32_t> nameAt;
    auto addName = [&](const std::string& name) {
        nameAt.push_back(static_cast<uint32_t>(names.size()));
        names += name;
        names.push_back('\0');
    };
    addName(".shstrtab");
    for (const auto& s : sections)
        addName(s.first);

    // The name table leads the data, right after the 64-byte header. For one section ".a" the
    // names take 14 bytes, so its contents start at 64 + 14 = 78.
    std::string data = names;
    std::vector<uint64_t> offsets{sizeof(Elf64_Ehdr)};
    for (const auto& s : sections) {
        offsets.push_back(sizeof(Elf64_Ehdr) + data.size());
        data += s.second;
    }

    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    // Two more than the caller's sections: the null entry that ELF reserves at index 0, and the
    // name table at index 1, which e_shstrndx must match.
    eh.e_shnum = static_cast<uint16_t>(sections.size() + 2);
    eh.e_shstrndx = 1;
    eh.e_shoff = sizeof eh + data.size();

    std::vector<Elf64_Shdr> sh(sections.size() + 2);
    for (size_t i = 0; i <= sections.size(); ++i) {
        sh[i + 1].sh_name = nameAt[i];
        sh[i + 1].sh_type = i == 0 ? SHT_STRTAB : SHT_PROGBITS;
        sh[i + 1].sh_offset = offsets[i];
        sh[i + 1].sh_size = i == 0 ? names.size() : sections[i - 1].second.size();
    }

    std::string file(reinterpret_cast<const char*>(&eh), sizeof eh);
    file += data;
    file.append(reinterpret_cast<const char*>(sh.data()), sh.size() * sizeof(Elf64_Shdr));
    return file;
}

std::string makeVersionBlock(const ElfSections& pairs) {
    std::string b;
    for (const auto& [k, v] : pairs) {
        b += k;
        b.push_back('\0');
        b += v;
        b.push_back('\0');
    }
    // An empty string ends the list; no pairs give a single NUL.
    b.push_back('\0');
    return b;
}

}  // namespace testing_support
