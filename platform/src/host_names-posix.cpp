#include "platform/host_names.h"

#include "held_output-posix.h"
#include "text/ascii.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

namespace marvane::host {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) { return ascii::equalIgnoringCase(a, b); }

bool isDotEntry(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

// A name with two leading separators is an absolute name like any other.
NetworkRoot networkRoot(std::string_view) { return {}; }

// POSIX has one tree: the drive letter names nothing.
std::string rootDirectory(char) { return "/"; }

std::string currentDirectory(char) { return "."; }

std::string joinPath(const std::string& directory, const std::string& part) {
    // Appended piece by piece: "/" + a string trips a false -Wrestrict of
    // g++ 12 at -O3.
    std::string path = directory == "/" ? std::string() : directory;
    path += '/';
    path += part;
    return path;
}

EntryLookup findEntry(const std::string& directory, const std::vector<std::string>& spellings) {
    writeHeldOutput();  // a look at the disk may wait
    if (spellings.empty()) return {};
    for (const std::string& spelling : spellings) {
        struct stat st{};
        // lstat: a dangling symbolic link is an entry of that spelling too.
        if (::lstat(joinPath(directory, spelling).c_str(), &st) == 0) {
            using Kind = EntryLookup::Kind;
            const Kind kind = S_ISLNK(st.st_mode) ? Kind::unknown : S_ISDIR(st.st_mode) ? Kind::directory : Kind::other;
            return {spelling, true, 0, kind};
        }
        if (errno != ENOENT) return {spelling, true};
    }
    const std::string& part = spellings.front();
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return {part, false, errno};
    std::optional<std::string> best;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!isDotEntry(name) && equalIgnoringCase(name, part) && (!best || name < *best)) best = std::string(name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (best) return {*best, true};
    return {part, false, readError};
}

bool isNonDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> regularFiles(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (isDotEntry(name)) continue;
        struct stat st{};
        if (::lstat(joinPath(directory, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace marvane::host
