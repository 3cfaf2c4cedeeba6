// CXEnumNames.h - enumeration values to and from their names through a name table.
//
// A name table is an array of CXString: the enumeration's type name (for log
// lines), the lower-case names of the values 0, 1, 2, ... in order, then an empty
// string. The number of value names is the table's value count.
#pragma once

#include "foundation/CXString.h"

#include <cstdint>

int32_t EnumValueCount(const CXString* table);

// The value whose name equals text ignoring ASCII case. The value count stands
// for no value: it is returned for an empty text, and for an unknown one after a
// log line naming the type and the text.
int32_t ParseEnumValue(const CXString* table, CXString text);

// The name of a value; the empty string for an index outside the table.
const CXString& EnumValueName(const CXString* table, int32_t value);
