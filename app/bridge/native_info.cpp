#include "bridge/native_info.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace native {

QString documentsDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) throw std::runtime_error("the system reports no documents folder");
    return QDir::toNativeSeparators(dir);
}

QString computerName() {
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buffer, &size)) throw std::runtime_error("GetComputerNameW failed");
    return QString::fromWCharArray(buffer, static_cast<int>(size));
#else
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty()) throw std::runtime_error("the host name is not available");
    return name;
#endif
}

int windowsBuildNumber() {
#ifdef Q_OS_WIN
    using RtlGetVersionFn = LONG(WINAPI*)(void*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    if (!rtlGetVersion) throw std::runtime_error("RtlGetVersion is not available");
    RTL_OSVERSIONINFOEXW info{};  // 284 bytes, zero-filled
    info.dwOSVersionInfoSize = sizeof(info);
    rtlGetVersion(&info);
    return static_cast<int>(info.dwBuildNumber);
#else
    return 19045;
#endif
}

}  // namespace native
