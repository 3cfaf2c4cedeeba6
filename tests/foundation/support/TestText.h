// TestText.h - text helpers shared by the tests: framework texts as
// std::string (for readable gtest failures) and reproducible byte patterns.
#pragma once

#include "foundation/CXStringArgument.h"
#include "foundation/CXStringEdit.h"

#include <cstddef>
#include <string>

inline std::string Text(CXStringArgument text) {
  return text.GetLength() > 0 ? std::string(text.GetData(), static_cast<size_t>(text.GetLength()))
                              : std::string();
}

inline std::string Text(const CXStringEdit& edit) {
  return Text(edit.AsArgument());
}

// The bytes (7i + 3) mod 256: no run of equal bytes that could hide a
// misplaced word.
inline std::string PatternBytes(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
  }
  return bytes;
}
