// The hand-off's rules that need no run: the names it opens and the start
// command it takes from the command tail. Pure functions, the same on every
// host; the interpreter that runs the command is the host's choice
// (platform/host_process.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marvane {

// "<userNumber>.DAT": a bare name, or whatever directory or drive the reply
// itself holds.
std::string templateName(std::string_view userNumber);

// RA's value with a-z upper-cased, then "\EXITINFO.BBS" directly after it (no
// separator added or removed); unset RA names the root directory.
std::string exitInfoPath(std::optional<std::string_view> ra);

// The same name as the operator spelled it: RA's value unchanged, then
// "\EXITINFO.BBS". The lookup tries this spelling first.
std::string exitInfoSpelling(std::optional<std::string_view> ra);

// The number of characters of `text` as DOS counts them: one for each
// Unicode scalar value of its UTF-8 form, one for each byte that is not
// part of valid UTF-8.
std::size_t characterCount(std::string_view text);

// The BBS start command from the command tail: leading blanks skipped, cut at
// the first CR or NUL, letter case kept. Empty optional when it holds more
// than 124 characters (characterCount) ("Illegal function call").
std::optional<std::string> startCommand(std::string_view commandTail);

}  // namespace marvane
