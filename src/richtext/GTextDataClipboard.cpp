// GTextDataClipboard.cpp - copying the selection to the clipboard as plain text and RTF, and
// pasting from it, RTF first.
#include "richtext/GTextData.h"

#include "richtext/CXRTFParser.h"
#include "richtext/CXRTFWriter.h"
#include "window/CXOSSoup.h"
#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kTextFormat = "TEXT";
constexpr const char* kRtfFormat = "RTF";

}  // namespace

// Walks the selection one run at a time, each piece ending at the next run's start or the
// selection end. With runs starting at 0 and 6 and a selection of 3..10, the pieces are 3..6 and
// 6..10. Hidden runs go into neither copy, and the RTF keeps only bold, italic and underline.
void GTextData::BuildSelectionCopies(CXString& text, CXString& rtf) const {
  CXStringEdit plain;
  CXStreamDynamicBuffer stream;
  CXRTFWriter writer(stream);
  writer.WriteHeader();
  const TextPosition end = m_selectionEnd;
  TextPosition p = m_selectionStart;
  while (p < end) {
    const int64_t run = FindRun(p);
    // run + 1 always exists because the run list ends with a kEndMarker entry.
    const TextPosition next = std::min(m_runs[static_cast<size_t>(run + 1)].m_start, end);
    const ntexi_style& style = GetStyle(m_runs[static_cast<size_t>(run)].m_style);
    if ((style.m_flags & GTextDataStyleFlags::Hidden) == 0) {
      const CXStringArgument piece = m_text.GetView(p, next);
      plain.AppendArgument(piece);
      CXRTFTextAttributes attributes;
      attributes.bold = (style.m_flags & GTextDataStyleFlags::Bold) != 0;
      attributes.italic = (style.m_flags & GTextDataStyleFlags::Italic) != 0;
      attributes.underline = (style.m_flags & GTextDataStyleFlags::Underline) != 0;
      writer.WriteStyledText(piece, attributes);
    }
    // Taking at least p + 1 keeps the loop moving even if a run boundary does not lie past p.
    p = std::max(next, p + 1);
  }
  writer.WriteFooter();
  text = CXString(plain.AsArgument());
  rtf = CXString(CXStringArgument(reinterpret_cast<const char*>(stream.GetData()),
                                  static_cast<int64_t>(stream.GetSize())));
}

void GTextData::CopySelection() {
  if (m_selectionStart >= m_selectionEnd) {
    return;
  }
  CXString text;
  CXString rtf;
  BuildSelectionCopies(text, rtf);
  CXOSSoupClipboard clipboard(true);
  clipboard.SetData(0, kTextFormat, text.GetData(), static_cast<uint32_t>(text.GetLength()));
  clipboard.SetData(0, kRtfFormat, rtf.GetData(), static_cast<uint32_t>(rtf.GetLength()));
}

bool GTextData::CanPaste() const {
  CXOSSoupClipboard clipboard(false);
  return clipboard.HasFormat(0, kTextFormat);
}

void GTextData::Paste() {
  CXOSSoupClipboard clipboard(false);
  // RTF is preferred. If RTF is offered but cannot be read, the paste ends here and plain text is
  // not tried.
  const uint32_t rtfSize = clipboard.GetDataSize(0, kRtfFormat);
  if (rtfSize > 0) {
    std::vector<char> bytes(rtfSize);
    // A zero result counts as a successful read.
    if (clipboard.GetData(0, kRtfFormat, bytes.data(), rtfSize) == 0) {
      // Empties the selection before the parser writes the RTF content into the document.
      ReplaceSelection(nullptr, 0, false);
      CXStreamStaticBuffer stream;
      stream.OpenReadOnly(bytes.data(), rtfSize);
      CXRTFParser_GTextData parser(*this);
      parser.Parse(stream);  // A malformed tail ends the paste; what came before stays.
    }
    return;
  }
  // This point is reached only when no RTF is offered.
  const uint32_t textSize = clipboard.GetDataSize(0, kTextFormat);
  if (textSize == 0) {
    return;
  }
  std::vector<char> bytes(textSize);
  // The pasted bytes replace the selection and are not left selected.
  if (clipboard.GetData(0, kTextFormat, bytes.data(), textSize) == 0) {
    ReplaceSelection(bytes.data(), static_cast<int64_t>(textSize), false);
  }
}
