// Runs a program with standard error a duplicate of this program's standard
// output handle, as cmd's "2>&1" makes one: another handle value, the same
// pipe or file. The rest of the command line is the program's, as given;
// the exit status is the program's.
#include <windows.h>

#include <cwchar>

int wmain() {
    // This program's own name, then the program to run.
    wchar_t* line = GetCommandLineW();
    bool quoted = false;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"') quoted = !quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    if (!*line) return 2;

    const HANDLE self = GetCurrentProcess();
    HANDLE in = nullptr, out = nullptr, errors = nullptr;
    if (!DuplicateHandle(self, GetStdHandle(STD_INPUT_HANDLE), self, &in, 0, TRUE, DUPLICATE_SAME_ACCESS) ||
        !DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &out, 0, TRUE, DUPLICATE_SAME_ACCESS) ||
        !DuplicateHandle(self, out, self, &errors, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return 3;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = errors;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) return 4;
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}
