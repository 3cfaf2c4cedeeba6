// UINativeStaticText.h - a label that is a real window (class "STATIC"): its line ends
// become CR LF for the native control, its alignment and colour come from its text style, and
// it paints on the background of the panorama or divider it lies on.
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIControl.h"
#include "graphics/CXColor.h"
#include "graphics/CXTextStyle.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

class UINativeStaticText : public CXUIControl {
 public:
  UINativeStaticText() = default;

  // UTF-8, lines separated by LF, CR or both; a live window shows the new text at once.
  void SetText(CXStringArgument text);
  const CXString& GetText() const { return m_text; }
  // The low two style bits from the text style's alignment (1 centre, 2 right, else left),
  // then a repaint and the font.
  void ApplyAlignment();
  // The colour the control paints on: the first panorama or divider above it with a colour
  // that is not fully transparent, else the appearance's background.
  CXColor FindBackgroundColor();

  // ---- CXUIControl ----
  void SetTextStyle(const CXTextStyle& style) override;
  void CreateNativeControl() override;
  // WM_CTLCOLORSTATIC gives the style's text colour and the background brush; focus changes
  // go to the control.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UINativeStaticText() override = default;

 private:
  DWORD AlignmentStyle() const;

  CXString m_text;
  CXTextStyle m_explicitStyle;  // What SetTextStyle merged in: alignment and text colour.
};
