/*
 * Takes the first field of a reply, quoted or up to a comma, and tells whether only blanks, tabs
 * and line feeds follow it.
 */
#include "dos/field.h"

#include <algorithm>

namespace marvane {

FieldResult parseField(std::string_view reply) {
    const auto isGap = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t at = 0;
    while (at < reply.size() && isGap(reply[at])) ++at;
    FieldResult result;
    if (at < reply.size() && reply[at] == '"') {
        // Commas and blanks inside the quotes belong to the field; without a closing quote it runs
        // to the end of the reply.
        const std::size_t close = reply.find('"', at + 1);
        const std::size_t end = close == std::string_view::npos ? reply.size() : close;
        result.field = std::string(reply.substr(at + 1, end - at - 1));
        at = close == std::string_view::npos ? reply.size() : close + 1;
    } else {
        const std::size_t comma = std::min(reply.find(',', at), reply.size());
        std::size_t end = comma;
        while (end > at && reply[end - 1] == ' ') --end;
        result.field = std::string(reply.substr(at, end - at));
        // Stays on the comma, so that "a,b" and even "a," leave `single` false.
        at = comma;
    }
    while (at < reply.size() && isGap(reply[at])) ++at;
    result.single = at == reply.size();
    return result;
}

}  // namespace marvane
