/*
 * Turns a DOS file name into a host path in two steps that share ParsedName. parse works on the
 * text alone: it takes off a host root or drive prefix, splits the rest at separators and puts the
 * parts through shapePart, so a refused name costs no look at the disk. resolve then takes that
 * result to the file system, first trying one whole path made of preferred spellings, then walking
 * directory by directory. Both steps keep the parts in the same order, which lets a second
 * ParsedName supply alternative spellings by index.
 */
#include "dos_name.h"

#include <algorithm>

#include "platform/host_names.h"
#include "text/ascii.h"

namespace marvane::dosname {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool refusedCharacter(char c) {
    static constexpr std::string_view refused = "\"+,:;<=>[]|";
    // The cast matters where char is signed: bytes from 128 up would be negative there, fall below
    // 32 and be refused.
    return static_cast<unsigned char>(c) < 32 || refused.find(c) != std::string_view::npos;
}

bool isWildcard(char c) { return c == '*' || c == '?'; }

bool passesThrough(std::string_view part) { return part == "." || part == ".."; }

}  // namespace

// Works on one part without separators. "readme.html" becomes "README.HTM", "longfilename" becomes
// "LONGFILE.NAM", and "a." becomes "A" because an empty extension drops its full stop.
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
    for (char c : part) shaped += ascii::upper(c);
    const std::size_t stop = shaped.find('.');
    std::string base = shaped.substr(0, stop);
    std::string extension = stop == std::string::npos ? std::string() : shaped.substr(stop + 1);
    // With no full stop in the part, the ninth character onwards becomes the extension.
    // "verylongname.txt" has a base of 12 characters and a full stop already, so it is refused.
    if (base.size() > 8) {
        // The inserted full stop would be the part's second one.
        if (stop != std::string::npos) return std::nullopt;
        // Copied before the resize, which cuts these characters off.
        extension = base.substr(8);
        base.resize(8);
    }
    if (extension.size() > 3) extension.resize(3);
    return extension.empty() ? base : base + "." + extension;
}

// Success is told by the optional name; the failure returned beside a name has no meaning.
ParseResult parse(std::string_view dosName, Wildcards wildcards) {
    if (dosName.empty()) return {std::nullopt, Failure::badFileNameOrNumber};
    // The host cannot pass a name with a zero byte on, wherever it is.
    if (dosName.find('\0') != std::string_view::npos) return {std::nullopt, Failure::badFileName};

    std::string_view rest = dosName;
    ParsedName name;
    // Tried before the drive letter and the split, because a network name starts with separators
    // and would otherwise fall apart into ordinary parts.
    const host::NetworkRoot network = host::networkRoot(dosName);
    if (network.refused) return {std::nullopt, Failure::badFileName};
    if (network.length > 0) {
        name.root = network.root;
        rest.remove_prefix(network.length);
    } else if (rest.size() >= 2 && rest[1] == ':' &&
               ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        name.drive = rest[0];
        rest.remove_prefix(2);
    }

    // Judged after the prefix is gone: "C:\x" is absolute, "C:x" is relative and keeps its drive
    // letter.
    name.absolute = !name.root.empty() || (!rest.empty() && isSeparator(rest.front()));
    // The limit counts the whole relative name, drive prefix included.
    if (!name.absolute && dosName.size() > longestName) return {std::nullopt, Failure::badFileName};

    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const auto end = std::find_if(rest.begin(), rest.end(), isSeparator);
        const std::size_t length = static_cast<std::size_t>(end - rest.begin());
        if (length > 0) parts.push_back(rest.substr(0, length));
        // Skips the separator too, except after the final part, where none follows and one more
        // character would run past the end.
        rest.remove_prefix(length == rest.size() ? length : length + 1);
    }
    // A bare "C:" or "\" ends here, since it names no entry.
    if (parts.empty()) return {std::nullopt, Failure::badFileName};
    for (const std::string_view part : parts) name.spelled.emplace_back(part);

    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // Dot parts must go round shapePart, which would refuse ".." for its two full stops.
        if (name.absolute || passesThrough(part)) {
            name.directories.emplace_back(part);
            continue;
        }
        // Called without `wildcards`, so a wildcard in a relative directory part is refused even
        // when the last part may have one.
        std::optional<std::string> shaped = shapePart(part);
        if (!shaped) return {std::nullopt, Failure::badFileName};
        name.directories.push_back(std::move(*shaped));
    }

    const std::string_view last = parts.back();
    if (passesThrough(last)) {
        name.last = std::string(last);
        return {std::move(name), Failure::badFileName};
    }
    // Takes effect for absolute names; a relative one has passed the limit as a whole.
    if (last.size() > longestName) return {std::nullopt, Failure::badFileName};
    std::optional<std::string> shaped = shapePart(last, wildcards);
    if (!shaped) return {std::nullopt, Failure::badFileName};
    name.last = std::move(*shaped);
    name.hasWildcard = name.last.find_first_of("*?") != std::string::npos;
    return {std::move(name), Failure::badFileName};
}

namespace {

using ascii::equalIgnoringCase;

// The spellings to try for part `index` of `name`, whose shaped form is
// `shaped`: the operator's, when it names the same part, then the shaped one.
std::vector<std::string> spellingsOf(const ParsedName& name, const ParsedName* spelling, std::size_t index,
                                     const std::string& shaped) {
    std::vector<std::string> spellings;
    // Equal part counts make the index safe and keep the two names in step. A spelling that
    // shaping changed beyond letter case, such as "longfilename" against "LONGFILE.NAM", does not
    // match and is left out.
    if (spelling && spelling->spelled.size() == name.spelled.size() &&
        equalIgnoringCase(spelling->spelled[index], shaped) && spelling->spelled[index] != shaped)
        spellings.push_back(spelling->spelled[index]);
    spellings.push_back(shaped);
    return spellings;
}

// The path that every part's first spelling makes from `directory`, and
// the directory it lies in; "." and ".." as they are.
Resolved firstSpellings(const ParsedName& name, const ParsedName* spelling, std::string directory) {
    for (std::size_t index = 0; index < name.directories.size(); ++index) {
        const std::string& part = name.directories[index];
        directory =
            host::joinPath(directory, passesThrough(part) ? part : spellingsOf(name, spelling, index, part).front());
    }
    Resolved resolved;
    // The last part's index is directories.size(), because `spelled` holds it after the
    // directories.
    resolved.path = host::joinPath(directory, spellingsOf(name, spelling, name.directories.size(), name.last).front());
    resolved.directory = std::move(directory);
    return resolved;
}

}  // namespace

Resolved resolve(const ParsedName& name, const std::string& base, const ParsedName* spelling) {
    Resolved resolved;
    // The root as the operator wrote it, when the spelling has the same one.
    const std::string& root = spelling && equalIgnoringCase(spelling->root, name.root) ? spelling->root : name.root;
    std::string directory = !root.empty()   ? root
                            : name.absolute ? host::rootDirectory(name.drive)
                            : base.empty()  ? host::currentDirectory(name.drive)
                                            : base;
    // A wildcard stands for no single entry, so there is no one path to look at.
    if (!name.hasWildcard && !passesThrough(name.last)) {
        Resolved spelled = firstSpellings(name, spelling, directory);
        host::FileStatus status;
        // An error here is not reported; the walk below starts again from the same directory and
        // finds the cause.
        if (host::pathStatus(spelled.path, status) == 0 && status.exists) {
            spelled.exists = true;
            spelled.status = status;
            return spelled;
        }
    }
    for (std::size_t index = 0; index < name.directories.size(); ++index) {
        const std::string& part = name.directories[index];
        if (passesThrough(part)) {
            directory = host::joinPath(directory, part);
            continue;
        }
        const host::EntryLookup entry = host::findEntry(directory, spellingsOf(name, spelling, index, part));
        directory = host::joinPath(directory, entry.name);
        // Some lookups cannot tell the entry's kind; only then is the joined path itself examined.
        const bool notDirectory = entry.kind == host::EntryLookup::Kind::unknown
                                      ? host::isNonDirectory(directory)
                                      : entry.kind == host::EntryLookup::Kind::other;
        // A directory that could not be listed, or one that is not there.
        if (entry.listingError || !entry.found || notDirectory) {
            resolved.directory = directory;
            resolved.path = host::joinPath(directory, name.last);
            resolved.listingError = entry.listingError;
            // Missing and unlistable exclude each other, so a caller can tell them apart.
            resolved.directoryMissing = entry.listingError == 0;
            return resolved;
        }
    }
    resolved.directory = directory;
    if (name.hasWildcard || passesThrough(name.last)) {
        resolved.path = host::joinPath(directory, name.last);
        // A last "." or ".." is taken to exist without a look, and `status` stays empty; a
        // wildcard name leaves `exists` false.
        resolved.exists = !name.hasWildcard;
        return resolved;
    }
    const host::EntryLookup entry =
        host::findEntry(directory, spellingsOf(name, spelling, name.directories.size(), name.last));
    resolved.path = host::joinPath(directory, entry.found ? entry.name : name.last);
    resolved.exists = entry.found;
    resolved.listingError = entry.listingError;
    // Listed, and nothing of that name there.
    if (!entry.found && entry.listingError == 0) resolved.status = host::FileStatus{};
    return resolved;
}

}  // namespace marvane::dosname
