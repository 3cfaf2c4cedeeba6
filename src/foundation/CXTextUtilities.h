// CXTextUtilities.h - byte-level search, splitting, line ends, variable expansion and numbers.
//
// Positions are 64-bit byte indexes and a search that finds nothing gives -1. Nothing
// reports an error: malformed input gives the result each function names (an empty
// string, the caller's default, false). The edit-side operations are CXStringEdit members.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <map>
#include <vector>

class CXStringEdit;

// Keys are upper case (ASCII): references are looked up upper-cased.
using CXStringVariableMap = std::map<CXString, CXString>;

// The first occurrence at or after start (a negative start counts as 0), or -1.
int64_t FindByteInView(CXStringArgument text, char byte, int64_t start);
// As FindByteInView for a text; an empty text is never found.
int64_t FindTextInView(CXStringArgument text, CXStringArgument search, int64_t start);

// The bytes of view before the point where inner starts: the whole view when inner is
// empty; empty when view is empty or inner does not start inside view (after its first
// byte, up to one past its end).
CXString MakePrefixBefore(CXStringArgument view, CXStringArgument inner);

// Copies min(length, size) bytes to destination and fills the rest of its size bytes with
// zeros. A text of size bytes or more gets no terminator.
void CopyToFixedBuffer(char* destination, CXStringArgument text, int64_t size);

// Appends the pieces between occurrences of the code point's UTF-8 bytes: "a,b,,c" gives
// a, b, an empty piece, c; a trailing separator adds no empty piece; no text, no pieces.
void SplitString(CXStringArgument text, uint32_t separator, std::vector<CXString>& pieces);
// SplitString at LF; a CR before the LF stays at the end of its line.
void SplitLines(CXStringArgument text, std::vector<CXStringEdit>& lines);

// Replaces the content of output by text with every line break (CR, LF, CR LF or LF CR)
// written as lineEnd, which may be empty.
void NormaliseLineEndings(CXStringEdit& output, CXStringArgument text, CXStringArgument lineEnd);

// Replaces each $(NAME) by its value in variables (upper-cased lookup); $($) writes '$'
// and $() nothing; an unknown name is written back upper-cased as $(NAME). In
// $(NAME(KEY=VALUE,...)) the value of NAME is first expanded with the arguments as its
// only variables, and the reference ends at the first ')' after the list. Returns the
// empty string for malformed text: an unterminated reference or argument list, a repeated
// argument key, or arguments on an empty or "$" name.
CXString ExpandStringVariables(const CXString& text, const CXStringVariableMap& variables);

// Decimal numbers: an optional '-' (unsigned: none) and ASCII digits, nothing else, no
// white space, no '+'. Anything else, or a value out of range, gives the default.
int64_t ParseInt64(CXStringArgument text, int64_t defaultValue);
int32_t ParseInt32(CXStringArgument text);  // Failure gives 0.
uint64_t ParseUInt64(CXStringArgument text, uint64_t defaultValue);
// Reads an optional '-' and the digits up to the first other byte of a zero-terminated
// text, and moves the cursor behind them. False, with value 0 and the cursor unchanged,
// when no digit follows or the value is out of range.
bool ParseInt64AtCursor(const char*& cursor, int64_t& value);
bool ParseInt32AtCursor(const char*& cursor, int32_t& value);

// An optional '-' and one or more digits; without allowLeadingZero a text of two or more
// bytes whose first digit is 0 is refused (0 passes, 00 and -0 do not).
bool IsIntegerText(CXStringArgument text, bool allowLeadingZero);
// An optional '-', digits and at most one '.', not ending in '.'; the first digit is not
// 0 and the last digit after a '.' is not 0 (1.5 and .5 pass; 0.5, 1.50 and 1. do not).
bool IsDecimalText(CXStringArgument text);
