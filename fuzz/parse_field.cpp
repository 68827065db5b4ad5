// parseField, the field rule of the console's one-field input, on
// arbitrary replies.
//
// Properties: the result equals a model written from the rule; an unquoted
// field never holds a comma or ends in a space; a quoted field never holds
// a double quote; a single field is a piece of the reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/field.h"
#include "fuzz/fuzz_support.h"

using namespace marvane;
using marvane::fuzz::shown;

namespace {

bool isGap(char c) { return c == ' ' || c == '\t' || c == '\n'; }

struct ModelField {
    bool single = true;
    bool quoted = false;
    std::string field;
};

ModelField model(std::string_view reply) {
    ModelField m;
    std::size_t i = 0;
    while (i < reply.size() && isGap(reply[i])) ++i;
    if (i < reply.size() && reply[i] == '"') {
        m.quoted = true;
        std::size_t close = reply.find('"', i + 1);
        if (close == std::string_view::npos) {
            m.field = std::string(reply.substr(i + 1));
            i = reply.size();
        } else {
            m.field = std::string(reply.substr(i + 1, close - i - 1));
            i = close + 1;
        }
    } else {
        std::size_t comma = std::min(reply.find(',', i), reply.size());
        m.field = std::string(reply.substr(i, comma - i));
        while (!m.field.empty() && m.field.back() == ' ') m.field.pop_back();
        i = comma;
    }
    while (i < reply.size() && isGap(reply[i])) ++i;
    m.single = i == reply.size();
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(bytes), size);
    const FieldResult got = parseField(reply);
    const ModelField want = model(reply);

    FUZZ_CHECK(got.single == want.single, "reply " + shown(reply) + (want.single ? " is" : " is not") + " one field");
    if (!got.single) return 0;

    FUZZ_CHECK(got.field == want.field,
               "reply " + shown(reply) + " gives " + shown(got.field) + ", the rule says " + shown(want.field));
    FUZZ_CHECK(reply.find(got.field) != std::string_view::npos, "field is not part of the reply");
    if (want.quoted) {
        FUZZ_CHECK(got.field.find('"') == std::string::npos, "quote inside a quoted field " + shown(got.field));
    } else {
        FUZZ_CHECK(got.field.find(',') == std::string::npos, "unquoted comma in " + shown(got.field));
        FUZZ_CHECK(got.field.empty() || got.field.back() != ' ', "trailing space in " + shown(got.field));
        FUZZ_CHECK(got.field.empty() || !isGap(got.field.front()), "leading gap in " + shown(got.field));
    }
    return 0;
}
