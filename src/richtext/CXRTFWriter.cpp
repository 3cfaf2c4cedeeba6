// CXRTFWriter.cpp - the RTF writer of text copies.
#include "richtext/CXRTFWriter.h"

#include "io/CXStream.h"

namespace {

// These are the same five bytes that the parser takes as literal text after a backslash, so
// escaped output reads back as the original bytes.
bool NeedsEscape(char c) {
  return c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n';
}

}  // namespace

void CXRTFWriter::WriteHeader() {
  // The parser ignores these unknown control words. Its text begins after the header's final space
  // delimiter.
  WriteRaw("{\\rtf1\\ansi\\ansicpg1252\\cocoartf1561\\cocoasubrtf400 ");
}

void CXRTFWriter::WriteStyledText(CXStringArgument text, const CXRTFTextAttributes& attributes) {
  // Only attributes that differ from the last call are written, each with a trailing space as
  // delimiter. m_last starts all false, so a first plain run writes no control words.
  if (attributes.underline != m_last.underline) {
    WriteRaw(attributes.underline ? "\\ul " : "\\ulnone ");
  }
  if (attributes.bold != m_last.bold) {
    WriteRaw(attributes.bold ? "\\b " : "\\b0 ");
  }
  if (attributes.italic != m_last.italic) {
    WriteRaw(attributes.italic ? "\\i " : "\\i0 ");
  }
  m_last = attributes;
  const char* data = text.GetData();
  const int64_t length = text.GetLength();
  // Unescaped bytes are copied in stretches between escapes. "a{b" is written as "a", then "\{",
  // then "b".
  int64_t stretch = 0;  // Start of the bytes not written yet.
  for (int64_t i = 0; i < length; ++i) {
    if (!NeedsEscape(data[i])) {
      continue;
    }
    WriteRaw(CXStringArgument(data + stretch, i - stretch));
    const char escaped[2] = {'\\', data[i]};
    WriteRaw(CXStringArgument(escaped, 2));
    stretch = i + 1;
  }
  WriteRaw(CXStringArgument(data + stretch, length - stretch));
}

// Empty stretches produce no stream call.
void CXRTFWriter::WriteRaw(CXStringArgument text) {
  if (text.GetLength() > 0) {
    m_output->Write(text.GetData(), static_cast<uint64_t>(text.GetLength()));
  }
}

void CXRTFWriter::WriteFooter() {
  WriteRaw("}");
}
