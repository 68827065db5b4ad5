/*
 * Turns DOS file names into host paths. parse checks a name and splits it into directories and a
 * last part, with shapePart bringing parts to upper-case 8.3 form; resolve then walks that result
 * through the host's directories, falling back to a search that ignores case where the exact
 * spelling is absent. matchingFiles lists the files of one directory that fit a wildcard pattern.
 * Nothing is cached between calls, so a resolved path reflects the directories as they were during
 * the call.
 */
#include "platform/dos_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace marvane::dosname {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds a-z alone, so bytes above 127 have to be identical.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Without the cast, bytes from 128 up would be negative where char is signed and would be refused
// as control characters.
bool refusedCharacter(char c) {
    static constexpr std::string_view refused = "\"+,:;<=>[]|";
    return static_cast<unsigned char>(c) < 32 || refused.find(c) != std::string_view::npos;
}

bool isWildcard(char c) { return c == '*' || c == '?'; }

// These two must bypass shapePart, which would turn "." into an empty string and refuse ".." for
// its two stops.
bool passesThrough(std::string_view part) { return part == "." || part == ".."; }

// The root is dropped first so that "/" and "a" give "/a", not "//a".
std::string join(const std::string& directory, std::string_view part) {
    std::string path = directory == "/" ? std::string() : directory;
    path += '/';
    path += part;
    return path;
}

// The entry of `directory` that `part` names: the exact spelling when it
// exists, else the first entry in byte order equal to it ignoring case.
// When the directory cannot be searched the exact spelling is kept, so the
// host's own refusal reaches the caller through the open that follows.
struct Lookup {
    std::string name;
    bool found = false;
};
Lookup lookUp(const std::string& directory, const std::string& part) {
    struct stat st {};
    if (::stat(join(directory, part).c_str(), &st) == 0) return {part, true};
    // Any error but "no such entry", a denied search for instance, counts as found; otherwise
    // resolve would report a missing directory in place of the host's own error.
    if (errno != ENOENT) return {part, true};
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return {part, false};
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (passesThrough(name) || !equalIgnoringCase(name, part)) continue;
        // readdir promises no order, so the smallest name is kept. It is copied because the
        // entry's storage may be reused by the next readdir.
        if (!best || name < *best) best = std::string(name);
    }
    ::closedir(dir);
    if (best) return {*best, true};
    return {part, false};
}

// One 8.3 field of a pattern against the same field of a name, both padded
// with blanks to `width`.
bool fieldMatches(std::string_view pattern, std::string_view name, std::size_t width) {
    // A '*' accepts the rest of the field, and '?' accepts the padding blank too, so "A?" matches
    // "A".
    for (std::size_t i = 0; i < width; ++i) {
        if (i < pattern.size() && pattern[i] == '*') return true;
        const char p = i < pattern.size() ? pattern[i] : ' ';
        const char n = i < name.size() ? name[i] : ' ';
        if (p != '?' && upper(p) != upper(n)) return false;
    }
    // A pattern longer than the field fits only if its next character is '*': "ABCDEFGH*" still
    // matches "ABCDEFGH".
    return pattern.size() <= width || pattern[width] == '*';
}

}  // namespace

// Returns nothing for an empty part, a refused character or a second stop. "letter.text" becomes
// "LETTER.TEX", and "longfilename", having no stop, is split after eight characters into
// "LONGFILE.NAM". A trailing stop disappears: "name." gives "NAME".
std::optional<std::string> shapePart(std::string_view part, Wildcards wildcards) {
    if (part.empty()) return std::nullopt;
    std::size_t stops = 0;
    for (char c : part) {
        if (refusedCharacter(c)) return std::nullopt;
        if (isWildcard(c) && wildcards == Wildcards::refused) return std::nullopt;
        if (c == '.') ++stops;
    }
    if (stops > 1) return std::nullopt;
    std::string shaped;
    shaped.reserve(part.size() + 1);
    for (char c : part) shaped += upper(c);
    const std::size_t stop = shaped.find('.');
    std::string base = shaped.substr(0, stop);
    std::string extension = stop == std::string::npos ? std::string() : shaped.substr(stop + 1);
    if (base.size() > 8) {
        // The inserted full stop would be the part's second one.
        if (stop != std::string::npos) return std::nullopt;
        extension = base.substr(8);
        base.resize(8);
    }
    if (extension.size() > 3) extension.resize(3);
    return extension.empty() ? base : base + "." + extension;
}

// Success shows in the optional alone: the good returns carry Failure::badFileName as well, so
// test the name before looking at the failure.
ParseResult parse(std::string_view dosName, Wildcards wildcards) {
    if (dosName.empty()) return {std::nullopt, Failure::badFileNameOrNumber};
    // The host cannot pass a name with a zero byte on, wherever it is.
    if (dosName.find('\0') != std::string_view::npos) return {std::nullopt, Failure::badFileName};

    std::string_view rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
        rest.remove_prefix(2);

    ParsedName name;
    name.absolute = !rest.empty() && isSeparator(rest.front());
    // A relative name is limited as a whole, drive prefix included. An absolute one may be longer,
    // as just its last part is measured further down.
    if (!name.absolute && dosName.size() > longestName) return {std::nullopt, Failure::badFileName};

    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const auto end = std::find_if(rest.begin(), rest.end(), isSeparator);
        const std::size_t length = static_cast<std::size_t>(end - rest.begin());
        // Empty stretches are skipped, so doubled or trailing separators add no part: "A\\\\B" and
        // "A\\B\\" both give A and B.
        if (length > 0) parts.push_back(rest.substr(0, length));
        // The separator is removed along with the part, except at the end, where none is left and
        // removing one more would be undefined.
        rest.remove_prefix(length == rest.size() ? length : length + 1);
    }
    if (parts.empty()) return {std::nullopt, Failure::badFileName};

    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // Directories of an absolute name keep their spelling and length, so host directories
        // outside 8.3 stay reachable; those of a relative name are shaped.
        if (name.absolute || passesThrough(part)) {
            name.directories.emplace_back(part);
            continue;
        }
        std::optional<std::string> shaped = shapePart(part);
        if (!shaped) return {std::nullopt, Failure::badFileName};
        name.directories.push_back(std::move(*shaped));
    }

    const std::string_view last = parts.back();
    if (passesThrough(last)) {
        name.last = std::string(last);
        return {std::move(name), Failure::badFileName};
    }
    if (last.size() > longestName) return {std::nullopt, Failure::badFileName};
    std::optional<std::string> shaped = shapePart(last, wildcards);
    if (!shaped) return {std::nullopt, Failure::badFileName};
    name.last = std::move(*shaped);
    name.hasWildcard = name.last.find_first_of("*?") != std::string::npos;
    return {std::move(name), Failure::badFileName};
}

// Base and extension are matched separately, so "*" finds "README" but not "README.TXT", while
// "*.*" finds both.
bool wildcardMatches(std::string_view pattern, std::string_view name) {
    const std::size_t nameStop = name.find('.');
    const std::string_view nameBase = name.substr(0, nameStop);
    const std::string_view nameExtension =
        nameStop == std::string_view::npos ? std::string_view() : name.substr(nameStop + 1);
    // Names that do not fit 8.3 match no pattern, among them ".profile" with its empty base and
    // "a.b.c" with its second stop.
    if (nameBase.empty() || nameBase.size() > 8 || nameExtension.size() > 3 ||
        nameExtension.find('.') != std::string_view::npos)
        return false;
    const std::size_t patternStop = pattern.find('.');
    const std::string_view patternBase = pattern.substr(0, patternStop);
    const std::string_view patternExtension =
        patternStop == std::string_view::npos ? std::string_view() : pattern.substr(patternStop + 1);
    return fieldMatches(patternBase, nameBase, 8) && fieldMatches(patternExtension, nameExtension, 3);
}

Resolved resolve(const ParsedName& name, const std::string& base) {
    Resolved resolved;
    std::string directory = name.absolute ? "/" : (base.empty() ? "." : base);
    for (const std::string& part : name.directories) {
        if (passesThrough(part)) {
            directory = join(directory, part);
            continue;
        }
        const Lookup entry = lookUp(directory, part);
        directory = join(directory, entry.name);
        struct stat st {};
        // A file in a directory's place counts as missing too. If stat itself fails, the walk goes
        // on and leaves the error to a later step.
        if (!entry.found || (::stat(directory.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))) {
            resolved.directory = directory;
            resolved.path = join(directory, name.last);
            resolved.directoryMissing = true;
            return resolved;
        }
    }
    resolved.directory = directory;
    // Neither kind is looked up: a pattern is kept as it stands with `exists` false, and "." or
    // ".." is taken to exist.
    if (name.hasWildcard || passesThrough(name.last)) {
        resolved.path = join(directory, name.last);
        resolved.exists = !name.hasWildcard;
        return resolved;
    }
    const Lookup entry = lookUp(directory, name.last);
    resolved.path = join(directory, entry.name);
    resolved.exists = entry.found;
    return resolved;
}

// The result is empty both when nothing matches and when the directory cannot be opened; the
// caller cannot tell which.
std::vector<std::string> matchingFiles(const std::string& directory, std::string_view pattern) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (passesThrough(name) || !wildcardMatches(pattern, name)) continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link is left out even when it points to a
        // regular file.
        if (::lstat(join(directory, name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(name);
    }
    ::closedir(dir);
    // Gives byte order in place of readdir's unspecified one.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace marvane::dosname
