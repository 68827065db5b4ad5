// STUB: replaced by the console work.
#include "platform/cp437.h"

namespace marvane::cp437 {
char32_t glyph(std::uint8_t b) { return b; }
std::optional<std::uint8_t> fromUnicode(char32_t c) {
    if (c < 256) return static_cast<std::uint8_t>(c);
    return std::nullopt;
}
void appendUtf8(std::string& out, std::uint8_t b) { out += static_cast<char>(b); }
}  // namespace marvane::cp437
