#include <windows.h>

#include "platform/host_charset.h"

namespace marvane::host {

namespace {

// UTF-8 where the bytes are valid UTF-8; any other byte is a character of
// the console's input code page, as cmd's echo (chcp 437: "José" is
// 4A 6F 73 82) and type write files. Output is UTF-8 either way.
class Utf8OrCodePage final : public text::Charset {
public:
    explicit Utf8OrCodePage(UINT codePage) : codePage_(codePage) {}

    text::Decoded decode(std::string_view bytes, bool final) override {
        const text::Decoded utf8 = text::decodeUtf8(bytes, final);
        if (utf8.kind != text::Decoded::Kind::invalid) return utf8;
        // A lead byte of a double-byte code page takes the byte after it.
        std::size_t length = 1;
        if (IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(bytes[0]))) {
            if (bytes.size() < 2 && !final) return {text::Decoded::Kind::unfinished, 0, 0};
            length = bytes.size() < 2 ? 1 : 2;
        }
        wchar_t unit = 0;
        if (MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(length), &unit, 1) != 1)
            return {text::Decoded::Kind::invalid, length, 0};
        return {text::Decoded::Kind::character, length, static_cast<char32_t>(unit)};
    }

    std::optional<std::string> encode(char32_t code) override { return utf8_.encode(code); }

private:
    UINT codePage_;
    text::Utf8Charset utf8_;
};

}  // namespace

std::shared_ptr<text::Charset> localeCharset() {
    // With no console (or under wine with redirected streams) the console's
    // code page reads 0: the system's OEM code page is what cmd then writes.
    UINT codePage = GetConsoleCP();
    if (codePage == 0) codePage = GetOEMCP();
    return std::make_shared<Utf8OrCodePage>(codePage);
}

}  // namespace marvane::host
