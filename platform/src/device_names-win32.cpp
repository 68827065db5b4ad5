#include "device_names-win32.h"

#include <array>

#include "text-win32.h"
#include "text/ascii.h"

namespace marvane::host::win32 {

namespace {

bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) { return ascii::equalIgnoringCase(a, b); }

// The serial and parallel ports' numbers: 1 to 9, and the superscripts
// one, two and three, which Windows takes as 1, 2 and 3.
bool portNumber(wchar_t c) { return (c >= L'1' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3'; }

}  // namespace

bool namesDosDevice(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/:");
    const std::wstring last = wide(cut == std::string_view::npos ? path : path.substr(cut + 1));
    // The extension and the blanks before it play no part.
    std::wstring_view base = std::wstring_view(last).substr(0, last.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> named = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const std::wstring_view device : named)
        if (equalIgnoringCase(base, device)) return true;
    return base.size() == 4 &&
           (equalIgnoringCase(base.substr(0, 3), L"COM") || equalIgnoringCase(base.substr(0, 3), L"LPT")) &&
           portNumber(base[3]);
}

}  // namespace marvane::host::win32
