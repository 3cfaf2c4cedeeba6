// TextConfig.h - the text form of data-node trees: configuration files, control files,
// service answers and settings records.
//
// The reader turns bytes into children of a target value and never fails: what fits no rule
// is read as well as the rules allow, and the whole-document reads say when that happened. The
// writer ends every line with a lone CR. Both run on the caller's thread; the target gets the usual
// change messages while it is filled.
#pragma once

#include "datanodes/DNData.h"
#include "datanodes/DNRef.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class CXStream;
class CXStringEdit;
class DNMemoryValue;
class DNValue;

class TextConfig {
 public:
  // The deletion marker, written as a value.
  static constexpr char kWhiteout[] = "`WHITEOUT`";
  // Blocks nested deeper than this are not read: the rest of the text is dropped and
  // logged, so hostile input cannot exhaust the stack.
  static constexpr int kMaxNesting = 256;

  // Reads the whole text into target as its top-level block, keeping a reference to it
  // meanwhile. A stray '}' at the top level with bytes after it logs
  // "TextConfig::Parse> error in data"; what was read before it stays. True when the text
  // parsed to its end: every block, quoted text, raw block and hexadecimal value closed, no
  // stray '}' at the top level, no nesting beyond kMaxNesting. What a false leaves in
  // target is what the forgiving rules read.
  static bool Parse(const uint8_t* data, uint64_t length, const DNValueRef& target);
  static bool ParseInto(const DNValueRef& target, const uint8_t* data, uint64_t length);
  // A new in-memory folder holding the stream's available bytes read as text; empty when
  // nothing was available or not all of it could be read.
  static DNValueRef ReadFromStream(CXStream* stream);
  static DNValueRef ReadFromString(const CXString& text);
  // The same reads for a document that is only good whole (a patch control file, where a
  // cut one would be applied in part): document becomes the new folder as above, and the
  // result says whether every available byte was read and parsed to its end (see Parse).
  // Nothing available is an empty document, read whole.
  [[nodiscard]] static bool ReadWholeFromStream(CXStream* stream, DNValueRef& document);
  [[nodiscard]] static bool ReadWholeFromString(const CXString& text, DNValueRef& document);

  // The root's children (and metadata) as text; failures stay in the stream's result.
  static void WriteToStream(const DNValueRef& root, CXStream* stream);
  // Empty when the text would pass 0x80000000 bytes.
  static CXString WriteToString(const DNValueRef& root);

  // The kind an unquoted value reads as: int (int64 where int refuses), float, an int or
  // float array of two elements or more, else string.
  static DNData TypeBareValue(CXStringArgument text);
  // Key mode is for keys and string values, value mode for texts of other kinds.
  static bool NeedsQuotes(CXStringArgument text, bool keyMode);

 private:
  struct Cursor;

  // True when the block ended at a '}'.
  static bool ParseBlock(Cursor& cursor, DNValue* target, int nesting);
  // quiet is target itself when it is an in-memory folder that nobody observes: children
  // then go in without iterators or messages.
  static void ParseEntry(Cursor& cursor, DNValue* target, DNMemoryValue* quiet, int nesting);
  static void ParseDirective(Cursor& cursor, DNValue* target, int nesting);
  static CXString ReadKey(Cursor& cursor);
  // The value's data; kind 0 with no payload when nothing is to be stored.
  static DNData ReadValue(Cursor& cursor);
  // From the opening quote. True when the closing quote was found.
  static bool ReadQuoted(Cursor& cursor, CXStringEdit& text);
  // From the first of the three opening braces. True when "}}}" was found.
  static bool ReadRawBlock(Cursor& cursor, CXStringEdit& text);
  // From the opening backquote. True when the closing backquote was found.
  static bool ReadHex(Cursor& cursor, CXStringEdit& bytes);

  static void WriteTree(CXStream* stream, DNValue* value, int indent);
  static void WriteIndent(CXStream* stream, int indent);
  static void WriteQuoted(CXStream* stream, CXStringArgument text, bool keyMode);
  static void WriteHex(CXStream* stream, int continuationIndent, CXStringArgument bytes);
};
