#pragma once
// Windows only: names between UTF-8 and the system's UTF-16, and its error codes as errno values,
// so that messages read as they do on Linux.
#include <windows.h>

#include <string>

namespace morvane {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* utf16, size_t length);
// The errno value nearest to a GetLastError() code; EIO when none is.
int ErrnoOf(DWORD error);

}  // namespace morvane
