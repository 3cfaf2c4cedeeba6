// RegistryTestSupport.h - registry keys of one test case, their values, and edit lists for
// the installation-record tests.
#pragma once

#include "io/TextConfig.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/CXString.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

inline std::wstring WidenAscii(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // Test keys and names are ASCII.
}

// A key path under HKEY_CURRENT_USER that no other test process uses; the whole tree below
// it is deleted on destruction (the tests create it through the code under test).
class TestRegistryKey {
 public:
  TestRegistryKey() {
    static int serial = 0;
    m_path = "Software\\DorvaneTest-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(::GetTickCount64()) + "-" + std::to_string(++serial);
  }
  ~TestRegistryKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, WidenAscii(m_path).c_str()); }
  TestRegistryKey(const TestRegistryKey&) = delete;
  TestRegistryKey& operator=(const TestRegistryKey&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

inline bool RegistryKeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, WidenAscii(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

// The REG_SZ value as UTF-8; nothing when it is missing or of another type.
inline std::optional<std::string> ReadRegistryString(const std::string& path,
                                                     const std::string& name) {
  wchar_t data[2048];
  DWORD size = sizeof(data);
  if (::RegGetValueW(HKEY_CURRENT_USER, WidenAscii(path).c_str(), WidenAscii(name).c_str(),
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, data,
                     &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  char utf8[4096];
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, data, -1, utf8, sizeof(utf8), nullptr, nullptr);
  return std::string(utf8, length > 0 ? static_cast<size_t>(length - 1) : 0);
}

inline std::optional<DWORD> ReadRegistryDword(const std::string& path, const std::string& name) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (::RegGetValueW(HKEY_CURRENT_USER, WidenAscii(path).c_str(), WidenAscii(name).c_str(),
                     RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &data,
                     &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

inline bool WriteRegistryString(const std::string& path,
                                const std::string& name,
                                const std::string& value) {
  const std::wstring wide = WidenAscii(value);
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, WidenAscii(path).c_str(), WidenAscii(name).c_str(),
                           REG_SZ, wide.c_str(),
                           static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

// The names of the key's values, in the registry's order.
inline std::vector<std::string> RegistryValueNames(const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, WidenAscii(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS) {
    return names;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    if (::RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, name + length);  // ASCII names.
  }
  ::RegCloseKey(key);
  return names;
}

struct RegistryEditText {
  std::string root;
  std::string path;
  std::string name;
  std::string type;
  std::string value;
};

inline std::string QuotedConfigText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + "\"";
}

// The TextConfig text of an edit list, one "edit" folder per entry.
inline std::string RegistryEditListText(const std::vector<RegistryEditText>& entries) {
  std::string text;
  for (const RegistryEditText& entry : entries) {
    text += "edit\n{\n  root " + QuotedConfigText(entry.root) + "\n  path " +
            QuotedConfigText(entry.path) + "\n  name " + QuotedConfigText(entry.name) +
            "\n  type " + QuotedConfigText(entry.type) + "\n  value " +
            QuotedConfigText(entry.value) + "\n}\n";
  }
  return text;
}

inline DNValueRef RegistryEditList(const std::vector<RegistryEditText>& entries) {
  InitialiseDNTranslators();
  return TextConfig::ReadFromString(CXString(RegistryEditListText(entries).c_str()));
}
