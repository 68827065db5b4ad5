// Which keys the bytes of a keyboard or of redirected input are.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "dos/keys.h"

namespace marvane {
namespace {

// A compact spelling of a key sequence: characters as themselves, the rest
// in angle brackets.
std::string spell(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) {
        // A kind without a case here adds nothing to the string, so a new KeyKind needs its own
        // spelling or its keys go unseen by the tests.
        switch (k.kind) {
        case KeyKind::character:
            // Bytes 32 to 126 stand for themselves and the others become their decimal value, so 9
            // gives "<9>" and 254 gives "<254>". A typed '<' is not escaped, so a row that uses
            // one could read like a named key.
            if (k.byte >= 32 && k.byte < 127) {
                s += static_cast<char>(k.byte);
            } else {
                s += '<' + std::to_string(k.byte) + '>';
            }
            break;
        case KeyKind::enter: s += "<Enter>"; break;
        case KeyKind::breakKey: s += "<Break>"; break;
        case KeyKind::backspace: s += "<BS>"; break;
        case KeyKind::deleteKey: s += "<Del>"; break;
        case KeyKind::left: s += "<Left>"; break;
        case KeyKind::right: s += "<Right>"; break;
        case KeyKind::home: s += "<Home>"; break;
        case KeyKind::end: s += "<End>"; break;
        case KeyKind::escape: s += "<Esc>"; break;
        case KeyKind::refused: s += "<Beep>"; break;
        }
    }
    return s;
}

// One row for both tables below. BYTES fills two fields at once, so bytes and length must stay
// next to each other in this order.
struct KeyRow {
    const char* name;
    const char* bytes;
    std::size_t length;  // bytes may hold a zero byte
    // The expected result in the notation of spell, compared as one string.
    const char* keys;
};

// Gives the pointer and the length of a string literal. sizeof counts the closing zero, hence the
// minus 1: "\x01\x1a\x00" has size 4 and length 3, with its own zero byte kept. A plain pointer
// would give the size of the pointer instead.
#define BYTES(s) s, sizeof(s) - 1

// Redirected input: every byte is a key, no sequences, no waiting.
const KeyRow redirectedRows[] = {
    {"plain text", BYTES("abc"), "abc"},
    {"CR ends a line", BYTES("ab\r"), "ab<Enter>"},
    {"LF after CR skipped", BYTES("a\r\nb\r\n"), "a<Enter>b<Enter>"},
    {"lone LF ends a line", BYTES("a\nb\n"), "a<Enter>b<Enter>"},
    {"two LFs are two lines", BYTES("\n\n"), "<Enter><Enter>"},
    {"LF after CR LF is a line of its own", BYTES("\r\n\n"), "<Enter><Enter>"},
    {"CR CR is two lines", BYTES("\r\r"), "<Enter><Enter>"},
    {"byte 3 is a break", BYTES("ab\x03"), "ab<Break>"},
    {"byte 8 is a backspace", BYTES("ab\bc"), "ab<BS>c"},
    {"byte 127 is a backspace", BYTES("a\x7f"), "a<BS>"},
    {"Esc byte clears at once", BYTES("a\x1b[D"), "a<Esc>[D"},
    {"tab is a character", BYTES("a\tb"), "a<9>b"},
    {"other control bytes refused", BYTES("\x01\x1a\x00"), "<Beep><Beep><Beep>"},
    {"UTF-8 letter becomes code page 437", BYTES("\xc3\xab"), "<137>"},
    {"UTF-8 square", BYTES("\xe2\x96\xa0"), "<254>"},
    {"character without a CP437 form refused", BYTES("\xe2\x82\xac!"), "<Beep>!"},
    {"a control byte's glyph is its byte", BYTES("\xe2\x98\xba\xe2\x86\x90"), "<1><27>"},
    {"the glyphs of LF, CR and Ctrl-C refused",
     BYTES("\xe2\x97\x99\xe2\x99\xaa\xe2\x99\xa5"
           "a"),
     "<Beep><Beep><Beep>a"},
    {"stray continuation byte refused",
     BYTES("\x80"
           "a"),
     "<Beep>a"},
    {"broken sequence refused, next byte kept",
     BYTES("\xc3"
           "a"),
     "<Beep>a"},
    {"overlong form refused", BYTES("\xe0\x80\xaf"), "<Beep><Beep><Beep>"},
};

TEST(KeyDecoder, ACodePage437SetGivesItsBytesAsTheyAre) {
    KeyDecoder decoder(KeySource::redirected, std::make_shared<text::Cp437Charset>());
    std::vector<Key> keys;
    decoder.feed("\xc3\xab\xfe", keys);
    EXPECT_EQ(spell(keys), "<195><171><254>");
}

// Each row ends with a finished key, because the first test using the table expects nothing to be
// waiting. Input that stops halfway belongs in the WaitRow table.
const KeyRow terminalRows[] = {
    {"arrows", BYTES("\x1b[D\x1b[C"), "<Left><Right>"},
    {"Home and End, CSI", BYTES("\x1b[H\x1b[F"), "<Home><End>"},
    {"Home and End, SS3", BYTES("\x1bOH\x1bOF"), "<Home><End>"},
    {"Home and End, tilde forms", BYTES("\x1b[1~\x1b[4~\x1b[7~\x1b[8~"), "<Home><End><Home><End>"},
    {"Delete", BYTES("\x1b[3~"), "<Del>"},
    {"modified arrow moves as the arrow", BYTES("\x1b[1;5D"), "<Left>"},
    {"Up and Down mean nothing", BYTES("a\x1b[A\x1b[Bb"), "ab"},
    {"function keys mean nothing", BYTES("\x1bOP\x1b[15~x"), "x"},
    {"Esc and a letter", BYTES("\x1bx"), "<Esc>x"},
    {"Enter as CR", BYTES("ab\r"), "ab<Enter>"},
    {"Ctrl-C", BYTES("\x03"), "<Break>"},
    {"Backspace as DEL", BYTES("\x7f"), "<BS>"},
};

// Every row of both sources, fed whole and one byte at a time: line input
// reads redirected input byte by byte (a CR and its LF in separate reads),
// and a terminal's sequences may be split across reads. Both give the same
// keys, with nothing left waiting.
TEST(KeyDecoder, EveryRowWholeAndByteByByte) {
    struct Source {
        const char* name;
        KeySource source;
        std::span<const KeyRow> rows;
    } const sources[] = {
        {"redirected", KeySource::redirected, redirectedRows},
        {"terminal", KeySource::terminal, terminalRows},
    };
    for (const Source& source : sources)
        for (const KeyRow& row : source.rows)
            for (const bool byteByByte : {false, true}) {
                SCOPED_TRACE(std::string(source.name) + ", " + row.name + (byteByByte ? ", byte by byte" : ""));
                KeyDecoder decoder(source.source);
                std::vector<Key> keys;
                if (byteByByte) {
                    for (std::size_t i = 0; i < row.length; ++i) decoder.feed(std::string_view(row.bytes + i, 1), keys);
                } else {
                    decoder.feed(std::string_view(row.bytes, row.length), keys);
                }
                EXPECT_FALSE(decoder.waiting());
                EXPECT_EQ(spell(keys), row.keys);
            }
}

// There is no length here, so bytes ends at its first zero byte and a row cannot contain one.
struct WaitRow {
    const char* name;
    const char* bytes;
    const char* beforeFlush;
    const char* afterFlush;
};

TEST(KeyDecoder, TerminalWaitsForTheRestOfASequence) {
    const WaitRow rows[] = {
        {"lone Esc is the Esc key once the wait is over", "ab\x1b", "ab", "ab<Esc>"},
        {"Esc [ cut off is dropped", "\x1b[", "", ""},
        {"Esc O cut off is Esc, then the letter", "\x1bO", "", "<Esc>O"},
        {"half a UTF-8 character is refused", "\xe2\x96", "", "<Beep>"},
    };
    for (const WaitRow& row : rows) {
        SCOPED_TRACE(row.name);
        KeyDecoder decoder(KeySource::terminal);
        std::vector<Key> keys;
        decoder.feed(row.bytes, keys);
        EXPECT_TRUE(decoder.waiting());
        EXPECT_EQ(spell(keys), row.beforeFlush);
        decoder.flush(keys);
        EXPECT_FALSE(decoder.waiting());
        EXPECT_EQ(spell(keys), row.afterFlush);
    }
}

TEST(KeyDecoder, ResetForgetsWhatWaits) {
    KeyDecoder decoder(KeySource::terminal);
    std::vector<Key> keys;
    decoder.feed("\x1b[", keys);
    decoder.reset();
    decoder.feed("D", keys);
    EXPECT_EQ(spell(keys), "D");
}

}  // namespace
}  // namespace marvane
