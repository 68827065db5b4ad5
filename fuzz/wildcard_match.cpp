// The DOS wildcard comparison (dosname::wildcardMatches) that the removal
// deletes by, on arbitrary patterns and host names.
//
// The input is a pattern, a line feed, then a host name; the pattern is
// shaped as the removal shapes it (shapePart, wildcards allowed), and one
// the rules refuse is skipped.
//
// Properties: only an 8.3 name ever matches; letter case plays no part on
// either side; "*.*" and "????????.???" match every 8.3 name; a pattern
// without wildcards matches the name it is, spelled in any case; turning a
// character of a matching pattern into '?' keeps the match.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos_name.h"
#include "fuzz/fuzz_support.h"
#include "wildcard_removal.h"

using namespace marvane;
using marvane::fuzz::shown;

namespace {

bool is83(std::string_view name) {
    const std::size_t stop = name.find('.');
    const std::string_view base = name.substr(0, stop);
    const std::string_view extension = stop == std::string_view::npos ? std::string_view() : name.substr(stop + 1);
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 && extension.find('.') == std::string_view::npos;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string raised(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos) return 0;
    const std::optional<std::string> shaped = dosname::shapePart(input.substr(0, newline), dosname::Wildcards::allowed);
    if (!shaped) return 0;
    const std::string& pattern = *shaped;
    const std::string_view name = input.substr(newline + 1);

    const bool matches = dosname::wildcardMatches(pattern, name);
    if (matches) FUZZ_CHECK(is83(name), shown(pattern) + " matches " + shown(name) + ", no 8.3 name");
    FUZZ_CHECK(dosname::wildcardMatches(pattern, lowered(name)) == matches &&
                   dosname::wildcardMatches(pattern, raised(name)) == matches,
               "letter case changes whether " + shown(pattern) + " matches " + shown(name));
    FUZZ_CHECK(dosname::wildcardMatches(lowered(pattern), name) == matches,
               "a lower-case pattern " + shown(pattern) + " decides otherwise on " + shown(name));
    if (is83(name)) {
        FUZZ_CHECK(dosname::wildcardMatches("*.*", name), "*.* misses " + shown(name));
        FUZZ_CHECK(dosname::wildcardMatches("????????.???", name), "????????.??? misses " + shown(name));
    }
    if (pattern.find_first_of("*?") == std::string::npos && is83(pattern)) {
        FUZZ_CHECK(dosname::wildcardMatches(pattern, lowered(pattern)), shown(pattern) + " misses itself");
    }
    if (matches) {
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '.' || pattern[i] == '*') continue;
            std::string wider = pattern;
            wider[i] = '?';
            FUZZ_CHECK(dosname::wildcardMatches(wider, name),
                       shown(wider) + " misses " + shown(name) + ", which " + shown(pattern) + " matches");
        }
    }
    return 0;
}
