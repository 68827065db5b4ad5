/*
 * Shows the roster as a coloured, numbered list on the console and turns the operator's reply into
 * the string that names a user, or into nothing when the reply means quit. LoginMenu reads the
 * roster before it writes anything, then passes the reply through normaliseChoice and hands the
 * result to isQuit. The reply is not compared with the roster's size, so a number outside the list
 * is returned like any other.
 */
#include "login/login_menu.h"

#include <string>

#include "roster/roster_file.h"

namespace marvane {

namespace {

// IBM PC palette indices.
constexpr int black = 0;
constexpr int green = 2;
constexpr int white = 7;
constexpr int lightGreen = 10;
constexpr int lightRed = 12;

// Byte 254, the filled square of code page 437, and a blank.
constexpr std::string_view marker = "\xFE ";

// Pads to two places, so 3 shows as "03" and 12 as "12", the form normaliseChoice gives a typed
// digit.
std::string displayNumber(int k) {
    std::string number = k < 10 ? "0" : "";
    number += std::to_string(k);
    return number;
}

}  // namespace

// A field of fewer than two bytes gets one "0" in front: "" becomes "0", "5" becomes "05", while
// "123" stays.
std::string normaliseChoice(std::string_view field) {
    std::string choice = field.size() < 2 ? "0" : "";
    choice += field;
    return choice;
}

bool isQuit(std::string_view choice) { return choice == "0" || choice == "00"; }

std::optional<std::string> LoginMenu(Console& screen, FileChannels& files, const Banner& banner) {
    const Roster roster = RosterFile::read(files, rosterFileName);

    screen.setColours(lightRed, black, black);
    screen.write(marker);
    screen.setColours(white, black);
    screen.writeLine(std::string("Marvane Version ") + std::string(banner.version));
    screen.setColours(lightRed, black);
    screen.write(marker);
    screen.setColours(white, black);
    screen.writeLine(banner.notice);
    screen.writeLine("");

    for (int k = 1; k <= roster.count; ++k) {
        screen.setColours(green, black);
        screen.write("(");
        screen.setColours(lightGreen, black);
        screen.write(displayNumber(k));
        screen.setColours(green, black);
        screen.write(") ");
        screen.setColours(lightGreen, black);
        screen.writeLine(roster.names[k - 1]);
    }
    screen.writeLine("");
    screen.setColours(white, black);

    const std::string choice = normaliseChoice(screen.readField("Select The User Number To Login As (ENTER=Quit): "));
    if (isQuit(choice)) return std::nullopt;
    return choice;
}

}  // namespace marvane
