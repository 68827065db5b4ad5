#include "platform/host_names.h"

#include "device_names-win32.h"
#include "text-win32.h"
#include "text/ascii.h"

namespace marvane::host {

using win32::wide;

namespace {

bool endsInSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool equalIgnoringCase(std::string_view a, std::string_view b) { return ascii::equalIgnoringCase(a, b); }

// Reads a name's parts one by one from `at`, each with the separator after
// it; `at` is then where the rest of the name begins.
struct Parts {
    std::string_view name;
    std::size_t at;
    std::string_view next() {
        const std::size_t from = at;
        while (at < name.size() && !isSeparator(name[at])) ++at;
        const std::string_view part = name.substr(from, at - from);
        if (at < name.size()) ++at;
        return part;
    }
};

}  // namespace

// A server and its share, or the long-path prefix with a drive or with UNC,
// a server and a share. Every other name with two leading separators is
// refused: the device namespace (\\.\) is no place for a file, and a
// server without a share names no directory.
NetworkRoot networkRoot(std::string_view name) {
    if (name.size() < 2 || !isSeparator(name[0]) || !isSeparator(name[1])) return {};
    const NetworkRoot refused{0, {}, true};
    Parts parts{name, 2};
    const std::string_view first = parts.next();
    std::string root = "\\\\";
    if (first == "?") {
        root += "?\\";
        const std::string_view kind = parts.next();
        if (kind.size() == 2 && isDriveLetter(kind[0]) && kind[1] == ':') {
            root += kind;
            root += '\\';
            return {parts.at, root, false};
        }
        if (!equalIgnoringCase(kind, "UNC")) return refused;
        root += kind;
        root += '\\';
    }
    const std::string_view server = first == "?" ? parts.next() : first;
    const std::string_view share = parts.next();
    if (server.empty() || server == "." || server == "?" || share.empty()) return refused;
    root += server;
    root += '\\';
    root += share;
    return {parts.at, root, false};
}

// Windows keeps the drive: "C:\"; a name without one is rooted on the
// current drive.
std::string rootDirectory(char drive) {
    if (drive == 0) return "\\";
    return std::string{drive, ':', '\\'};
}

// "C:" alone is the current directory of drive C.
std::string currentDirectory(char drive) {
    if (drive == 0) return ".";
    return std::string{drive, ':'};
}

std::string joinPath(const std::string& directory, const std::string& part) {
    std::string path = directory;
    if (!endsInSeparator(path)) path += '\\';
    path += part;
    return path;
}

// The host's own lookup already ignores letter case: the operator's
// spelling, the first, finds whichever entry the host matches to it.
EntryLookup findEntry(const std::string& directory, const std::vector<std::string>& spellings) {
    const std::string& part = spellings.front();
    // Windows takes only a path's last part as a device, and even a look at
    // a device's attributes opens it: a part named like one is looked at
    // with a separator after it, which finds a directory of that name (the
    // way through it) and never the device. As the last part it is then no
    // file either way; opening one is refused before any open. The look
    // tells the kind as well, as isNonDirectory's would.
    const std::string path = win32::namesDosDevice(part) ? joinPath(directory, part) + '\\' : joinPath(directory, part);
    if (const DWORD attributes = GetFileAttributesW(wide(path).c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
        using Kind = EntryLookup::Kind;
        return {part, true, 0, attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::directory : Kind::other};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE)
        return {part, false};
    return {part, true};
}

bool isNonDirectory(const std::string& path) {
    // findEntry finds a device-named part only as a directory; its own
    // attributes would be the device's.
    if (win32::namesDosDevice(path)) return false;
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> regularFiles(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(wide(joinPath(directory, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) continue;
        names.push_back(win32::narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace marvane::host
