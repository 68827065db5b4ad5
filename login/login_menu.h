// The screen of every run once a roster exists: the banner, the numbered
// users, and the operator's choice.
#pragma once

#include <string>
#include <string_view>

namespace marvane {

// Shows the menu, reads the choice, and either ends the run (Enter, 0 or 00)
// or hands the user number text to BbsHandOff. Never returns.
[[noreturn]] void LoginMenu();

// A field shorter than two characters gets a "0" in front; longer ones stay
// as they are. The reply is not checked against the roster.
std::string normaliseChoice(std::string_view field);

// Whether a normalised choice means "quit" ("0" or "00").
bool isQuit(std::string_view choice);

}  // namespace marvane
