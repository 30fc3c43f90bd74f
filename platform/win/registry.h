#pragma once
// Registry stand-in: the keys under HKEY_LOCAL_MACHINE and their values are read from the text
// file <Windows root>/registry/HKEY_LOCAL_MACHINE.reg (UTF-8), a small form of a .reg file:
//
//   [SOFTWARE\Lockheed Martin\Prepar3D v5]          (an "HKEY_LOCAL_MACHINE\" prefix is allowed)
//   "SetupPath"="C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\"     REG_SZ, \\ and \" escaped
//   "Path"=expand:"%ProgramFiles%\\x"                                    REG_EXPAND_SZ
//   "Count"=dword:0000002a                                               REG_DWORD
//   ; comment
//
// Key and value names compare case-insensitively. As on 64-bit Windows, the 32-bit view sees
// SOFTWARE\X under SOFTWARE\WOW6432Node\X, the 64-bit view sees SOFTWARE\X itself. Failures raise
// RegException with the failing call's name and a Windows error code.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

class RegException : public std::runtime_error {
public:
    RegException(const std::string& callText, long errorCode)
        : std::runtime_error(callText), code(errorCode)
    {
    }
    long code;  // Windows error code, e.g. 2 (not found)
};

constexpr long REG_ERROR_FILE_NOT_FOUND = 2;
constexpr long REG_ERROR_ACCESS_DENIED = 5;
constexpr long REG_ERROR_INVALID_HANDLE = 6;
constexpr long REG_ERROR_UNSUPPORTED_TYPE = 1630;

enum class RegHive { localMachine };
enum class RegView { view64, view32 };
enum class RegType { sz, expandSz, dword };

struct RegValue {
    RegType type = RegType::sz;
    std::string text;      // sz, expandSz
    std::uint32_t number = 0;  // dword
};

class RegKey {
public:
    // Opens the key for reading ("RegOpenKeyExW failed." with 2 when it is not there).
    void open(RegHive hive, std::string_view subKey, RegView view);
    // A REG_SZ value ("RegGetValueW failed." with 2 when missing, 1630 for another type, 6 when
    // the key is not open).
    std::string getStringValue(std::string_view valueName) const;
    bool isOpen() const { return m_open; }
    void close();

private:
    bool m_open = false;
    std::map<std::string, RegValue> m_values;  // lower-case names
};

// The file the stand-in reads.
std::string gf_registryFileName();
