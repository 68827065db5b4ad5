#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace marvane::testing {

ScopedTempDir::ScopedTempDir() {
#ifdef _WIN32
    // No mkdtemp: the process id and a counter make the name unique.
    static unsigned counter = 0;
    for (;;) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() /
            ("marvane-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        if (std::filesystem::create_directory(dir)) {
            path_ = dir.string();
            return;
        }
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "marvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ec;
    // Tests make files read-only on purpose; give write access back first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::remove_all(path_, ec);
    // What a test leaves that its own user cannot remove would break the
    // next run of it, or fill the disk: a fault of the test.
    if (ec) ADD_FAILURE() << "cannot remove " << path_ << ": " << ec.message();
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

ScopedChdir::ScopedChdir(const std::string& dir) : old_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
}

ScopedChdir::~ScopedChdir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

}  // namespace marvane::testing
