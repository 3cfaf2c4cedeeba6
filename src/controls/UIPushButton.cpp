// UIPushButton.cpp - the native push button.
#include "controls/UIPushButton.h"

#include "controls/NativeControlSupport.h"
#include "controls/UIControlFactories.h"
#include "window/RunMessageLoop.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringUTF16.h"

#include <memory>
#include <utility>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXPushButton> g_pushButtonFactory;

// Bitmap calls currently in force. Every bitmap the button frees goes through destroy, and
// ExchangeUIPushButtonBitmapCalls replaces the set.
UIPushButtonBitmapCalls g_bitmapCalls;

// A create hook, when set, takes over entirely. Otherwise scaled picks CreateHBITMAP and unscaled
// picks CreateHBITMAPUnscaled.
HBITMAP CreateBitmapOf(CXImage& image, bool scaled) {
  if (g_bitmapCalls.create != nullptr) {
    return g_bitmapCalls.create(image, scaled);
  }
  return scaled ? image.CreateHBITMAP() : image.CreateHBITMAPUnscaled();
}

// The whole alignment field of the button style. Clearing these bits before OR-ing in BS_LEFT,
// BS_CENTER or BS_RIGHT keeps an earlier alignment from mixing with the new one.
constexpr LONG_PTR kAlignmentBits = BS_CENTER;  // BS_LEFT | BS_RIGHT.

// The loop hooks hand GetButtonKind back as a plain int32_t, so these values must equal the
// kPushButtonKind constants; the asserts check this at compile time.
static_assert(kPushButtonDefault == kPushButtonKindDefault);
static_assert(kPushButtonCancel == kPushButtonKindCancel);

// Lets the message loop's Enter and Escape find default and cancel buttons and click them.
void RegisterLoopHooksOnce() {
  // A function-local static runs the lambda on the first call only, so the hooks are installed
  // once however many buttons are made.
  static const bool registered = [] {
    CXMessageLoopHooks hooks;
    // Any element implementing CXUIPushButtonInterface reports its kind. Every other element
    // reports 0, the plain kind.
    hooks.getButtonKind = [](UIElement* element) -> int32_t {
      auto* button = dynamic_cast<CXUIPushButtonInterface*>(element);
      return button != nullptr ? button->GetButtonKind() : 0;
    };
    // Only a UIPushButton can be clicked this way, and PostClick still drops the click when the
    // button is disabled or hidden.
    hooks.postClick = [](UIElement* element) {
      if (auto* button = dynamic_cast<UIPushButton*>(element)) {
        button->PostClick();
      }
    };
    SetMessageLoopHooks(std::move(hooks));
    return true;
  }();
  (void)registered;
}

}  // namespace

// The old calls are copied out before being overwritten, so a test can restore them with a second
// exchange.
UIPushButtonBitmapCalls ExchangeUIPushButtonBitmapCalls(const UIPushButtonBitmapCalls& calls) {
  const UIPushButtonBitmapCalls previous = g_bitmapCalls;
  g_bitmapCalls = calls;
  return previous;
}

UIPushButton::UIPushButton(bool helpFlag) : m_helpFlag(helpFlag) {
  // The loop can only meet a button that was made, so registering here is never too late.
  RegisterLoopHooksOnce();
}

// DestroyNativeWindow nulls m_bitmap after freeing it, so this frees only a bitmap the button
// still holds.
UIPushButton::~UIPushButton() {
  if (m_bitmap != nullptr) {
    g_bitmapCalls.destroy(m_bitmap);
  }
}

void UIPushButton::NotifyParent() {
  if (GetParent() != nullptr) {
    GetParent()->NotifyChildBoundsChanged();
  }
}

// ---- Kind ----

void UIPushButton::SetButtonKind(int32_t kind) {
  m_kind = kind;
  // Without a window only m_kind changes. CreateNativeControl reads it later to choose
  // BS_DEFPUSHBUTTON.
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  // Clearing the whole type field lets a switch from default to plain drop BS_DEFPUSHBUTTON.
  // BM_SETSTYLE takes the style in its low word, and TRUE repaints.
  LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_TYPEMASK);
  style |= kind == kPushButtonDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  ::SendMessageW(window, BM_SETSTYLE, static_cast<WPARAM>(style & 0xFFFF), TRUE);
}

// ---- Window ----

void UIPushButton::CreateNativeControl() {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
  if (m_kind == kPushButtonDefault) {
    style |= BS_DEFPUSHBUTTON;
  }
  // BS_BITMAP has to be in the creation style for the window to show the bitmap handed to it just
  // after.
  if (m_image != nullptr) {
    style |= BS_BITMAP;
  }
  const CXStringUTF16 title(GetNativeTitle().AsArgument());
  const Box2i frame = GetFrameBox();
  const HWND window =
      ::CreateWindowExW(0, L"button", title.c_str(), style, frame.m_x0, frame.m_y0, GetWidth(),
                        GetHeight(), GetParentWindowForCreation(), nullptr,
                        ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  if (window == nullptr) {
    return;
  }
  // The bitmap is made only once the window exists, because ShowBitmap sends it to GetHWND().
  SetHWND(window);
  if (m_image != nullptr) {
    ShowBitmap(CreateBitmapOf(*m_image, false));
  }
}

void UIPushButton::DestroyNativeWindow() {
  // The base runs first, so the bitmap is deleted only after the window teardown.
  CXUIControl::DestroyNativeWindow();
  if (m_bitmap != nullptr) {
    g_bitmapCalls.destroy(m_bitmap);
    m_bitmap = nullptr;
  }
}

// The window takes the new bitmap before the old one is deleted. Passing the bitmap already held
// deletes nothing.
void UIPushButton::ShowBitmap(HBITMAP bitmap) {
  ::SendMessageW(GetHWND(), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  if (m_bitmap != nullptr && m_bitmap != bitmap) {
    g_bitmapCalls.destroy(m_bitmap);
  }
  m_bitmap = bitmap;
}

void UIPushButton::SetImage(const CXRefPtr<CXImage>& image) {
  // The same image does nothing: no new bitmap and no parent notification.
  if (image == m_image) {
    return;
  }
  m_image = image;
  if (const HWND window = GetHWND()) {
    LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    // BS_BITMAP is toggled so that a null image brings the title back. In that case a null bitmap
    // is sent, and the previous bitmap is deleted.
    style = image != nullptr ? (style | BS_BITMAP) : (style & ~static_cast<LONG_PTR>(BS_BITMAP));
    ::SetWindowLongPtrW(window, GWL_STYLE, style);
    ShowBitmap(image != nullptr ? CreateBitmapOf(*image, true) : nullptr);
  }
  // The parent is told even without a window, so it can re-measure the button for its new content.
  NotifyParent();
}

// ---- Title and text style ----

void UIPushButton::SetTitle(CXStringArgument title) {
  // An unchanged title does nothing, not even notify the parent.
  if (GetTitle().EqualsArgument(title)) {
    return;
  }
  UIElement::SetTitle(title);
  if (const HWND window = GetHWND()) {
    const CXStringUTF16 text(GetNativeTitle().AsArgument());
    ::SetWindowTextW(window, text.c_str());
  }
  NotifyParent();
}

void UIPushButton::SetTextStyle(const CXTextStyle& style) {
  CXUIControl::SetTextStyle(style);
  if (const HWND window = GetHWND()) {
    // -1 marks an alignment other than 0, 1 or 2. The window style then keeps its current
    // alignment bits.
    LONG_PTR bits = -1;
    switch (style.GetAlign()) {
      case 0:
        bits = BS_LEFT;
        break;
      case 1:
        bits = BS_CENTER;
        break;
      case 2:
        bits = BS_RIGHT;
        break;
      default:
        break;
    }
    if (bits >= 0) {
      const LONG_PTR current = ::GetWindowLongPtrW(window, GWL_STYLE);
      ::SetWindowLongPtrW(window, GWL_STYLE, (current & ~kAlignmentBits) | bits);
    }
  }
  NotifyParent();
}

// ---- Metrics ----

int32_t UIPushButton::GetMetric(UIElementMetric code, void* context) {
  int32_t value = 0;
  // GetButtonMetric answers the codes it handles, using ButtonMetrics{12, 10, 24}. Everything else
  // goes to the base.
  if (GetButtonMetric(this, code, ButtonMetrics{12, 10, 24}, value)) {
    return value;
  }
  return CXUIControl::GetMetric(code, context);
}

// ---- Clicks ----

LRESULT UIPushButton::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Only BN_CLICKED notifications are consumed here; other WM_COMMAND codes reach the base.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    SendPreclickAndClick(this);
    return 0;
  }
  return CXUIControl::HandleWindowMessage(message, wParam, lParam);
}

void UIPushButton::PostClick() {
  if (!IsEnabled() || !IsVisible()) {
    return;
  }
  // The click is posted, not sent, so it arrives later through the message queue after the hotkey
  // routing has returned.
  PostMessageToSelf(this, std::make_unique<CXMessage>("click", this));
}

int32_t UIPushButton::RouteCommand(int32_t kind, CXMessage* query) {
  // Both hotkeys need a non-null query. A plain button passes them on to the base.
  if (query != nullptr &&
      ((m_kind == kPushButtonDefault && query->GetName().Equals("win32-enter-hotkey")) ||
       (m_kind == kPushButtonCancel && query->GetName().Equals("win32-escape-hotkey")))) {
    PostClick();
    return 0;
  }
  return CXUIControl::RouteCommand(kind, query);
}
