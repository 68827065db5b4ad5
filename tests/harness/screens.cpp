/*
 * Builds expected rows as colour spans and compares them with a PtyScreen as it stands. Nothing
 * here waits, so a test first waits for the output it expects, then calls rowsAre for the filled
 * rows and blankFrom for the rest. Both hand back the first failure from rowIs.
 */
#include "tests/harness/screens.h"

#include <regex>

#include "app/banner.h"

namespace marvane::testing {

namespace {
constexpr int green = 2;
constexpr int white = 7;
constexpr int lightGreen = 10;
constexpr int lightRed = 12;
const std::string marker = "\u25A0 ";  // byte 254 and a blank
}  // namespace

std::vector<std::string> setupHeader() {
    return {"Marvane Version 1.10 Setup.", "", "Enter a blank line when finished."};
}

std::vector<Span> versionBanner() { return {{marker, lightRed, 0}, {"Marvane Version 1.10", white, 0}}; }

std::vector<Span> copyrightBanner() {
    // The notice is plain ASCII, so its bytes are its characters.
    return {{marker, lightRed, 0}, {std::string(copyrightNotice), white, 0}};
}

// The number is padded to two digits: k = 7 gives "(07) ", k = 12 gives "(12) ".
std::vector<Span> menuLine(int k, std::string_view name) {
    std::string number = k < 10 ? "0" : "";
    number += std::to_string(k);
    return {{"(", green, 0}, {number, lightGreen, 0}, {") ", green, 0}, {std::string(name), lightGreen, 0}};
}

std::vector<Span> plain(std::string_view text) {
    // With no spans, rowIs requires the whole row to be blank.
    if (text.empty()) return {};
    return {{std::string(text), white, 0}};
}

::testing::AssertionResult rowsAre(const PtyScreen& screen, int first, const std::vector<std::vector<Span>>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (auto same = screen.rowIs(first + static_cast<int>(i), rows[i]); !same) return same;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult blankFrom(const PtyScreen& screen, int first) {
    for (int row = first; row <= PtyScreen::rows; ++row) {
        if (auto blank = screen.rowIs(row, {}); !blank) return blank;
    }
    return ::testing::AssertionSuccess();
}

bool isFatalReport(std::string_view row, std::string_view message) {
    const std::string head = std::string(message) + " in module ";
    // substr stops at the row's end, so a shorter row just compares unequal.
    if (row.substr(0, head.size()) != head) return false;
    // This accepts padding of any width; the find below pins it, as MAIN plus four blanks puts "
    // at address " at index 8.
    static const std::regex rest("[^ ]{1,8} * at address [0-9A-F]{4}:[0-9A-F]{4}");
    const std::string tail(row.substr(head.size()));
    // The module name is a field of exactly 8 columns.
    return std::regex_match(tail, rest) && tail.find(" at address ") == 8;
}

}  // namespace marvane::testing
