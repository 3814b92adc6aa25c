#pragma once
// A fresh folder per test, removed with everything in it at the end.
#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as the core's UTF-16 text, with or without a trailing '/'.
    std::u16string folder() const;
    std::u16string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
