// CXRTFParser.cpp - the RTF reader and its document-filling form.
#include "richtext/CXRTFParser.h"

#include "richtext/GTextData.h"
#include "io/CXStream.h"
#include "foundation/CXTextUtilities.h"

namespace {

bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// One byte at a time with one byte of push-back; -1 at the end or on a stream failure.
class ByteReader {
 public:
  explicit ByteReader(CXStream& stream) : m_stream(&stream) {}

  // A pushed-back byte is returned before any new read. Once the stream's result is not OK, every
  // further call returns -1, so a failure ends the parse like the end of the data.
  int Next() {
    if (m_pushed >= 0) {
      const int byte = m_pushed;
      m_pushed = -1;
      return byte;
    }
    if (m_stream->GetResult() != CXResult::OK) {
      return -1;
    }
    uint8_t byte = 0;
    if (m_stream->Read(&byte, 1) != 1) {
      return -1;
    }
    return byte;
  }
  // Holds a single byte; a second push before Next overwrites the first.
  void PushBack(int byte) { m_pushed = byte; }

 private:
  CXStream* m_stream;
  int m_pushed = -1;
};

}  // namespace

// A '{' saves the current attributes and the matching '}' restores them, so formatting set inside
// a group ends with it. Pending text is flushed before every group change and control word, so
// each OnText call carries the attributes that were in force while its bytes were read.
void CXRTFParser::Parse(CXStream& input) {
  ByteReader reader(input);
  for (;;) {
    const int byte = reader.Next();
    if (byte < 0) {
      FlushText();
      return;
    }
    if (byte == '{') {
      FlushText();
      // The depth is checked before the push. With 256 saved states, the next '{' stops the parse
      // with OutOfResources.
      if (m_groups.size() >= kMaxGroupDepth) {
        input.SetResult(CXResult::OutOfResources);
        return;
      }
      m_groups.push_back(m_attributes);
      continue;
    }
    if (byte == '}') {
      FlushText();
      // An unmatched '}' is ignored and leaves the attributes as they are.
      if (!m_groups.empty()) {
        m_attributes = m_groups.back();
        m_groups.pop_back();
      }
      continue;
    }
    if (byte != '\\') {
      // Unescaped CR and LF are layout in the source and are dropped. The escaped forms below
      // become text.
      if (byte != '\r' && byte != '\n') {
        AppendText(static_cast<char>(byte));
      }
      continue;
    }
    const int escaped = reader.Next();
    if (escaped < 0) {
      FlushText();
      return;
    }
    if (escaped == '\\' || escaped == '{' || escaped == '}' || escaped == '\r' || escaped == '\n') {
      AppendText(static_cast<char>(escaped));
      continue;
    }
    // "\*" is skipped. The group it marks is nested, so AppendText drops that group's text anyway.
    if (escaped == '*') {
      continue;
    }
    if (!IsLetter(escaped)) {
      FlushText();  // What came before the bad escape stays.
      input.SetResult(CXResult::BadData);
      return;
    }
    CXStringEdit word;
    int next = escaped;
    // A control word is letters, then an optional '-' and digits. For example, "\b0 x" gives word
    // "b" and parameter "0"; the space is the delimiter and 'x' is text.
    while (IsLetter(next)) {
      word.AppendByte(static_cast<char>(next));
      next = reader.Next();
    }
    CXStringEdit parameter;
    if (next == '-') {
      parameter.AppendByte('-');
      next = reader.Next();
      // A '-' that is not followed by a digit is a malformed escape and ends the parse with
      // BadData.
      if (!IsDigit(next)) {
        FlushText();
        input.SetResult(CXResult::BadData);
        return;
      }
    }
    while (IsDigit(next)) {
      parameter.AppendByte(static_cast<char>(next));
      next = reader.Next();
    }
    FlushText();
    HandleControlWord(CXString(word.AsArgument()), CXString(parameter.AsArgument()));
    // One space after a control word is its delimiter and is consumed. Any other byte is pushed
    // back to be read as the next token; the end (-1) is not pushed back.
    if (next >= 0 && next != ' ') {
      reader.PushBack(next);
    }
  }
}

void CXRTFParser::HandleControlWord(const CXString& word, const CXString& parameter) {
  const bool none = parameter.GetLength() == 0;
  const bool zero = parameter == CXString("0");
  if (word == CXString("b")) {
    if (none || zero) {
      m_attributes.bold = none;
    }
  } else if (word == CXString("i")) {
    if (none || zero) {
      m_attributes.italic = none;
    }
  } else if (word == CXString("ul")) {
    if (none) {
      m_attributes.underline = true;
    }
  } else if (word == CXString("ulnone")) {
    if (none) {
      m_attributes.underline = false;
    }
  } else if (word == CXString("f")) {
    if (!none) {
      m_attributes.fontNumber = ParseInt32(parameter.AsArgument());
    }
  }
}

void CXRTFParser::FlushText() {
  OnText(m_pending.AsArgument(), m_attributes);
  m_pending.Clear();
}

void CXRTFParser::AppendText(char byte) {
  // A size of 0 means text before the first '{', which is dropped like the text of nested groups.
  if (m_groups.size() == 1) {  // Only the document body: nested groups are destinations.
    m_pending.AppendByte(byte);
  }
}

// FlushText calls this even with empty text, so a style change at a group boundary still reaches
// the document. Only the three flags are applied, through the selection style with the Flags mask;
// fontNumber is not used here.
void CXRTFParser_GTextData::OnText(CXStringArgument text, const CXRTFTextAttributes& attributes) {
  if ((m_document->GetFlags() & GTextDataOptionFlags::PlainText) == 0) {
    GTextData::ntexi_style style = m_document->GetInsertionStyle();
    style.m_flags = (attributes.bold ? GTextDataStyleFlags::Bold : 0u) |
                    (attributes.italic ? GTextDataStyleFlags::Italic : 0u) |
                    (attributes.underline ? GTextDataStyleFlags::Underline : 0u);
    m_document->SetSelectionStyle(style, GTextDataStyleMask::Flags);
  }
  if (text.GetLength() > 0) {
    m_document->ReplaceSelection(text.GetData(), text.GetLength(), false);
  }
}
