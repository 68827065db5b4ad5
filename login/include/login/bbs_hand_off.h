// The last stage of a login run: the chosen user's template copied over the
// BBS's exit-information file, then the BBS start command run and waited for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/machine.h"

namespace marvane {

// Copies "<userNumber>.DAT" over "\EXITINFO.BBS" in the directory that RA
// names, runs the command tail through the command interpreter and waits for
// it; the run then ends normally, whatever the command's own status.
// Failures are thrown (failure.h); the BBS is not started after one.
void BbsHandOff(Machine& machine, const std::string& userNumber);

// "<userNumber>.DAT": a bare name, or whatever directory or drive the reply
// itself holds.
std::string templateName(std::string_view userNumber);

// RA's value with a-z upper-cased, then "\EXITINFO.BBS" directly after it (no
// separator added or removed); unset RA names the root directory.
std::string exitInfoPath(std::optional<std::string_view> ra);

// The same name as the operator spelled it: RA's value unchanged, then
// "\EXITINFO.BBS". The lookup tries this spelling first.
std::string exitInfoSpelling(std::optional<std::string_view> ra);

// The BBS start command from the command tail: leading blanks skipped, cut at
// the first CR or NUL, letter case kept. Empty optional when it is longer
// than 124 characters ("Illegal function call").
std::optional<std::string> startCommand(std::string_view commandTail);

// The interpreter and its arguments: COMSPEC or the host's interpreter
// (/bin/sh on POSIX), with its command switch (-c) and the command, or no
// arguments at all for an empty command.
struct Invocation {
    std::string program;
    std::vector<std::string> arguments;
};
Invocation interpreterInvocation(std::optional<std::string_view> comspec,
                                 std::string_view command,
                                 const InterpreterConvention& host = {});

}  // namespace marvane
