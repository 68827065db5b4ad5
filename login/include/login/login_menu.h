// The screen of every run once a roster exists: the banner, the numbered
// users, and the operator's choice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/console.h"
#include "dos/file_channels.h"

namespace marvane {

// The banner's two texts, which main has from the build.
struct Banner {
    std::string_view version;  // "1.10"
    std::string_view notice;   // the copyright line
};

// Reads the roster, shows the menu and reads the choice: the user number
// text for BbsHandOff, or nothing when the operator quits (Enter, 0 or 00).
// Failures and a break at the prompt are thrown (failure.h).
std::optional<std::string> LoginMenu(Console& screen, FileChannels& files, const Banner& banner);

// A field shorter than two characters gets a "0" in front; longer ones stay
// as they are. The reply is not checked against the roster.
std::string normaliseChoice(std::string_view field);

// Whether a normalised choice means "quit" ("0" or "00").
bool isQuit(std::string_view choice);

}  // namespace marvane
