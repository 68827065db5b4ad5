/*
 * Builds test bytes in memory; the single name "Al" gives "Al\r\n1\r\n".
 */
#include "tests/support/fixtures.h"

namespace marvane::testing {

std::string rosterBytes(const std::vector<std::string>& names) {
    std::string bytes;
    for (std::size_t k = 0; k < names.size(); ++k) bytes += names[k] + "\r\n" + std::to_string(k + 1) + "\r\n";
    return bytes;
}

std::string patternBytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    // With seed 0, byte 256 is 1 and not 0 again, because i / 251 shifts the sequence.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

}  // namespace marvane::testing
