// UIPushButton.h - the command button of windows and pages: a native push button wrapped as
// a control, with a kind (plain, default, cancel), a title or an image, and the "preclick" /
// "click" messages.
//
// The button owns the bitmap it hands to its window: the previous one is deleted when it is
// replaced and the last one goes with the window. Threads: the GUI thread.
#pragma once

#include "graphics/CXImage.h"
#include "ui/CXUIControl.h"

#include <windows.h>

#include <cstdint>

enum UIPushButtonKind : int32_t {
  kPushButtonPlain = 0,
  kPushButtonDefault = 1,
  kPushButtonCancel = 2,
};

class CXUIPushButtonInterface {
 public:
  virtual ~CXUIPushButtonInterface() = default;
  virtual void SetButtonKind(int32_t kind) = 0;
  virtual int32_t GetButtonKind() = 0;

 protected:
  int32_t m_kind = kPushButtonPlain;
};

// How the button makes and frees the bitmaps of its images; tests count through it.
struct UIPushButtonBitmapCalls {
  HBITMAP (*create)(CXImage& image, bool scaled) = nullptr;  // Null: CXImage's own.
  BOOL (*destroy)(HGDIOBJ object) = &::DeleteObject;
};
// Puts calls in force and answers the ones replaced. GUI thread, while no button changes.
UIPushButtonBitmapCalls ExchangeUIPushButtonBitmapCalls(const UIPushButtonBitmapCalls& calls);

class UIPushButton : public CXUIControl, public CXUIPushButtonInterface {
 public:
  // helpFlag is stored; nothing reads it.
  explicit UIPushButton(bool helpFlag = false);

  // ---- CXUIPushButtonInterface ----
  // Stores the kind; BS_DEFPUSHBUTTON follows it at once on a live window.
  void SetButtonKind(int32_t kind) override;
  int32_t GetButtonKind() override { return m_kind; }

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void SetTitle(CXStringArgument title) override;
  // "win32-enter-hotkey" on a default button and "win32-escape-hotkey" on a cancel button
  // post a click and answer 0; everything else goes on to the base.
  int32_t RouteCommand(int32_t kind, CXMessage* query) override;

  // ---- CXUIControl ----
  // Also sets the window's horizontal alignment from the style's alignment.
  void SetTextStyle(const CXTextStyle& style) override;
  void CreateNativeControl() override;
  void DestroyNativeWindow() override;

  // ---- NativeUIElement ----
  // BN_CLICKED sends "preclick" and, unless it is vetoed, "click".
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Shows the image (scaled to 72 dots per inch) instead of the title; null shows the title.
  void SetImage(const CXRefPtr<CXImage>& image);
  const CXRefPtr<CXImage>& GetImage() const { return m_image; }
  // Posts "click" for later delivery when the button is enabled and visible.
  void PostClick();
  bool GetHelpFlag() const { return m_helpFlag; }

 protected:
  ~UIPushButton() override;

 private:
  // Hands the bitmap to the window and deletes the one it replaces.
  void ShowBitmap(HBITMAP bitmap);
  void NotifyParent();

  bool m_helpFlag;
  CXRefPtr<CXImage> m_image;
  HBITMAP m_bitmap = nullptr;  // Owned: the bitmap the window shows.
};
