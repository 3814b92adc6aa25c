/*
 * Creates a uniquely named folder under the system's temporary directory and hands out its paths
 * converted from UTF-8 to UTF-16.
 */
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>

#include "platform/sys/utf.h"

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "register-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::u16string TempDir::folder() const { return sys::fromUtf8(path_.string()) + u"/"; }

std::u16string TempDir::file(const std::string& name) const {
    return sys::fromUtf8((path_ / name).string());
}

}  // namespace testing_support
