// UIAppearance.cpp - appearance instances, the null appearance, the adapter registry and the
// native style sheet.
#include "graphics/UIAppearance.h"

#include "concurrency/CXFiber.h"
#include "concurrency/CXMessagePost.h"
#include "foundation/CXThreadLocal.h"

#include <map>
#include <utility>

namespace {

using AdapterPair = std::pair<UIAppearanceImplementationKey, UIAppearanceImplementationKey>;
using AdapterRegistry = std::map<AdapterPair, UIAppearanceImplementationAdapter*>;

// Made by the first adapter, freed by the destructor that empties it. Written only at
// start-up and exit, so it has no lock.
AdapterRegistry* g_adapters = nullptr;

}  // namespace

// Face and size are filled independently, each only where the style leaves it empty (empty name,
// size 0) and the default has one. A style with its own face keeps it while still taking the
// default size.
CXTextStyle UIAppearance::ResolveTextStyle(const CXTextStyle& style) const {
  CXTextStyle resolved(style);
  if (resolved.GetFontName().IsEmpty() && !m_defaultText.GetFontName().IsEmpty()) {
    resolved.SetFontName(m_defaultText.GetFontName());
    // Let go so that the EnsureFont call below makes the font for the new face rather than keeping
    // one made for the old.
    resolved.ReleaseFont();
  }
  if (resolved.GetSize() == 0 && m_defaultText.GetSize() != 0) {
    resolved.SetSize(m_defaultText.GetSize());
    resolved.ReleaseFont();
  }
  // Drops a font of another cache, then makes one in the instance's.
  resolved.EnsureFont(m_instance != nullptr ? &m_instance->GetFontCache() : nullptr);
  return resolved;
}

UIAppearanceInstance::UIAppearanceInstance(UIAppearanceImplementationKey implementation,
                                           bool usesEffectiveThread,
                                           int64_t ownerThreadId,
                                           CXStringArgument postTaskName)
    : m_implementation(implementation),
      m_usesEffectiveThread(usesEffectiveThread),
      m_postTask(std::make_unique<CXMessagePostTask>(ownerThreadId, postTaskName)),
      m_ownerThreadId(ownerThreadId) {}

UIAppearanceInstance::~UIAppearanceInstance() = default;

bool UIAppearanceInstance::IsOnOwnerThread() {
  // Checked first, so an any-thread instance never consults the fiber or thread id.
  if (m_ownerThreadId == -1) {
    return true;
  }
  // Families flagged for it compare CXFiber's effective thread id instead of the running thread's
  // id.
  if (m_usesEffectiveThread) {
    return CXFiber::GetEffectiveThreadId() == m_ownerThreadId;
  }
  return CXCurrentThreadId() == m_ownerThreadId;
}

// Unlike UIAppearance::ResolveTextStyle, this fills in no default face or size; it only gives the
// copy a font from this instance's cache.
CXTextStyle UIAppearanceInstance::CompleteTextStyle(const CXTextStyle& style) {
  CXTextStyle completed(style);
  completed.EnsureFont(&m_fontCache);
  return completed;
}

bool UIAppearanceInstance::TrackContextualMenu(UIElement* /*element*/,
                                               Vector2i /*point*/,
                                               CXMenu* /*menu*/,
                                               int32_t /*option*/) {
  return false;
}

bool UIAppearanceInstance::ShowSheet(CXUIWindowable* /*windowable*/, UIElement* /*owner*/) {
  return false;
}

bool UIAppearanceInstance::OpenWindow(
    CXUIWindowable* /*windowable*/,
    const std::function<void(CXUIWindowable*)>& /*windowCreated*/) {
  return false;
}

void UIAppearanceInstance::BringParentWindowToFront(UIElement* /*element*/) {}

void UIAppearanceInstance::SetParentWindowFrame(UIElement* /*element*/, const Box2i& /*frame*/) {}

Box2i UIAppearanceInstance::GetParentWindowFrame(UIElement* /*element*/) {
  return Box2i::Empty();
}

void UIAppearanceInstance::MoveParentWindow(UIElement* /*element*/, const Box2i& /*frame*/) {}

Box2i UIAppearanceInstance::GetParentWindowOuterFrame(UIElement* /*element*/) {
  return Box2i::Empty();
}

UIAppearanceInstanceNull::UIAppearanceInstanceNull()
    : UIAppearanceInstance(nullptr, true, -1, "s_nullAppearanceInstance from GetAppearance()") {}

CXRefPtr<UIAppearanceColors> UIAppearanceInstanceNull::GetColors() {
  // Each call makes a new native table; GetNullAppearance calls this once and keeps the result.
  return CXRefPtr<UIAppearanceColors>::Adopt(new UIAppearanceColorsNative());
}

CXRefPtr<CXStyleSheet> UIAppearanceInstanceNull::GetStyleSheet() {
  return CXRefPtr<CXStyleSheet>::Adopt(new UIAppearanceCXStyleSheetNative());
}

UIAppearanceInstanceNull& GetNullAppearanceInstance() {
  // Never deleted: records copied into long-lived objects keep pointing at it until exit.
  static UIAppearanceInstanceNull* const instance = new UIAppearanceInstanceNull();
  return *instance;
}

const UIAppearance& GetNullAppearance() {
  // Colours and sheet are fetched once here, so every later call shares the same table and sheet.
  static const UIAppearance appearance(&GetNullAppearanceInstance(),
                                       GetNullAppearanceInstance().GetColors(),
                                       GetNullAppearanceInstance().GetStyleSheet());
  return appearance;
}

UIAppearanceImplementationAdapter::UIAppearanceImplementationAdapter(
    UIAppearanceImplementationKey source,
    UIAppearanceImplementationKey target)
    : m_source(source), m_target(target) {
  if (g_adapters == nullptr) {
    g_adapters = new AdapterRegistry();
  }
  (*g_adapters)[{source, target}] = this;
}

UIAppearanceImplementationAdapter::~UIAppearanceImplementationAdapter() {
  if (g_adapters == nullptr) {
    return;
  }
  const auto found = g_adapters->find({m_source, m_target});
  // The pointer check keeps a replaced adapter, when destroyed, from erasing the adapter that
  // replaced it.
  if (found != g_adapters->end() && found->second == this) {
    g_adapters->erase(found);
  }
  // Freed once the last adapter leaves; Find then answers null until a new adapter registers and
  // the constructor makes a fresh registry.
  if (g_adapters->empty()) {
    delete g_adapters;
    g_adapters = nullptr;
  }
}

UIElement* UIAppearanceImplementationAdapter::WrapElement(UIElement* /*child*/,
                                                          UIElement* /*parent*/) {
  return nullptr;
}

UIAppearanceImplementationAdapter* UIAppearanceImplementationAdapter::Find(
    UIAppearanceImplementationKey source,
    UIAppearanceImplementationKey target) {
  if (g_adapters == nullptr) {
    return nullptr;
  }
  const auto found = g_adapters->find({source, target});
  return found != g_adapters->end() ? found->second : nullptr;
}

bool UIAppearanceImplementationAdapter::HasActiveAdapter(const UIAppearance& appearance,
                                                         UIAppearanceImplementationKey family) {
  // A record without an instance counts as the null family, the same key the null instance
  // carries.
  const UIAppearanceImplementationKey own =
      appearance.GetInstance() != nullptr ? appearance.GetInstance()->GetImplementation() : nullptr;
  // No adapter is needed within one family, and a null family is never adapted. For the null
  // appearance own is null, so any non-null family is looked up as (null, family).
  if (family == nullptr || family == own) {
    return false;
  }
  UIAppearanceImplementationAdapter* adapter = Find(own, family);
  // A registered but inactive adapter answers false, as does an unregistered pair.
  return adapter != nullptr && adapter->IsActive();
}

const UIAppearanceClassNames& GetAppearanceClassNames() {
  static const UIAppearanceClassNames names;
  return names;
}

CXStyleSheet::ValueMap UIAppearanceCXStyleSheetNative::Lookup(const Query& query) const {
  const UIAppearanceClassNames& names = GetAppearanceClassNames();
  ValueMap values;
  // Queries carrying an appearance take their colours from its table; any other query gets fixed
  // black on white, or white on black with darkmode.
  if (const auto* appearanceQuery = dynamic_cast<const UIAppearanceStyleSheetQuery*>(&query)) {
    const CXRefPtr<UIAppearanceColors> colors = appearanceQuery->GetAppearance().GetColors();
    const auto colorOf = [&colors](int32_t number) {
      // A record without a colour table yields default-constructed colours.
      return colors ? colors->GetColor(number) : CXColor();
    };
    CXColor background = colorOf(kColorControlBackground);
    if (query.Contains(names.selectedRow)) {
      values.SetColor(names.textColor, colorOf(kColorSelectedRowText));
      background = colorOf(kColorSelectedRowBackground);
    } else {
      values.SetColor(names.textColor, colorOf(kColorText));
    }
    values.SetColor(names.backgroundColor,
                    appearanceQuery->IsWindowless() ? CXColor(0.0f, 0.0f, 0.0f, 0.0f) : background);
  } else if (query.Contains(names.darkmode)) {
    values.SetColor(names.textColor, CXColor(1.0f, 1.0f, 1.0f, 1.0f));
    values.SetColor(names.backgroundColor, CXColor(0.0f, 0.0f, 0.0f, 1.0f));
  } else {
    values.SetColor(names.textColor, CXColor(0.0f, 0.0f, 0.0f, 1.0f));
    values.SetColor(names.backgroundColor, CXColor(1.0f, 1.0f, 1.0f, 1.0f));
  }
  // Checked before hyperlink, so a query with both classes is underlined but keeps the text colour
  // set above instead of the link colour.
  if (query.Contains(names.hyperlinkMouseOver)) {
    values.SetTrue(names.underline);
  } else if (query.Contains(names.hyperlink)) {
    // Only the query's darkmode class picks the link colour, even when an appearance table
    // supplied the other colours. Example: hyperlink plus darkmode gives (0.4, 0.4, 1, 1),
    // underlined.
    values.SetColor(names.textColor, query.Contains(names.darkmode)
                                         ? CXColor(0.4f, 0.4f, 1.0f, 1.0f)
                                         : CXColor(0.2f, 0.2f, 0.8f, 1.0f));
    values.SetTrue(names.underline);
  }
  return values;
}
