// Starts a program with an exact command line, as a Windows prompt or a
// shortcut would hand it over: wine builds a command line of its own from
// the Unix arguments, which cannot carry every quote. The file named by the
// only argument holds, in UTF-8, the program on its first line and the
// whole command line on its second; each further line "unset NAME" removes
// NAME from the program's environment. The standard handles are passed on;
// the exit code is the program's.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::string withoutCr(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::string program, line, extra;
    if (!std::getline(in, program) || !std::getline(in, line)) return 2;
    while (std::getline(in, extra)) {
        extra = withoutCr(extra);
        if (extra.rfind("unset ", 0) == 0) SetEnvironmentVariableW(wide(extra.substr(6)).c_str(), nullptr);
    }
    std::wstring application = wide(withoutCr(program));
    std::wstring commandLine = wide(withoutCr(line));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child))
        return 3;
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}
