// STUB: replaced by the file-layer work.
#include "platform/dos_name.h"

namespace marvane::dosname {
ParseResult parse(std::string_view, Wildcards) { return {}; }
std::optional<std::string> shapePart(std::string_view p) { return std::string(p); }
Resolved resolve(const ParsedName& n, const std::string&) { return {n.last, false, false}; }
}  // namespace marvane::dosname
