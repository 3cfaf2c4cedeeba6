// UIProgressSpinner.cpp - the busy indicator.
#include "controls/UIProgressSpinner.h"

#include "controls/UIControlFactories.h"
#include "graphics/UIAppearanceColors.h"
#include "graphics/ZarnGraf.h"
#include "io/CXApplicationFolder.h"
#include "io/CXStreamFile.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXTime.h"

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXProgressSpinner> g_progressSpinnerFactory;

UIProgressSpinnerClock g_clock;

uint32_t MonotonicNow() {
  const uint64_t now = g_clock.monotonicMilliseconds != nullptr ? g_clock.monotonicMilliseconds()
                                                                : CXTime::GetMonotonicTime(1000);
  return static_cast<uint32_t>(now);
}

int64_t WallNow() {
  return g_clock.wallMilliseconds != nullptr ? g_clock.wallMilliseconds()
                                             : CXTime::Now().GetMilliseconds();
}

// The file type of a path: the text after its last '.', not looking past the last '/'.
CXString FileTypeOf(const CXString& path) {
  const char* data = path.GetData();
  for (int64_t i = path.GetLength() - 1; i >= 0; --i) {
    if (data[i] == '/') {
      break;
    }
    if (data[i] == '.') {
      return CXString(path.Mid(i + 1));
    }
  }
  return CXString();
}

CXRefPtr<UIBitmap> LoadFrame(int32_t index) {
  CXStringEdit name;
  name.AppendFormat("spinner-anim/spinner%d.bmp", index);
  const CXString path = GetDataFilePath(name.AsArgument());
  CXStreamFile file;
  if (!file.Open(path.AsArgument(), CXStreamFileMode::ReadExisting)) {
    return CXRefPtr<UIBitmap>();  // No message: a missing frame only leaves a gap.
  }
  const CXString type = FileTypeOf(path);
  CXRefPtr<UIBitmap> frame;
  if (type == "bmp" || type == "com.microsoft.bmp") {
    frame = UIBitmap::FromStream(file, type.AsArgument());
  }
  file.Close();
  return frame;
}

}  // namespace

UIProgressSpinnerClock ExchangeUIProgressSpinnerClock(const UIProgressSpinnerClock& clock) {
  const UIProgressSpinnerClock previous = g_clock;
  g_clock = clock;
  return previous;
}

UIProgressSpinner::UIProgressSpinner() : CXTask("UIProgressSpinner") {
  SetWindowKind(kWindowKindDirectAndParent);
  for (int32_t i = 0; i < kFrameCount; ++i) {
    m_frames[static_cast<size_t>(i)] = LoadFrame(i);
  }
  m_nextRedraw = MonotonicNow();
}

UIProgressSpinner::~UIProgressSpinner() {
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
}

int32_t UIProgressSpinner::FrameAt(int64_t wallMilliseconds) {
  const int64_t phase = ((wallMilliseconds % 500) + 500) % 500;
  return static_cast<int32_t>(phase * kFrameCount / 500);
}

int32_t UIProgressSpinner::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingTop:
    case UIElementMetric::PaddingRight:
    case UIElementMetric::PaddingBottom:
      return 8;
    case UIElementMetric::MinimumWidth:
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumWidth:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredWidth:
    case UIElementMetric::PreferredHeight:
      return 32;
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

void UIProgressSpinner::ShownChanged(bool shown) {
  if (shown) {
    if (GetHost() == nullptr) {
      CXTaskHost::GetCurrent()->AttachTask(this);
    }
    return;
  }
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
}

void UIProgressSpinner::Run() {
  const uint32_t now = MonotonicNow();
  if (now < m_nextRedraw) {
    return;
  }
  Invalidate();
  const uint32_t stepped = m_nextRedraw + kRedrawStepMilliseconds;
  m_nextRedraw = stepped > now ? stepped : now;
}

void UIProgressSpinner::Paint(ZarnGraf& graf) {
  // The spinner has a window of its own (kind 5), whose background it fills; the base paint
  // counts kind 5 as drawn by the parent.
  if (!IsWindowless(this, false)) {
    const CXRefPtr<UIAppearanceColors> colors = GetAppearanceColors();
    graf.FillRect(Box2i(0, 0, GetWidth(), GetHeight()),
                  colors != nullptr ? colors->GetColor(0) : graf.GetColor(0));
  }
  PaintChildren(graf);
  const CXRefPtr<UIBitmap>& frame = m_frames[static_cast<size_t>(FrameAt(WallNow()))];
  if (frame != nullptr) {
    graf.DrawBitmap(frame.Get(), Box2i(0, 0, GetWidth(), GetHeight()), 1.0f);
  }
}
