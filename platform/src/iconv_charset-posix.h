// A character set that the C library converts (iconv, by the set's own
// name, never //TRANSLIT), one character at a time through UCS-4LE. Null
// where iconv cannot open the set both ways.
#pragma once

#include <memory>
#include <string>

#include "text/charset.h"

namespace marvane::host {

std::shared_ptr<text::Charset> iconvCharset(const std::string& name);

}  // namespace marvane::host
