// CXStringArgument.h - non-owning view {data, length} through which texts are passed.
//
// A view owns nothing and frees nothing: it is valid only while the string or buffer it
// looks at is. Pass it; never keep it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class CXString;

class CXStringArgument {
 public:
  // Empty views point here, so that their data is never null.
  static constexpr char kEmptyText[1] = {0};

  constexpr CXStringArgument() = default;

  // The text up to its zero byte; null gives an empty view.
  CXStringArgument(const char* text)  // Implicit: literals pass as views.
      : m_data(text != nullptr ? text : kEmptyText),
        m_length(text != nullptr ? static_cast<int64_t>(std::strlen(text)) : 0) {}

  // length bytes at data, zero bytes included. Null data gives an empty view.
  constexpr CXStringArgument(const char* data, int64_t length)
      : m_data(data != nullptr && length > 0 ? data : kEmptyText),
        m_length(data != nullptr && length > 0 ? length : 0) {}

  CXStringArgument(const std::string& text)  // Implicit, like a literal.
      : CXStringArgument(text.data(), static_cast<int64_t>(text.size())) {}

  CXStringArgument(std::string_view text)  // Implicit, like a literal.
      : CXStringArgument(text.data(), static_cast<int64_t>(text.size())) {}

  // The whole string; defined in CXString.h.
  CXStringArgument(const CXString& text);  // Implicit: strings pass as views.

  // Never null. Not necessarily followed by a zero byte.
  constexpr const char* GetData() const { return m_data; }
  constexpr int64_t GetLength() const { return m_length; }
  constexpr bool IsEmpty() const { return m_length == 0; }

  std::string_view AsStringView() const {
    return std::string_view(m_data, static_cast<size_t>(m_length));
  }

 private:
  const char* m_data = kEmptyText;
  int64_t m_length = 0;
};
