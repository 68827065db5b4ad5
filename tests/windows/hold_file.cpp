// Holds a file open, as a running BBS node or a viewer may, until its
// standard input ends; says READY on standard output once it holds it.
//   hold_file FILE [ACCESS [SHARING]]
// ACCESS is r, w or rw (rw when left out); SHARING the others' access it
// lets in, of r, w and d, or - for none (none when left out).
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

DWORD accessOf(const wchar_t* text) {
    DWORD access = 0;
    for (; *text; ++text) access |= *text == L'r' ? GENERIC_READ : *text == L'w' ? GENERIC_WRITE : 0;
    return access;
}

DWORD sharingOf(const wchar_t* text) {
    DWORD share = 0;
    for (; *text; ++text)
        share |= *text == L'r'   ? FILE_SHARE_READ
                 : *text == L'w' ? FILE_SHARE_WRITE
                 : *text == L'd' ? FILE_SHARE_DELETE
                                 : 0;
    return share;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 4) return 2;
    const DWORD access = argc > 2 ? accessOf(argv[2]) : GENERIC_READ | GENERIC_WRITE;
    const DWORD share = argc > 3 ? sharingOf(argv[3]) : 0;
    const HANDLE file = CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("REFUSED %lu\n", GetLastError());
        return 1;
    }
    std::puts("READY");
    std::fflush(stdout);
    char byte;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}
