#include "login/bbs_hand_off.h"

#include "platform/console.h"
#include "platform/fatal_stop.h"
#include "platform/file.h"
#include "platform/process.h"

namespace marvane {

namespace {

constexpr FileChannel templateChannel = 1;
constexpr FileChannel exitInfoChannel = 2;
constexpr std::size_t windowSize = 4;
constexpr std::size_t longestCommand = 124;
constexpr std::string_view handOffModule = "HANDOFF";

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

}  // namespace

std::string templateName(std::string_view userNumber) {
    return std::string(userNumber) + ".DAT";
}

std::string exitInfoPath(std::optional<std::string_view> ra) {
    return upperCased(ra.value_or("")) + "\\EXITINFO.BBS";
}

std::optional<std::string> startCommand(std::string_view commandTail) {
    const std::size_t end = commandTail.find_first_of(std::string_view("\r\0", 2));
    if (end != std::string_view::npos) commandTail = commandTail.substr(0, end);
    const std::size_t start = commandTail.find_first_not_of(' ');
    commandTail = start == std::string_view::npos ? std::string_view() : commandTail.substr(start);
    if (commandTail.size() > longestCommand) return std::nullopt;
    return std::string(commandTail);
}

Invocation interpreterInvocation(std::optional<std::string_view> comspec,
                                 std::string_view command) {
    Invocation invocation{std::string(comspec.value_or("/bin/sh")), {}};
    if (!command.empty()) invocation.arguments = {"-c", std::string(command)};
    return invocation;
}

void BbsHandOff(const std::string& userNumber) {
    console().writeLine("Please Wait, Loading The BBS..");

    const std::optional<std::string> ra = environmentValue("RA");
    // A template nobody prepared is refused before the exit-information file
    // is touched: starting the BBS anyway would log the operator in as
    // whichever user ran last.
    file::open(templateChannel, templateName(userNumber), FileMode::binary, Creation::refused);
    file::open(exitInfoChannel, exitInfoPath(ra), FileMode::binary);
    // Overlapping four-byte windows, one per byte position: a template of
    // fewer than four bytes copies nothing, and the exit-information file is
    // never shortened.
    file::copyWindows(templateChannel, exitInfoChannel, windowSize);
    file::close(templateChannel);
    file::close(exitInfoChannel);

    const std::optional<std::string> command = startCommand(commandTail());
    if (!command) FatalStop(Failure::illegalFunctionCall, Place{handOffModule});
    const std::optional<std::string> comspec = environmentValue("COMSPEC");
    const Invocation invocation = interpreterInvocation(comspec, *command);
    runProgram(invocation.program, invocation.arguments);
    endRun();
}

}  // namespace marvane
