// Turning the bytes that line input reads into keys.
//
// A pure decoder, fed whatever bytes arrived, so that it can be tested from a
// table. Two sources:
//   terminal    a keyboard in raw mode: VT escape sequences for the editing
//               keys; an Esc with nothing after it is the Esc key, decided
//               by the caller's timeout (flush).
//   redirected  standard input from a file or pipe: every byte is a key, and
//               an Esc byte is the Esc key at once.
// Both: CR is Enter and an LF straight after it is skipped; a lone LF is
// Enter too; 3 is a break; 8 and 127 delete to the left; a tab is a
// character; other control bytes are refused. A byte of 128 or more starts
// a character of the locale's set (text/charset.h), which becomes its code
// page 437 byte: refused when it has none, or when it is the glyph of CR, LF
// or Ctrl-C, bytes that a reply never holds. A code page 437 set gives its
// bytes as they are. A character cut off by the end of a read waits for the
// rest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset.h"

namespace marvane {

enum class KeyKind {
    character,  // `byte` is the code page 437 character
    enter,
    breakKey,
    backspace,
    deleteKey,
    left,
    right,
    home,
    end,
    escape,   // clears the line
    refused,  // answered with a beep
};

struct Key {
    KeyKind kind = KeyKind::character;
    std::uint8_t byte = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

enum class KeySource { terminal, redirected };

class KeyDecoder {
public:
    // No set: UTF-8.
    explicit KeyDecoder(KeySource source, std::shared_ptr<text::Charset> charset = nullptr)
        : source_(source), charset_(charset ? std::move(charset) : std::make_shared<text::Utf8Charset>()) {}

    // Decodes `bytes` after whatever was left waiting, appending every
    // complete key; an unfinished sequence waits for the next feed.
    void feed(std::string_view bytes, std::vector<Key>& keys);

    // True while an unfinished Esc sequence or character waits.
    bool waiting() const { return !pending_.empty(); }
    // True while what waits is an Esc sequence: a lone Esc is the Esc key
    // once no more bytes come in time. A character waits for its rest.
    bool escapeWaiting() const { return !pending_.empty() && pending_[0] == '\x1b'; }

    // No more bytes came in time: what waits is decided now (a lone Esc is
    // the Esc key, a cut-off character is refused).
    void flush(std::vector<Key>& keys);

    // Forgets whatever waits (typed-ahead keys discarded).
    void reset();

private:
    void decode(bool final, std::vector<Key>& keys);

    KeySource source_;
    std::shared_ptr<text::Charset> charset_;
    std::string pending_;
    bool afterCr_ = false;
};

}  // namespace marvane
