#include "dos/keys.h"

#include "dos/cp437.h"
#include "text/utf8.h"

namespace marvane {

namespace {

// How many bytes decodeOne used, and the key they made (if any). Zero bytes
// used means the sequence is unfinished.
struct Step {
    std::size_t used = 0;
    bool hasKey = false;
    Key key;
};

Step keyStep(std::size_t used, KeyKind kind, std::uint8_t byte = 0) { return Step{used, true, Key{kind, byte}}; }
Step nothing(std::size_t used) { return Step{used, false, {}}; }
Step unfinished() { return Step{}; }

// One character of the locale's set starting at s[0] (a byte of 128 or more).
Step characterStep(text::Charset& charset, std::string_view s, bool final) {
    const text::Decoded d = charset.decode(s, final);
    if (d.kind == text::Decoded::Kind::unfinished) return unfinished();
    const std::size_t used = d.used > 0 ? d.used : 1;
    if (d.kind == text::Decoded::Kind::invalid) return keyStep(used, KeyKind::refused);
    if (charset.isCodePage437()) return keyStep(used, KeyKind::character, static_cast<std::uint8_t>(d.code));
    // The glyphs of the line ends and of Ctrl-C are no characters of a
    // reply: their bytes would cut a roster line in two or read as a break,
    // and a DOS keyboard gives those bytes only as Enter and Ctrl-C.
    const auto byte = cp437::fromUnicode(d.code);
    if (!byte || *byte == '\r' || *byte == '\n' || *byte == 3) return keyStep(used, KeyKind::refused);
    return keyStep(used, KeyKind::character, *byte);
}

// ESC [ parameters intermediates final, or ESC O final.
Step escapeStep(std::string_view s, bool final) {
    if (s.size() < 2) return final ? keyStep(1, KeyKind::escape) : unfinished();
    if (s[1] == 'O') {
        if (s.size() < 3) return final ? keyStep(1, KeyKind::escape) : unfinished();
        switch (s[2]) {
        case 'H': return keyStep(3, KeyKind::home);
        case 'F': return keyStep(3, KeyKind::end);
        case 'C': return keyStep(3, KeyKind::right);
        case 'D': return keyStep(3, KeyKind::left);
        default: return nothing(3);  // F1-F4 and the keypad: no meaning here
        }
    }
    if (s[1] != '[') return keyStep(1, KeyKind::escape);  // Alt+key: Esc, then the key
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    const std::string_view parameters = s.substr(2, i - 2);
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i >= s.size()) return final ? nothing(i) : unfinished();
    const char last = s[i];
    if (last < 0x40 || last > 0x7E) return nothing(i);  // broken sequence: dropped
    const std::size_t used = i + 1;
    // Modifier parameters ("1;5D", Ctrl+Left) move the same way.
    const std::string_view first = parameters.substr(0, parameters.find(';'));
    switch (last) {
    case 'C': return keyStep(used, KeyKind::right);
    case 'D': return keyStep(used, KeyKind::left);
    case 'H': return keyStep(used, KeyKind::home);
    case 'F': return keyStep(used, KeyKind::end);
    case '~':
        if (first == "1" || first == "7") return keyStep(used, KeyKind::home);
        if (first == "4" || first == "8") return keyStep(used, KeyKind::end);
        if (first == "3") return keyStep(used, KeyKind::deleteKey);
        return nothing(used);
    default: return nothing(used);  // Up, Down, function keys
    }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& keys) {
    pending_.append(bytes);
    decode(false, keys);
}

void KeyDecoder::flush(std::vector<Key>& keys) { decode(true, keys); }

void KeyDecoder::reset() {
    pending_.clear();
    afterCr_ = false;
}

void KeyDecoder::decode(bool final, std::vector<Key>& keys) {
    std::size_t at = 0;
    while (at < pending_.size()) {
        const std::string_view s = std::string_view(pending_).substr(at);
        const auto c = static_cast<unsigned char>(s[0]);
        const bool lfAfterCr = afterCr_ && c == '\n';
        Step step;
        if (lfAfterCr) {
            step = nothing(1);
        } else if (c == '\r' || c == '\n') {
            step = keyStep(1, KeyKind::enter);
        } else if (c == 3) {
            step = keyStep(1, KeyKind::breakKey);
        } else if (c == 8 || c == 127) {
            step = keyStep(1, KeyKind::backspace);
        } else if (c == 27) {
            step = source_ == KeySource::terminal ? escapeStep(s, final) : keyStep(1, KeyKind::escape);
        } else if (c == '\t' || (c >= 32 && c < 127)) {
            step = keyStep(1, KeyKind::character, c);
        } else if (c < 32) {
            step = keyStep(1, KeyKind::refused);
        } else {
            step = characterStep(*charset_, s, final);
        }
        if (step.used == 0) break;  // unfinished: wait for more bytes
        afterCr_ = c == '\r';
        if (step.hasKey) keys.push_back(step.key);
        at += step.used;
    }
    pending_.erase(0, at);
}

}  // namespace marvane
