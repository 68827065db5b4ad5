// Prints one setting of the application manifest embedded in a program
// (resource 1 of type RT_MANIFEST), read through the activation-context
// calls that Windows itself reads it with: manifest_setting PROGRAM
// NAMESPACE NAME. Status 1, with the reason, when the manifest does not
// load (a malformed one stops the program from starting on Windows) or
// does not hold the setting.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: manifest_setting PROGRAM NAMESPACE NAME\n");
        return 2;
    }
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = argv[1];
    context.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE activation = CreateActCtxW(&context);
    if (activation == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "no manifest that loads: error %lu\n", GetLastError());
        return 1;
    }
    // mingw-w64's kernel32 import library lacks it.
    using Query = BOOL(WINAPI*)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW")));
    if (!query) {
        std::fprintf(stderr, "no QueryActCtxSettingsW\n");
        return 1;
    }
    wchar_t value[256] = {};
    SIZE_T written = 0;
    if (!query(0, activation, argv[2], argv[3], value, sizeof value / sizeof value[0], &written)) {
        std::fprintf(stderr, "no setting %ls: error %lu\n", argv[3], GetLastError());
        return 1;
    }
    std::printf("%ls\n", value);
    ReleaseActCtx(activation);
    return 0;
}
