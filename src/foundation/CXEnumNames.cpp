// CXEnumNames.cpp - enumeration values to and from their names.
#include "foundation/CXEnumNames.h"

#include "foundation/CXLog.h"
#include "foundation/CXStringFormat.h"

int32_t EnumValueCount(const CXString* table) {
  int32_t count = 0;
  while (table[count + 1].IsNotEmpty()) {
    ++count;
  }
  return count;
}

int32_t ParseEnumValue(const CXString* table, CXString text) {
  const int32_t count = EnumValueCount(table);
  if (text.IsEmpty()) {
    return count;
  }
  text.MakeLower();
  for (int32_t value = 0; value < count; ++value) {
    if (table[value + 1].Equals(text)) {
      return value;
    }
  }
  WriteLogLine(FormatStrStr("ParseEnumValue> unknown '%s' enum value '%s'", table[0], text));
  return count;
}

const CXString& EnumValueName(const CXString* table, int32_t value) {
  static const CXString kNoName;
  // An index beyond the terminator would read past the table.
  if (value < 0 || value >= EnumValueCount(table)) {
    return kNoName;
  }
  return table[value + 1];
}
