// CXRTFParser.h - reads the small RTF dialect: groups, bold, italic and underline, escaped
// characters and raw UTF-8 text of the document body; everything else is skipped or stops
// the reader. CXRTFParser_GTextData inserts what it reads into a document.
//
// The reader is bounded: it reads the stream's bytes once, keeps at most kMaxGroupDepth
// saved states, and ends on the first malformed escape. Threads: one thread.
#pragma once

#include "richtext/CXRTFWriter.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXStringEdit.h"

#include <cstdint>
#include <vector>

class CXStream;
class GTextData;

class CXRTFParser {
 public:
  static constexpr size_t kMaxGroupDepth = 256;

  CXRTFParser() = default;
  virtual ~CXRTFParser() = default;
  CXRTFParser(const CXRTFParser&) = delete;
  CXRTFParser& operator=(const CXRTFParser&) = delete;

  // Reads to the end of the stream or the first error, which is left in the stream's result:
  // OutOfResources (-6) when groups nest too deep, BadData (-12) for an escape the dialect
  // does not know. Text read before an error has been handed to OnText.
  void Parse(CXStream& input);

  // An empty parameter means the word had none.
  void HandleControlWord(const CXString& word, const CXString& parameter);
  // Hands the pending text (even when empty) to OnText and empties it.
  void FlushText();
  // Appends the byte to the pending text when it lies in the document body.
  void AppendText(char byte);

  const CXRTFTextAttributes& GetAttributes() const { return m_attributes; }

 protected:
  virtual void OnText(CXStringArgument text, const CXRTFTextAttributes& attributes) = 0;

 private:
  CXRTFTextAttributes m_attributes;
  std::vector<CXRTFTextAttributes> m_groups;
  CXStringEdit m_pending;
};

// Inserts the text it reads at the document's selection, taking the attributes unless the
// document is in plain-text mode.
class CXRTFParser_GTextData final : public CXRTFParser {
 public:
  explicit CXRTFParser_GTextData(GTextData& document) : m_document(&document) {}

 protected:
  void OnText(CXStringArgument text, const CXRTFTextAttributes& attributes) override;

 private:
  GTextData* m_document;
};
