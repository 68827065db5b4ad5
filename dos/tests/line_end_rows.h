// The line-end rules as rows: what a text file's bytes read as, line by line.
// The line reader's own test feeds them in reads of every size; the file
// layer's reads them from files through a channel.
#pragma once

#include <string>
#include <vector>

namespace marvane::testing {

struct LineEndRow {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
};

inline std::vector<LineEndRow> lineEndRows() {
    const std::string wide(2000, 'w');
    const std::string edge(511, 'e');  // CR on the buffer's last byte, LF on the next one's first
    return {
        {"CR LF line ends", "Alice\r\n1\r\n", {"Alice", "1"}},
        {"a lone CR ends a line", "A\rB\r", {"A", "B"}},
        {"a lone LF stays in the text", "A\nB\r\n", {"A\nB"}},
        {"a CR after a kept LF stays too", "A\n\rB\r\nC", {"A\n\rB", "C"}},
        {"CR CR LF gives an empty line", "A\r\r\nB", {"A", "", "B"}},
        {"a leading LF is kept", "\nA\r\n", {"\nA"}},
        {"zero bytes are left out", std::string("A\0B\0\r\n", 6), {"AB"}},
        {"Ctrl-Z ends the input",
         "AB\x1A"
         "CD\r\n",
         {"AB"}},
        {"Ctrl-Z after a line end",
         "AB\r\n\x1A"
         "CD\r\n",
         {"AB"}},
        {"Ctrl-Z right at the start",
         "\x1A"
         "AB\r\n",
         {}},
        {"nothing", "", {}},
        {"a last line without CR", "one\r\nlast", {"one", "last"}},
        {"no length limit", wide + "\r\n", {wide}},
        {"CR LF across the buffer's edge", edge + "\r\nX", {edge, "X"}},
    };
}

}  // namespace marvane::testing
