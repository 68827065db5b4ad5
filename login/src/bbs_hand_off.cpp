#include "login/bbs_hand_off.h"

#include "login/hand_off_rules.h"

#include "roster/channel_plan.h"

#include "text/ascii.h"
#include "text/utf8.h"

namespace marvane {

namespace {

constexpr std::size_t windowSize = 4;
constexpr std::size_t longestCommand = 124;
constexpr std::string_view handOffModule = "HANDOFF";

// The length of the UTF-8 character at `at`: that of a well-formed one,
// else 1 (each byte of a broken one counts).
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const utf8::Character character = utf8::decode(text.substr(at));
    return character.kind == utf8::Character::Kind::valid ? character.length : 1;
}

}  // namespace

std::string templateName(std::string_view userNumber) { return std::string(userNumber) + ".DAT"; }

std::string exitInfoPath(std::optional<std::string_view> ra) { return ascii::upperCased(exitInfoSpelling(ra)); }

std::string exitInfoSpelling(std::optional<std::string_view> ra) {
    return std::string(ra.value_or("")) + "\\EXITINFO.BBS";
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += utf8Length(text, i);
    return count;
}

std::optional<std::string> startCommand(std::string_view commandTail) {
    const std::size_t end = commandTail.find_first_of(std::string_view("\r\0", 2));
    if (end != std::string_view::npos) commandTail = commandTail.substr(0, end);
    const std::size_t start = commandTail.find_first_not_of(' ');
    commandTail = start == std::string_view::npos ? std::string_view() : commandTail.substr(start);
    // DOS counts the characters of its code page: "é" is one, not the two
    // bytes it takes in UTF-8.
    if (characterCount(commandTail) > longestCommand) return std::nullopt;
    return std::string(commandTail);
}

void BbsHandOff(Machine& machine, const std::string& userNumber) {
    machine.console.writeLine("Please Wait, Loading The BBS..");

    FileChannels& files = machine.files;
    const std::optional<std::string> ra = machine.environmentValue("RA");
    // A template nobody prepared is refused before the exit-information file
    // is touched: starting the BBS anyway would log the operator in as
    // whichever user ran last.
    files.open(channelPlan::userTemplate, templateName(userNumber), FileMode::binary, Creation::refused);
    // The DOS name for the name rules; the directory the operator spelled
    // is the one looked up first (a sibling spelled as the upper-cased name
    // is another directory).
    files.open(channelPlan::exitInfo, exitInfoPath(ra), FileMode::binary, Creation::allowed, exitInfoSpelling(ra));
    // Overlapping four-byte windows, one per byte position: a template of
    // fewer than four bytes copies nothing, and the exit-information file is
    // never shortened.
    files.copyWindows(channelPlan::userTemplate, channelPlan::exitInfo, windowSize);
    files.close(channelPlan::userTemplate);
    files.close(channelPlan::exitInfo);

    const std::optional<std::string> command = startCommand(machine.commandTail());
    if (!command) FatalStop(Failure::illegalFunctionCall, FailureSite{handOffModule});
    machine.runCommand(*command);
}

}  // namespace marvane
