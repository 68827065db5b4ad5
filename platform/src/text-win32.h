// Host strings on Windows: the program keeps names, the environment and the
// command as UTF-8; the host takes and gives UTF-16.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace marvane::host::win32 {

// UTF-8 to UTF-16. Bytes that are no UTF-8 (a code page 437 name typed at
// the console) are taken as code page 437.
inline std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    UINT codePage = CP_UTF8;
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length == 0) {
        codePage = 437;
        length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    }
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), size, result.data(),
                        length);
    return result;
}

inline std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

inline HANDLE handleOf(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }
inline std::intptr_t fileOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

inline int lastError() {
    const DWORD error = GetLastError();
    return error == 0 ? ERROR_GEN_FAILURE : static_cast<int>(error);
}

}  // namespace marvane::host::win32
