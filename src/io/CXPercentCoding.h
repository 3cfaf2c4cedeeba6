// CXPercentCoding.h - percent coding of URI paths and query values.
//
// Here rather than beside CXURI because file URLs of paths are made in this library too.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

// Each byte up to a zero byte or the end: A-Z, a-z, 0-9, '-', '.', '_', '~' and the bytes
// of allowed stay; every other byte becomes '%' and two lower-case hexadecimal digits.
CXString PercentEncode(CXStringArgument text, CXStringArgument allowed);
// Each byte up to a zero byte or the end: '%' and two hexadecimal digits (either case)
// become their byte, '+' becomes a space; a '%' without two digits after it stays.
CXString PercentDecode(CXStringArgument text);
