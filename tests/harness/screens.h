// What the program's screens hold, for the end-to-end tests: the fixed texts
// and the colours of the login menu, as rows of spans for PtyScreen::rowIs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/support/fixtures.h"

namespace marvane::testing {

inline constexpr std::string_view namePrompt = "Enter Users Name: ";
inline constexpr std::string_view choicePrompt = "Select The User Number To Login As (ENTER=Quit): ";
inline constexpr std::string_view keyWait = "Hit any key to return to system";

// The setup dialog's three header lines (rows 1 to 3).
std::vector<std::string> setupHeader();

// The login screen's banner rows 1 and 2 and menu line k, in their colours.
std::vector<Span> versionBanner();
std::vector<Span> copyrightBanner();
std::vector<Span> menuLine(int k, std::string_view name);

// A whole row of text in 7 on 0.
std::vector<Span> plain(std::string_view text);

// Checks rows first..last (inclusive) against the expected rows, in order.
::testing::AssertionResult rowsAre(const PtyScreen& screen, int first, const std::vector<std::vector<Span>>& rows);
// Rows first to 25 are blank on background 0.
::testing::AssertionResult blankFrom(const PtyScreen& screen, int first);

// "<message> in module <8 columns> at address XXXX:XXXX" with the given
// message, as a fatal stop shows it.
bool isFatalReport(std::string_view row, std::string_view message);

}  // namespace marvane::testing
