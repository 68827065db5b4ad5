// A real directory for a test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

namespace marvane::testing {

// The removal gives the owner's permissions back first, since tests make
// files read-only on purpose; what still cannot be removed fails the test.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Whole-file helpers for fixtures and checks.
void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);  // throws when missing
bool fileExists(const std::string& path);

// Runs `body` with the current directory set to `dir`, then goes back.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::string old_;
};

}  // namespace marvane::testing
