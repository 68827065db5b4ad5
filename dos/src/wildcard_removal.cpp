/*
 * Matches DOS patterns against host file names and deletes the files that a name or pattern leads
 * to. A removal parses and resolves the name, then gathers paths: a pattern goes through the
 * directory listing and the field-by-field comparison, a plain name gives at most one path. Two
 * passes follow over the same list, one that checks and one that deletes.
 */
#include "wildcard_removal.h"

#include <algorithm>

#include "dos/file_channels.h"
#include "open_channel.h"
#include "platform/host_names.h"
#include "text/ascii.h"

namespace marvane {

namespace dosname {

namespace {

// One 8.3 field of a pattern against the same field of a name, both padded
// with blanks to `width`.
bool fieldMatches(std::string_view pattern, std::string_view name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        // Whatever follows `*` within the field is ignored: "A*B" matches "AXC".
        if (i < pattern.size() && pattern[i] == '*') return true;
        const char p = i < pattern.size() ? pattern[i] : ' ';
        const char n = i < name.size() ? name[i] : ' ';
        if (p != '?' && ascii::upper(p) != ascii::upper(n)) return false;
    }
    // A pattern longer than its field matches only if a `*` comes right after the full width:
    // "ABCDEFGH*" matches "ABCDEFGH", "ABCDEFGHI" matches nothing.
    return pattern.size() <= width || pattern[width] == '*';
}

}  // namespace

bool wildcardMatches(std::string_view pattern, std::string_view name) {
    const std::size_t nameStop = name.find('.');
    const std::string_view nameBase = name.substr(0, nameStop);
    const std::string_view nameExtension =
        nameStop == std::string_view::npos ? std::string_view() : name.substr(nameStop + 1);
    // ".profile" has an empty base and "a.b.c" a second dot in its extension, so neither matches
    // even "*.*".
    if (nameBase.empty() || nameBase.size() > 8 || nameExtension.size() > 3 ||
        nameExtension.find('.') != std::string_view::npos)
        return false;
    const std::size_t patternStop = pattern.find('.');
    const std::string_view patternBase = pattern.substr(0, patternStop);
    // Without a dot the extension is all padding: "*" matches "README" but not "README.TXT", while
    // "*.*" matches both.
    const std::string_view patternExtension =
        patternStop == std::string_view::npos ? std::string_view() : pattern.substr(patternStop + 1);
    return fieldMatches(patternBase, nameBase, 8) && fieldMatches(patternExtension, nameExtension, 3);
}

std::vector<std::string> matchingFiles(const std::string& directory, std::string_view pattern) {
    std::vector<std::string> names = host::regularFiles(directory);
    std::erase_if(names, [&](const std::string& name) { return !wildcardMatches(pattern, name); });
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace dosname

using channels::codeFor;
using channels::fail;
using channels::failHost;

void FileChannels::remove(std::string_view name) {
    const dosname::ParseResult parsed = dosname::parse(name, dosname::Wildcards::allowed);
    if (!parsed.name) fail(parsed.failure);
    const dosname::Resolved resolved = dosname::resolve(*parsed.name);
    channels::failOnLookup(resolved, 0);

    std::vector<std::string> paths;
    if (parsed.name->hasWildcard) {
        for (const std::string& entry : dosname::matchingFiles(resolved.directory, parsed.name->last))
            paths.push_back(host::joinPath(resolved.directory, entry));
    } else if (resolved.exists) {
        paths.push_back(resolved.path);
    }
    // A pattern that matches nothing and a missing plain name end in the same error.
    if (paths.empty()) fail(Failure::fileNotFound, 0, codeFor(host::ErrorKind::missing));

    // All of them are checked before the first goes, so that a refused
    // deletion deletes nothing.
    for (const std::string& path : paths) {
        host::FileStatus status;
        if (const int error = host::pathStatus(path, status)) failHost(error, HostOperation::remove);
        // A file can vanish between the lookup and this check.
        if (!status.exists) failHost(codeFor(host::ErrorKind::missing), HostOperation::remove);
        if (status.directory) fail(Failure::pathFileAccessError, 0, codeFor(host::ErrorKind::isDirectory));
        // Compared by device and id, so a file open under another name is found too.
        if (openOnAnyChannel(status.device, status.id)) fail(Failure::fileAlreadyOpen);
        if (status.readOnly) fail(Failure::pathFileAccessError, 0, codeFor(host::ErrorKind::accessDenied));
    }
    // A host error here stops the loop, and files already removed stay removed.
    for (const std::string& path : paths)
        if (const int error = host::removeFile(path)) failHost(error, HostOperation::remove);
}

}  // namespace marvane
