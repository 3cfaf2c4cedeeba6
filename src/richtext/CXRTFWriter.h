// CXRTFWriter.h - writes the small RTF dialect of text copies: a fixed header, bold, italic
// and underline changes, escaped text bytes (UTF-8 kept as it is) and the closing brace.
//
// The writer does not own its stream. Threads: one thread.
#pragma once

#include "foundation/CXStringArgument.h"

#include <cstdint>

class CXStream;

// Character attributes that the RTF dialect carries.
struct CXRTFTextAttributes {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int32_t fontNumber = 0;
};

class CXRTFWriter {
 public:
  explicit CXRTFWriter(CXStream& output) : m_output(&output) {}

  void WriteHeader();
  // The control words of the attributes that changed, then the escaped text.
  void WriteStyledText(CXStringArgument text, const CXRTFTextAttributes& attributes);
  void WriteRaw(CXStringArgument text);
  void WriteFooter();

 private:
  CXStream* m_output;
  CXRTFTextAttributes m_last;
};
