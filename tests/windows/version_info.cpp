// Prints a program's version information as Explorer's Properties read it,
// through the version calls: the fixed file and product versions, then each
// string of its first translation, one "Name=value" a line. Status 1, with
// the reason, when the program has none: version_info PROGRAM.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: version_info PROGRAM\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) {
        std::fprintf(stderr, "no version information: error %lu\n", GetLastError());
        return 1;
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "version information unreadable: error %lu\n", GetLastError());
        return 1;
    }
    // VerQueryValueW points `value` into `data` and copies nothing, so `data` must outlive every
    // use of the pointers below.
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fprintf(stderr, "no fixed version information\n");
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Each DWORD packs two 16-bit parts, the high word first: 0x00010002 and 0x00030004 print as
    // 1.2.3.4.
    const auto version = [](const char* name, DWORD high, DWORD low) {
        std::printf("%s=%u.%u.%u.%u\n", name, unsigned{HIWORD(high)}, unsigned{LOWORD(high)}, unsigned{HIWORD(low)},
                    unsigned{LOWORD(low)});
    };
    version("FixedFileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    version("FixedProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    struct Translation {
        WORD language;
        WORD codePage;
    };
    // The value is an array of language and code page pairs. The length check makes sure of one
    // whole pair, and only the first is used.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < sizeof(Translation)) {
        std::fprintf(stderr, "no translation\n");
        return 1;
    }
    const auto* translation = static_cast<const Translation*>(value);
    for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                                L"LegalCopyright", L"CompanyName", L"OriginalFilename"}) {
        wchar_t path[128];
        // The string table is named by both numbers as four hex digits each, zeros kept: language
        // 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\ProductName. The longest
        // path here takes 41 characters, well within the buffer.
        std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
                      name);
        // A string that is absent or empty is left out without a message, and the status is still
        // 0.
        if (VerQueryValueW(data.data(), path, &value, &length) && length > 0)
            std::printf("%ls=%ls\n", name, static_cast<const wchar_t*>(value));
    }
    return 0;
}
