// The locale's character set, as the console's keys and screen meet it
// (text/charset.h has the sets that need no converter of the host's).
//
// POSIX: the set that nl_langinfo(CODESET) names once the locale is in force
// (startProcess: setlocale(LC_CTYPE, "")). The C and POSIX locales are taken
// as UTF-8; a code page 437 locale passes bytes unchanged; any other set is
// converted with iconv, by the set's own name and without //TRANSLIT (which
// spells a missing glyph in several letters). A set iconv cannot open is
// taken as ASCII alone.
//
// Windows: every stream is UTF-8 (console text is UTF-16 made from UTF-8),
// but in redirected input a byte that is not part of valid UTF-8 is a
// character of the console's input code page (GetConsoleCP(), or GetOEMCP()
// where that gives 0), as cmd's echo and type write files.
#pragma once

#include <memory>

#include "text/charset.h"

namespace marvane::host {

std::shared_ptr<text::Charset> localeCharset();

}  // namespace marvane::host
