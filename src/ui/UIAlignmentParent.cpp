// UIAlignmentParent.cpp - localising keys through the chain of alignment parents, loading a
// UX description into an element, named text styles, and resources next to the description.
#include "ui/UIAlignmentParent.h"

#include "graphics/CXColor.h"
#include "concurrency/CXThread.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/UIElement.h"
#include "ui/UIThreadState.h"
#include "ui/UIWindowLayer.h"
#include "datanodes/DNData.h"
#include "datanodes/DNValue.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"

#include <algorithm>
#include <string_view>

namespace {

// Looks the key up among the folder's direct children only; a key that is absent counts as missing
// even when other children exist.
bool HasChild(DNValueRef folder, const char* key) {
  return !folder->FindChild(DNData::FromString(key))->IsAtEnd();
}

// A component Windows could read as "..": two or more dots, maybe with trailing dots and
// spaces, which the system strips from names.
bool IsParentComponent(std::string_view component) {
  // The component must begin with two dots and hold nothing but dots and spaces: "..", "..." and
  // ".. " are parent components; "..a" fails the second test and "a.." the first.
  if (component.find("..") != 0) {
    return false;
  }
  return component.find_first_not_of(". ") == std::string_view::npos;
}

// The reference "$(key)" as the resolver receives it, without its "$(" and ")".
CXString ReferencedKey(const CXString& reference) {
  std::string_view text = reference.AsArgument().AsStringView();
  // Strips the wrapper only when both ends are present, so "$(title)" becomes "title"; a text not
  // in that form is used as it stands.
  if (text.size() >= 3 && text.substr(0, 2) == "$(" && text.back() == ')') {
    text = text.substr(2, text.size() - 3);
  }
  return CXString(CXStringArgument(text));
}

// Applies one boolean flag attribute of a text style; a changed flag drops the font.
void ApplyFlag(CXTextStyle& style, DNValueRef attributes, const char* key, uint8_t flag) {
  // An attribute the entry does not name leaves the flag inherited from the default style.
  if (!HasChild(attributes, key)) {
    return;
  }
  const bool on = FindChildValue(attributes, key)->GetBool(false);
  // Only a real change releases the font, so the GetFont call at the end of LoadTextStyles makes a
  // new font just for styles that differ from the one they were copied from.
  if (style.HasFlag(flag) != on) {
    style.SetFlag(flag, on);
    style.ReleaseFont();
  }
}

CXGlobal<CXUIElementFactory_Native_CXAlignmentParent> g_alignmentParentFactory;

// The thread's stand-by parent; trivially destructible, so emulated TLS needs no destructor.
thread_local UIAlignmentParent_LegacySupportDummy* t_dummy = nullptr;

}  // namespace

// ---- UIElementLocalisationMixin ----

UIElementLocalisationMixin* UIElementLocalisationMixin::FindForElement(UIElement* element) {
  // The walk starts at the element itself, so an element that is a localisation parent answers for
  // its own children and for itself.
  for (UIElement* walk = element; walk != nullptr; walk = walk->GetParent()) {
    if (auto* mixin = dynamic_cast<UIElementLocalisationMixin*>(walk)) {
      return mixin;
    }
  }
  return nullptr;
}

// ---- UIAlignmentParent ----

UIAlignmentParent::UIAlignmentParent() = default;

UIAlignmentParent::~UIAlignmentParent() = default;

UIAlignmentParent* UIAlignmentParent::FindForElement(UIElement* element) {
  // The search stops at the first localisation parent; when that one is no alignment parent the
  // result is null, even if an alignment parent sits further up.
  return dynamic_cast<UIAlignmentParent*>(UIElementLocalisationMixin::FindForElement(element));
}

// Without any alignment parent above the element, the key goes straight to the global table and no
// "$(key)" references are expanded.
CXString UIAlignmentParent::LocaliseElementString(UIElement* element, const CXString& key) {
  if (UIAlignmentParent* parent = FindForElement(element)) {
    return parent->LocaliseString(key, nullptr);
  }
  return ::LookupLocalisedString(key);
}

// Example: this parent A sits inside B, and only B holds "greeting" = "Hello $(name)". A misses, B
// answers, and "$(name)" is then looked up from A again, so A's own "name" wins over B's.
CXString UIAlignmentParent::LocaliseString(const CXString& key,
                                           const CXLocalisedStringRecursionGuard* guard) {
  CXString text;
  UIAlignmentParent* parent = this;
  // Each level tries its own table first. When no outer parent remains, the global table fills
  // text and the loop ends.
  while (!parent->FindOwnString(key, text)) {
    UIAlignmentParent* outer = parent->FindLocalisationParent();
    if (outer == nullptr) {
      // The break ends the loop whatever an override returns. The base version always fills text.
      static_cast<void>(parent->LookupLocalisedString(key, text));  // Always answers.
      break;
    }
    parent = outer;
  }
  // The references in the text are resolved through this parent again; each level adds its
  // reference to the guard, so a reference back to a key being expanded stays as it is.
  ExpandLocalisedReferences(
      text,
      [this](const CXString& reference, CXStringEdit& replacement,
             const CXLocalisedStringRecursionGuard* enclosing) {
        // The new guard chains onto the enclosing one, so an expansion nested several levels deep
        // sees every reference above it and stops at a cycle.
        const CXLocalisedStringRecursionGuard inner(enclosing, reference);
        // Recurses through this parent with the inner guard. Example: "Hello $(name)" with "name"
        // = "Ann" gives "Hello Ann".
        replacement.AppendArgument(LocaliseString(ReferencedKey(reference), &inner).AsArgument());
        return true;
      },
      guard);
  return text;
}

bool UIAlignmentParent::FindOwnString(const CXString& key, CXString& text) {
  // Exact key match only; there is no fallback inside the own table.
  const auto found = m_strings.find(key);
  if (found == m_strings.end()) {
    return false;
  }
  text = found->second;
  return true;
}

bool UIAlignmentParent::LookupLocalisedString(const CXString& key, CXString& text) {
  text = ::LookupLocalisedString(key);
  return true;
}

// The walk starts at the element's parent, not at the element. A control that is its own alignment
// parent would otherwise find itself, and the loop in LocaliseString would never end.
UIAlignmentParent* UIAlignmentParent::FindLocalisationParent() {
  UIElement* element = GetElement();
  // A stand-by parent has no element and so no outer parent; its lookups end at the global table.
  if (element == nullptr) {
    return nullptr;
  }
  for (UIElement* walk = element->GetParent(); walk != nullptr; walk = walk->GetParent()) {
    if (dynamic_cast<UIElementLocalisationMixin*>(walk) != nullptr) {
      // The first localisation parent decides; one that is no alignment parent ends the walk.
      return dynamic_cast<UIAlignmentParent*>(walk);
    }
  }
  return nullptr;
}

void UIAlignmentParent::SetOwnString(const CXString& key, const CXString& text) {
  // A second text for the same key replaces the first.
  m_strings[key] = text;
}

UIAlignmentContainer* UIAlignmentParent::GetRootContainer() const {
  return m_rootContainer.Get();
}

const CXTextStyle& UIAlignmentParent::GetTextStyle(CXStringArgument name) const {
  // The returned reference points into the named styles or the default style, so it stays valid
  // only until the next LoadUXDescription replaces them.
  const auto found = m_textStyles.find(CXString(name));
  return found != m_textStyles.end() ? found->second : m_defaultTextStyle;
}

void UIAlignmentParent::LoadUXDescription(CXStringArgument folder,
                                          DNValueRef description,
                                          UIElement* parentElement,
                                          CXStringArgument defaultDebugName) {
  // Without an element nothing changes, not even the folder.
  UIElement* const element = GetElement();
  if (element == nullptr) {
    return;
  }
  // All removals and building below happen inside one autolayout batch; the batch closes near the
  // end of the load, after the constraints are unlocked.
  UIElement::BeginAutolayoutBatch();
  bool pendingParentPushed = false;
  uint64_t pendingToken = 0;
  // The element is given parentElement as a pending parent only when it is unattached and has no
  // pending parent yet; the token undoes exactly this push at the end.
  if (parentElement != nullptr && element->GetParent() == nullptr &&
      UIElement::GetPendingParent(element) == nullptr) {
    pendingToken = UIElement::PushPendingParent(element, parentElement);
    pendingParentPushed = true;
  }

  // The folder is set before the root reads the description, so resources loaded during the build
  // resolve against the new folder.
  m_folder = CXString(folder);
  // Every existing child, including the root container of an earlier load, is detached and
  // destroyed.
  while (UIElement* child = element->GetFirstChild()) {
    child->RemoveFromParent();
    child->Destroy();
  }

  // Named styles start as a copy of the enclosing alignment parent's, when parentElement is one
  // other than this parent. The description's own styles then replace inherited ones of the same
  // name.
  m_textStyles.clear();
  if (auto* enclosing = dynamic_cast<UIAlignmentParent*>(parentElement)) {
    if (enclosing != this) {
      m_textStyles = enclosing->m_textStyles;
    }
  }

  // Without "debug-name" the caller's default name is used.
  const CXString debugName =
      FindChildValue(description, "debug-name")->GetString(CXString(defaultDebugName));
  auto* root = new UIAlignmentContainer(debugName.AsArgument());
  m_rootContainer.Set(root);
  root->Create();
  root->SetName("*");
  root->LockConstraints();
  root->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);
  // Clipping follows whether the element draws in its parent.
  root->SetClipToBounds(element->DrawsInParent());
  element->AddChild(root, nullptr);

  // Read after the root is attached, so it is the root's style as placed under the element; every
  // named style is built from it.
  m_defaultTextStyle = root->GetTextStyle();
  LoadTextStyles(m_defaultTextStyle, m_textStyles, FindChildValue(description, "text-styles"),
                 element);
  // Runs after the named styles are loaded, so they are in place while the root reads the
  // description.
  root->LoadUXDescription(description, this);

  // The base parent has no windowable, so the window attributes and the minimum-size callback
  // apply only to parents that supply one.
  if (CXUIWindowable* windowable = GetWindowable()) {
    ApplyWindowAttributes(windowable, FindChildValue(description, "window"));
    UIElement::ProcessAutolayout(element, "UIAlignmentParent::LoadUXDescription", [this](uint32_t) {
      // Both are fetched again when the callback runs, because the window or the root container
      // may be gone by then.
      CXUIWindowable* target = GetWindowable();
      UIAlignmentContainer* content = GetRootContainer();
      if (target != nullptr && content != nullptr) {
        UIWindowLayer::Get().ApplyContentMinimumSize(
            target, content->GetMetric(UIElementMetric::MinimumWidth, nullptr),
            content->GetMetric(UIElementMetric::MinimumHeight, nullptr));
      }
    });
  }
  // An enclosing alignment container is told so it can account for the replaced content.
  if (auto* enclosingContainer = dynamic_cast<UIAlignmentContainer*>(element->GetParent())) {
    enclosingContainer->NotifyChildBoundsChanged();
  }
  // The load may have replaced the root (a nested load of this parent); unlock the one that
  // is still watched only if it is the container locked above.
  if (m_rootContainer.Get() == root) {
    root->UnlockConstraints(true);
  }
  // The batch closes before the pending parent is popped, so the layout it triggers still sees
  // that parent.
  UIElement::EndAutolayoutBatch();
  if (pendingParentPushed) {
    UIElement::PopPendingParent(pendingToken);
  }
}

void UIAlignmentParent::ApplyWindowAttributes(CXUIWindowable* windowable, DNValueRef window) {
  if (windowable == nullptr) {
    return;
  }
  UIWindowAttributes attributes;
  // A window folder without "resizable" gives a resizable window.
  attributes.resizable = FindChildValue(window, "resizable")->GetBool(true);
  attributes.title = LocaliseString(FindChildValue(window, "title")->GetString(CXString()), nullptr);
  // hasBorderInset is set only when the attribute exists, and then to whether it converted to a
  // box; otherwise it keeps the default of UIWindowAttributes.
  if (HasChild(window, "border-inset")) {
    attributes.hasBorderInset =
        FindChildValue(window, "border-inset")->GetData().GetBox2i(attributes.borderInset);
  }
  // Unlike the title, the settings label is passed on without localisation.
  attributes.settingsLabel = FindChildValue(window, "settings-label")->GetString(CXString());
  UIWindowLayer::Get().ApplyWindowAttributes(windowable, attributes);
}

void UIAlignmentParent::LoadTextStyles(const CXTextStyle& defaultStyle,
                                       TextStyleMap& styles,
                                       DNValueRef textStyles,
                                       UIElement* element) {
  // With no element, or an appearance without an instance, the fonts are made with a null cache.
  CXTextStyleCache* cache = nullptr;
  UIAppearance appearance;
  if (element != nullptr) {
    appearance = element->GetAppearance(nullptr);
    if (appearance.GetInstance() != nullptr) {
      cache = &appearance.GetInstance()->GetFontCache();
    }
  }
  // Entries are taken in the folder's order; a later entry with the same name replaces an earlier
  // one in the map.
  for (DNIteratorRef entry = textStyles->Begin(); !entry->IsAtEnd(); entry->Next()) {
    const CXString name = entry->GetKey()->GetString(CXString());
    const DNValueRef attributes = entry->GetValue();
    // Each entry starts from the default style, not from the entry before it.
    CXTextStyle style(defaultStyle);
    if (HasChild(attributes, "font")) {
      const CXString font = FindChildValue(attributes, "font")->GetString(CXString());
      if (font != style.GetFontName()) {
        style.SetFontName(font);
        style.ReleaseFont();
      }
    }
    if (HasChild(attributes, "size")) {
      // A value that does not read as an integer gives 0.
      const int32_t size = FindChildValue(attributes, "size")->GetInt(0);
      if (size != style.GetSize()) {
        style.SetSize(size);
        style.ReleaseFont();
      }
    }
    ApplyFlag(style, attributes, "bold", CXTextStyle::kBold);
    ApplyFlag(style, attributes, "italic", CXTextStyle::kItalic);
    ApplyFlag(style, attributes, "underline", CXTextStyle::kUnderline);
    ApplyFlag(style, attributes, "strikethrough", CXTextStyle::kStrikethrough);
    if (HasChild(attributes, "color")) {
      CXColor color;
      // A colour that does not convert leaves the default colour.
      if (FindChildValue(attributes, "color")->GetData().GetColor(color)) {
        style.SetColor(color);
      }
    }
    if (HasChild(attributes, "align")) {
      const CXString align = FindChildValue(attributes, "align")->GetString(CXString());
      // Only "left", "center" and "right" are known; any other value keeps the default alignment.
      if (align == "left") {
        style.SetAlign(0);
      } else if (align == "center") {
        style.SetAlign(1);
      } else if (align == "right") {
        style.SetAlign(2);
      }
    }
    if (HasChild(attributes, "weight")) {
      // Clamped into [-1, 1]: 1.5 becomes 1.0 and -3 becomes -1.0.
      style.SetWeight(
          std::clamp(FindChildValue(attributes, "weight")->GetFloat(0.0f), -1.0f, 1.0f));
    }
    static_cast<void>(style.GetFont(cache));  // Made now, so drawing finds it in the cache.
    styles[name] = style;
  }
}

// ---- Resources next to the description ----

bool UIAlignmentParent::IsContainedResourceName(CXStringArgument name) {
  const std::string_view text = name.AsStringView();
  // Empty names, names starting with '/', names holding '\' or ':', and absolute paths are refused
  // before any component is looked at.
  if (text.empty() || text.front() == '/' || text.find('\\') != std::string_view::npos ||
      text.find(':') != std::string_view::npos || IsAbsolutePath(name)) {
    return false;
  }
  // Splits at each '/'. Example "img/../x": "img", then "..", which refuses the name. For "a/b",
  // start moves 0, 2, 4 and stops once past the length 3; a trailing '/' yields one last empty
  // component.
  size_t start = 0;
  while (start <= text.size()) {
    // The last component has no '/' after it; min turns npos into the text's end.
    const size_t end = std::min(text.find('/', start), text.size());
    if (IsParentComponent(text.substr(start, end - start))) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool UIAlignmentParent::ResourcePath(CXStringArgument name,
                                     const char* caller,
                                     CXString& path) const {
  if (!IsContainedResourceName(name)) {
    // The caller's name is put in first and "%%" becomes "%s" for the resource name, for example
    // "UIAlignmentParent::LoadImage> refused resource name %s".
    LogFormatted1Str(FormatString("UIAlignmentParent::%s> refused resource name %%s", caller),
                     name);
    return false;
  }
  path = m_folder;
  AppendPathComponent(path, name);
  return true;
}

CXRefPtr<UIBitmap> UIAlignmentParent::LoadBitmap(CXStringArgument name) {
  CXString path;
  if (!ResourcePath(name, "LoadBitmap", path)) {
    // A refused name gives an empty reference without touching the file system.
    return CXRefPtr<UIBitmap>();
  }
  return UIBitmap::GetForPath(path);
}

CXRefPtr<CXImage> UIAlignmentParent::LoadImage(CXStringArgument name) {
  CXString path;
  if (!ResourcePath(name, "LoadImage", path)) {
    return CXRefPtr<CXImage>();
  }
  return CXImage::LoadFromFile(path, CXString());  // The type follows the extension.
}

DNValueRef UIAlignmentParent::OpenResourceStream(CXStringArgument name) {
  CXString path;
  if (!ResourcePath(name, "OpenResourceStream", path)) {
    // A refused name and a file that cannot be opened both give the tree read from an empty text,
    // so callers always receive a tree.
    return TextConfig::ReadFromString(CXString());
  }
  CXStreamFile stream;
  if (!stream.Open(path, CXStreamFileMode::ReadExisting)) {
    return TextConfig::ReadFromString(CXString());
  }
  return TextConfig::ReadFromStream(&stream);
}

// ---- CXUIElementFactory_Native_CXAlignmentParent ----

CXUIElementFactory_Native_CXAlignmentParent::CXUIElementFactory_Native_CXAlignmentParent()
    : CXUIElementFactory(nullptr, "CXAlignmentParent", "") {}

UIElement* CXUIElementFactory_Native_CXAlignmentParent::Create(
    UIElement* parent,
    DNValueRef description,
    UIAlignmentParent* /*alignmentParent*/) {
  // The enclosing alignment parent passed in is not used; the new control acts as its own.
  auto* control = new UIAlignmentParentCustomControl();
  control->Create();
  if (parent != nullptr) {
    // Inserted before the parent's current first child.
    parent->AddChild(control, parent->GetFirstChild());
  }
  if (FindChildValue(description, "transparent")->GetBool(false)) {
    control->SetWindowKind(kWindowKindParentPainted);
  }
  return control;
}

// ---- UIAlignmentParent_LegacySupportDummy ----

UIAlignmentParent* UIAlignmentParent_LegacySupportDummy::GetForThread() {
  // A current alignment parent in the thread state always wins; the dummy is used only when there
  // is none.
  UIThreadState& state = GetUIThreadState();
  if (state.alignmentParent != nullptr) {
    return state.alignmentParent;
  }
  // Made once per thread. The exit handler is registered on the current thread and clears the
  // pointer, so a later call on that thread would make a new one.
  if (t_dummy == nullptr) {
    t_dummy = new UIAlignmentParent_LegacySupportDummy();
    // A framework thread deletes its dummy when it ends; other threads keep it.
    CXThread::AddExitHandler(CXThread::GetCurrent(), [] {
      delete t_dummy;
      t_dummy = nullptr;
    });
  }
  // The dummy becomes the current parent, so later calls on this thread return it from the thread
  // state.
  state.alignmentParent = t_dummy;
  return t_dummy;
}
