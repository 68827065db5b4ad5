#include "platform/host_process.h"

#include "control_handler-win32.h"
#include "text-win32.h"
#include "text/ascii.h"

namespace marvane::host {

using win32::narrow;
using win32::wide;

namespace {

// A standard handle that the caller left closed becomes the null device, as
// on POSIX: input that has ended, output that goes nowhere.
void keepStandardHandles() {
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (const DWORD std : which) {
        const HANDLE handle = GetStdHandle(std);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        const HANDLE null = CreateFileW(L"NUL", std == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (null != INVALID_HANDLE_VALUE) SetStdHandle(std, null);
    }
}

// The command tail as the C runtime finds the program's name: a quoted name
// to the next quote, else to the first blank or tab; then blanks and tabs
// skipped.
const wchar_t* tailOf(const wchar_t* line) {
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// cmd.exe of the system directory: the one interpreter that no file beside
// the roster or on a search path can stand in for. Empty (nothing can be
// started) when the system does not say where that is.
std::string systemInterpreter() {
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return narrow(std::wstring(directory, length) + L"\\cmd.exe");
}

}  // namespace

void startProcess() {
    keepStandardHandles();
    win32::installControlHandler();
}

std::string commandTail(int, char**) { return narrow(tailOf(GetCommandLineW())); }

std::vector<std::string> environmentBlock() {
    std::vector<std::string> block;
    wchar_t* strings = GetEnvironmentStringsW();
    if (!strings) return block;
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        std::string text = narrow(entry);
        // Names have no letter case here; "=C:" entries keep their form.
        const std::size_t equals = text.find('=', 1);
        for (std::size_t i = 0; i < equals && i < text.size(); ++i) text[i] = ascii::upper(text[i]);
        block.push_back(std::move(text));
    }
    FreeEnvironmentStringsW(strings);
    return block;
}

Invocation commandInvocation(std::string_view command, std::optional<std::string_view> comspec) {
    // The block's names are upper-cased already: "comspec" is COMSPEC.
    Invocation invocation{comspec ? std::string(*comspec) : systemInterpreter(), {}};
    // /S: the text between the first and the last quote is the command,
    // exactly as typed, however many quotes it holds.
    if (!command.empty()) invocation.arguments = {"/S /C \"" + std::string(command) + "\""};
    return invocation;
}

RunOutcome runAndWait(const Invocation& invocation) {
    // The interpreter is named as the application, so that no search rule
    // picks another program; the line it gets is its quoted name and the
    // text that follows it, which it parses itself.
    std::wstring application = wide(invocation.program);
    std::wstring line = L"\"" + application + L"\"";
    for (const std::string& argument : invocation.arguments) {
        line += L' ';
        line += wide(argument);
    }
    // A bare name that COMSPEC gives ("cmd.exe") is searched for as the
    // system would; without COMSPEC the name is the system's own already.
    if (application.find_first_of(L"\\/:") == std::wstring::npos) {
        wchar_t found[MAX_PATH];
        if (SearchPathW(nullptr, application.c_str(), nullptr, MAX_PATH, found, nullptr) > 0) application = found;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    win32::setChildRunning(true);
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
        const int error = win32::lastError();
        win32::setChildRunning(false);
        return RunOutcome{error, 0};
    }
    CloseHandle(child.hThread);
    RunOutcome outcome;
    if (WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0) outcome.waitError = win32::lastError();
    CloseHandle(child.hProcess);
    win32::setChildRunning(false);
    return outcome;
}

}  // namespace marvane::host
