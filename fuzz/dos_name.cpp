// The DOS name rules and the host mapping (dosname::parse, shapePart,
// resolve) on arbitrary names.
//
// The first input byte picks the options (bit 0: wildcards allowed); the
// rest is the name. Names are resolved against a scratch directory holding
// a few entries whose names differ only in letter case.
//
// Properties: an accepted relative name holds no control byte, no refused
// character and at most 128 characters; every shaped part is upper-case
// 8.3 and shaping it again changes nothing; parse agrees with shapePart part
// by part; an accepted relative name without ".." maps inside the directory
// it is relative to, a bare name to an entry of that very directory, found
// by the case rule (exact spelling first, else the first in byte order);
// `exists` says whether the host has the path.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos_name.h"
#include "fuzz/fuzz_support.h"

using namespace marvane;
using marvane::fuzz::shown;

namespace {

// Entries of the scratch directory (directories end in '/').
const std::vector<std::string> entries = {"ReadMe.TXT", "readme.txt", "DATA.DAT", "FILE", "Sub/", "sUB/"};

bool isSeparator(char c) { return c == '\\' || c == '/'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}
bool passesThrough(std::string_view part) { return part == "." || part == ".."; }

// Upper-case 8.3: a base of at most 8 characters, at most one full stop, an
// extension of at most 3, no lower-case letter, no control byte or refused
// character; wildcards only when allowed.
bool isShaped(std::string_view part, bool wildcards) {
    if (part.empty()) return false;
    const std::size_t stop = part.find('.');
    const std::string_view base = part.substr(0, stop);
    const std::string_view ext = stop == std::string_view::npos ? std::string_view() : part.substr(stop + 1);
    if (base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
    for (char c : part) {
        if (static_cast<unsigned char>(c) < 32 || std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos)
            return false;
        if (c >= 'a' && c <= 'z') return false;
        if ((c == '*' || c == '?') && !wildcards) return false;
    }
    return true;
}

std::string_view withoutDrive(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.remove_prefix(2);
    return name;
}

std::vector<std::string_view> splitParts(std::string_view rest) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || isSeparator(rest[i])) {
            if (i > start) parts.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool onHost(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// "." and ".." never reach shapePart: parse passes them through.
void checkShapePart(std::string_view part, dosname::Wildcards wildcards) {
    if (passesThrough(part)) return;
    const std::optional<std::string> shaped = dosname::shapePart(part, wildcards);
    if (!shaped) return;
    const bool allowed = wildcards == dosname::Wildcards::allowed;
    FUZZ_CHECK(isShaped(*shaped, allowed), shown(part) + " shapes to " + shown(*shaped));
    const std::optional<std::string> again = dosname::shapePart(*shaped, wildcards);
    FUZZ_CHECK(again && *again == *shaped, "shaping " + shown(*shaped) + " again changes it");
    std::string lower(part);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const std::optional<std::string> fromLower = dosname::shapePart(lower, wildcards);
    FUZZ_CHECK(fromLower && *fromLower == *shaped, "letter case changes the shape of " + shown(part));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const std::string& entry : entries) {
        if (entry.back() == '/') {
            ::mkdir(fuzz::scratchPath(entry.substr(0, entry.size() - 1)).c_str(), 0755);
        } else {
            fuzz::writeWholeFile(fuzz::scratchPath(entry), entry);
        }
    }
    fuzz::writeWholeFile(fuzz::scratchPath("Sub/inner.dat"), "x");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const bool wildcardsAllowed = bytes[0] & 1;
    const auto wildcards = wildcardsAllowed ? dosname::Wildcards::allowed : dosname::Wildcards::refused;
    const std::string_view name(reinterpret_cast<const char*>(bytes + 1), size - 1);

    checkShapePart(name, wildcards);

    const dosname::ParseResult result = dosname::parse(name, wildcards);
    if (name.empty()) {
        FUZZ_CHECK(!result.name && result.failure == Failure::badFileNameOrNumber, "an empty name is accepted");
        return 0;
    }
    if (!result.name) {
        FUZZ_CHECK(result.failure == Failure::badFileName, "refused " + shown(name) + " with the wrong message");
        return 0;
    }
    const dosname::ParsedName& parsed = *result.name;
    const std::string_view rest = withoutDrive(name);
    const std::vector<std::string_view> parts = splitParts(rest);

    // The shape of what was accepted.
    FUZZ_CHECK(parsed.absolute == (!rest.empty() && isSeparator(rest.front())), "absolute is wrong for " + shown(name));
    FUZZ_CHECK(!parts.empty() && parsed.directories.size() + 1 == parts.size(), "parts of " + shown(name));
    FUZZ_CHECK(passesThrough(parsed.last) || isShaped(parsed.last, wildcardsAllowed),
               "last part " + shown(parsed.last) + " of " + shown(name));
    FUZZ_CHECK(parsed.hasWildcard == (parsed.last.find_first_of("*?") != std::string::npos), "hasWildcard");
    FUZZ_CHECK(name.find('\0') == std::string_view::npos, "zero byte accepted in " + shown(name));
    if (!passesThrough(parts.back())) {
        const std::optional<std::string> shaped = dosname::shapePart(parts.back(), wildcards);
        FUZZ_CHECK(shaped && *shaped == parsed.last, "parse and shapePart disagree on " + shown(parts.back()));
    }
    for (std::size_t i = 0; i < parsed.directories.size(); ++i) {
        const std::string& dir = parsed.directories[i];
        if (parsed.absolute || passesThrough(parts[i])) {
            FUZZ_CHECK(dir == parts[i], "directory part changed: " + shown(parts[i]) + " to " + shown(dir));
        } else {
            FUZZ_CHECK(isShaped(dir, false), "directory part " + shown(dir) + " of " + shown(name));
            const std::optional<std::string> shaped = dosname::shapePart(parts[i]);
            FUZZ_CHECK(shaped && *shaped == dir, "parse and shapePart disagree on " + shown(parts[i]));
        }
    }
    if (!parsed.absolute) {
        FUZZ_CHECK(name.size() <= dosname::longestName, "accepted " + std::to_string(name.size()) + " characters");
        for (unsigned char c : rest) {
            FUZZ_CHECK(c >= 32, "control byte accepted in " + shown(name));
            FUZZ_CHECK(std::string_view("\"+,:;<=>[]|").find(char(c)) == std::string_view::npos,
                       "refused character accepted in " + shown(name));
        }
    }

    // The host mapping.
    const std::string& base = fuzz::scratchDirectory();
    const dosname::Resolved resolved = dosname::resolve(parsed, base);
    FUZZ_CHECK(!(resolved.directoryMissing && resolved.exists), "missing directory but existing file");
    if (parsed.absolute) {
        FUZZ_CHECK(!resolved.path.empty() && resolved.path.front() == '/',
                   "absolute name maps to " + shown(resolved.path));
        return 0;
    }

    const bool climbs = parsed.last == ".." || std::find(parsed.directories.begin(), parsed.directories.end(), "..") !=
                                                   parsed.directories.end();
    if (!climbs) {
        const std::string prefix = base + "/";
        FUZZ_CHECK(resolved.path.compare(0, prefix.size(), prefix) == 0,
                   shown(name) + " maps outside its directory: " + shown(resolved.path));
        for (std::string_view component : splitParts(std::string_view(resolved.path).substr(prefix.size()))) {
            FUZZ_CHECK(component != "..", shown(name) + " maps to " + shown(resolved.path));
        }
    }
    if (!resolved.directoryMissing && !parsed.hasWildcard) {
        FUZZ_CHECK(resolved.exists == onHost(resolved.path),
                   shown(resolved.path) + (resolved.exists ? " said to exist" : " said to be missing"));
    }

    // A bare name: an entry of the directory itself, by the case rule.
    if (parts.size() == 1 && !passesThrough(parsed.last) && !parsed.hasWildcard) {
        const std::string prefix = base + "/";
        const std::string component = resolved.path.substr(std::min(prefix.size(), resolved.path.size()));
        FUZZ_CHECK(resolved.path.compare(0, prefix.size(), prefix) == 0 && component.find('/') == std::string::npos,
                   shown(name) + " maps to " + shown(resolved.path));
        std::optional<std::string> expected;
        for (const std::string& entry : entries) {
            const std::string entryName = entry.back() == '/' ? entry.substr(0, entry.size() - 1) : entry;
            if (entryName == parsed.last) {
                expected = entryName;
                break;
            }
            if (equalIgnoringCase(entryName, parsed.last) && (!expected || entryName < *expected)) expected = entryName;
        }
        FUZZ_CHECK(component == expected.value_or(parsed.last), shown(name) + " maps to " + shown(component) +
                                                                    ", the case rule says " +
                                                                    shown(expected.value_or(parsed.last)));
        FUZZ_CHECK(resolved.exists == expected.has_value(), "exists is wrong for " + shown(name));
    }
    return 0;
}
