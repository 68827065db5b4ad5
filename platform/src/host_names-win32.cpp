#include "platform/host_names.h"

#include "text-win32.h"

namespace marvane::host {

using win32::wide;

namespace {

bool endsInSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
}

}  // namespace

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
    if (GetFileAttributesW(wide(joinPath(directory, part)).c_str()) != INVALID_FILE_ATTRIBUTES)
        return {part, true};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE)
        return {part, false};
    return {part, true};
}

bool isNonDirectory(const std::string& path) {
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
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
            continue;
        names.push_back(win32::narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace marvane::host
