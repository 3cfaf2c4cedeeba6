// UIDivider.cpp - the divider's painting and the group box factory.
#include "controls/UIDivider.h"

#include "controls/UXAttributes.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/UIAppearanceFamilies.h"
#include "graphics/CXTextStyle.h"
#include "graphics/UIAppearanceColors.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/DNValue.h"
#include "datanodes/Vector2.h"
#include "foundation/CXGlobal.h"

#include <map>

namespace {

// Lives beside the control so that every program linking it registers the factory.
CXGlobal<CXUIElementFactory_Native_CXGroupBox> g_groupBoxFactory;

// Used for the fill, the outer frames and the opaque middle of the faded gradients.
const CXColor kGrey(0.5f, 0.5f, 0.5f, 1.0f);
const CXColor kLightGrey(0.8f, 0.8f, 0.8f, 1.0f);

// Fully transparent grey at both ends and opaque grey from 25% to 75%, so a faded divider fades
// out at each end.
std::map<float, CXColor> FadedStops() {
  return {{0.0f, CXColor(0.5f, 0.5f, 0.5f, 0.0f)},
          {0.25f, kGrey},
          {0.75f, kGrey},
          {1.0f, CXColor(0.5f, 0.5f, 0.5f, 0.0f)}};
}

}  // namespace

// Weights the line colour by la squared and the background by (1 - la) times ba, divided by their
// sum g. For a black line at alpha 0.5 on opaque white, g = 0.25 + 0.5 = 0.75, and each channel is
// (0.25·0 + 0.5·1) / 0.75 ≈ 0.667.
CXColor DividerTint(const CXColor& line, const CXColor& background) {
  const float la = line.m_a;
  const float ba = background.m_a;
  const float g = la * la + (1.0f - la) * ba;
  // When g is near zero, both alphas are near zero, and a plain linear mix is used instead to
  // avoid dividing by it.
  if (g <= 0.000001f) {
    return CXColor((1.0f - la) * background.m_r + la * line.m_r,
                   (1.0f - la) * background.m_g + la * line.m_g,
                   (1.0f - la) * background.m_b + la * line.m_b, 1.0f);
  }
  auto mix = [&](float l, float b) { return (la * la * l + ba * (1.0f - la) * b) / g; };
  return CXColor(mix(line.m_r, background.m_r), mix(line.m_g, background.m_g),
                 mix(line.m_b, background.m_b), 1.0f);
}

int32_t GroupBoxStyleFromName(CXStringArgument name) {
  const CXString text(name);
  if (text == "fill") {
    return kDividerFilled;
  }
  if (text == "frame") {
    return kDividerFramed;
  }
  // Anything not matched exactly, the empty name included, gives the group box style.
  return kDividerGroupBox;
}

UIDivider::UIDivider() {
  SetWindowKind(kWindowKindWindowless);
}

void UIDivider::SetDividerColor(const CXColor& color) {
  m_color = color;
  Invalidate();
}

ZarnRegion UIDivider::GetRegion(int32_t kind) {
  if (kind != kRegionShape) {
    return UICustomControl::GetRegion(kind);
  }
  // The shape is only the area the children cover, so clicks on the divider's own painting reach
  // nothing.
  return GetChildrenRegion(kind, false);
}

void UIDivider::Paint(ZarnGraf& graf) {
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  const Box2i box(0, 0, w, h);
  const CXRefPtr<UIAppearanceColors> colors = GetAppearanceColors();
  // The background is colour 0 of the appearance colours, or colour 0 of the graf when the element
  // has no appearance colours.
  const CXColor background = colors != nullptr ? colors->GetColor(0) : graf.GetColor(0);
  const CXColor tint = DividerTint(m_color, background);
  // A parent-painted divider leaves its background to the parent, so the fills below are skipped.
  const bool parentPainted = GetWindowKind() == kWindowKindParentPainted;
  switch (m_style) {
    case kDividerFilled:
      graf.FillRect(box, kGrey);
      break;
    case kDividerFramed:
      // The framed style fills only when the divider is not windowless. Otherwise it draws just
      // the grey outline.
      if (!IsWindowless(this, true)) {
        graf.FillRect(box, tint);
      }
      graf.FrameRect(box, kGrey);
      break;
    case kDividerGroupBox: {
      graf.FrameRect(box, kGrey);
      // The group box has a grey outer frame, a light grey frame inset by 1, and, unless
      // parent-painted, a tint fill inset by 2.
      graf.FrameRect(Box2i(1, 1, w - 1, h - 1), kLightGrey);
      if (!parentPainted) {
        graf.FillRect(Box2i(2, 2, w - 2, h - 2), tint);
      }
      CXTextStyle style = GetTextStyle();
      UIAppearanceInstance* instance = GetAppearance(nullptr).GetInstance();
      // The title is drawn at x 10 and y equal to the text size plus 8: size 12 gives 20. The font
      // cache is passed only when an appearance instance exists.
      graf.DrawText(10, style.GetSize() + 8, GetTitle().AsArgument(), style,
                    instance != nullptr ? &instance->GetFontCache() : nullptr);
      break;
    }
    case kDividerLine:
      if (!parentPainted) {
        graf.FillRect(box, tint);
      }
      // The line runs along the longer side through the middle. For w 4 and h 100 it is the column
      // from x 2 to 3. When w equals h it is horizontal.
      graf.FillRect(w < h ? Box2i(w / 2, 0, w / 2 + 1, h) : Box2i(0, h / 2, w, h / 2 + 1), m_color);
      break;
    case kDividerFadedHorizontal:
      // Integer halves place the gradient axis: h 7 puts it at y 3.
      graf.FillGradient(Vector2(0.0f, static_cast<float>(h / 2)),
                        Vector2(static_cast<float>(w), static_cast<float>(h / 2)), FadedStops());
      break;
    case kDividerFadedVertical:
    case kDividerFadedVerticalToo:
      graf.FillGradient(Vector2(static_cast<float>(w / 2), 0.0f),
                        Vector2(static_cast<float>(w / 2), static_cast<float>(h)), FadedStops());
      break;
    default:
      break;
  }
  // Children are painted after the divider's own drawing, so they sit on top of it.
  PaintChildren(graf);
}

void UIDivider::SetWindowActive(bool /*active*/) {
  Invalidate();
}

CXUIElementFactory_Native_CXGroupBox::CXUIElementFactory_Native_CXGroupBox()
    : CXUIElementFactory(&UIAppearanceWin32_Implementation, "CXGroupBox", "") {}

UIElement* CXUIElementFactory_Native_CXGroupBox::Create(UIElement* /*parent*/,
                                                        DNValueRef description,
                                                        UIAlignmentParent* alignmentParent) {
  // The divider is live before the title, text style and frame style are applied.
  auto* divider = new UIDivider();
  divider->Create();
  divider->SetTitle(
      LocaliseUXString(divider, alignmentParent, ReadUXString(description, "title")).AsArgument());
  ApplyUXStyleName(divider, description);
  divider->SetFrameStyle(GroupBoxStyleFromName(ReadUXString(description, "style").AsArgument()));

  // The container loads the same description as the divider, so the group box's children are laid
  // out inside it.
  auto* container = new UIAlignmentContainer(UXLoadContext::GetScopeName().AsArgument());
  container->Create();
  // Parent-painted, so the container draws no background over the divider's fill.
  container->SetWindowKind(kWindowKindParentPainted);
  container->LoadUXDescription(description, alignmentParent);
  // A zero frame with stretch anchors on both axes makes the container follow the divider's full
  // size.
  container->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);
  container->SetName("*");
  divider->AddChild(container, divider->GetFirstChild());
  return divider;
}
