// CXTextStyle.cpp - text-style values, their order and equalities, and their fonts.
#include "graphics/CXTextStyle.h"

#include "graphics/CXTextStyleCache.h"
#include "graphics/ZarnGdiCalls.h"
#include "foundation/CXLockPool.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXUnicode.h"

#include <cmath>
#include <cstring>

namespace {

// LOGFONTW keeps 32 units for the face, its terminator included.
constexpr int64_t kMaxFaceUnits = LF_FACESIZE - 1;

// A UTF-16 unit in D800 to DBFF opens a surrogate pair, so cutting the face right after it would
// leave half a character.
bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

const CXTextStyleKeys& GetTextStyleKeys() {
  static const CXTextStyleKeys keys;
  return keys;
}

const CXString& GetEllipsisText() {
  static const CXString ellipsis("\xE2\x80\xA6");
  return ellipsis;
}

// Each HFONTRef owns both handles, so the last reference to it frees the GDI font and its
// measuring context together.
CXTextStyle::HFONTRef::~HFONTRef() {
  if (m_font != nullptr) {
    ::DeleteObject(m_font);
  }
  if (m_measuringDC != nullptr) {
    ::DeleteDC(m_measuringDC);
  }
}

// If CreateDCW fails, the context stays null and the next call tries again. With a null font, no
// context is made.
HDC CXTextStyle::HFONTRef::GetMeasuringDC() {
  if (m_measuringDC == nullptr && m_font != nullptr) {
    m_measuringDC = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  }
  return m_measuringDC;
}

// m_font is a counted reference, so the copy and the original use one HFONTRef. m_fontCache is
// copied as a plain pointer.
CXTextStyle::CXTextStyle(const CXTextStyle& other)
    : m_size(other.m_size),
      m_flags(other.m_flags),
      m_fontName(other.m_fontName),
      m_color(other.m_color),
      m_align(other.m_align),
      m_weight(other.m_weight),
      m_font(other.m_font),
      m_fontCache(other.m_fontCache) {}

CXTextStyle::~CXTextStyle() {
  ReleaseFont();
}

void CXTextStyle::SetWeight(float weight) {
  // Example: 1.5 is stored as 1, -3 as -1 and 0.25 as it is. A NaN fails both tests and passes
  // through unchanged.
  float clamped = weight;
  if (weight < -1.0f) {
    clamped = -1.0f;
  } else if (weight > 1.0f) {
    clamped = 1.0f;
  }
  // Equal floats keep the font; a NaN on either side never compares equal.
  if (clamped == m_weight) {
    return;
  }
  m_weight = clamped;
  // The weight is part of Less and of the cache key, so this style's key has changed and the old
  // font no longer belongs to it.
  ReleaseFont();
}

void CXTextStyle::Assign(const CXTextStyle& other) {
  // Without this test, ReleaseFont would drop this style's own font before ShareFont could copy it
  // back.
  if (&other == this) {
    return;
  }
  ReleaseFont();
  m_size = other.m_size;
  m_flags = other.m_flags;
  m_fontName = other.m_fontName;
  m_color = other.m_color;
  m_align = other.m_align;
  m_weight = other.m_weight;
  ShareFont(other);
}

void CXTextStyle::MergeFrom(const CXTextStyle& other) {
  if (&other == this) {
    return;
  }
  ReleaseFont();
  const bool nameFromOther = other.m_fontName.IsNotEmpty();
  const bool sizeFromOther = other.m_size != 0;
  // Example: merging {face "", size 14, bold} into {face F, size 12} gives F at 14, bold, with no
  // font shared.
  if (nameFromOther) {
    m_fontName = other.m_fontName;
  }
  if (sizeFromOther) {
    m_size = other.m_size;
  }
  m_flags = other.m_flags;
  m_color = other.m_color;
  m_align = other.m_align;
  m_weight = other.m_weight;
  // Otherwise the merged face or size can differ from other's, so other's font would not match.
  // The style then stays without a font until EnsureFont.
  if (nameFromOther && sizeFromOther) {
    ShareFont(other);
  }
}

void CXTextStyle::LoadFromDNValue(const CXStyleSheet::ValueMap& values) {
  const CXTextStyleKeys& keys = GetTextStyleKeys();
  if (const DNData* font = values.Find(keys.font)) {
    m_fontName = font->GetString(CXString());
  }
  if (const DNData* size = values.Find(keys.size)) {
    m_size = size->GetInt(0);
  }
  // Each flag key that is present sets or clears only its own bit, through SetFlag, which keeps
  // the low four bits.
  const struct {
    const CXString* key;
    uint8_t flag;
  } kFlagKeys[] = {{&keys.bold, kBold},
                   {&keys.italic, kItalic},
                   {&keys.underline, kUnderline},
                   {&keys.strikethrough, kStrikethrough}};
  for (const auto& entry : kFlagKeys) {
    if (const DNData* value = values.Find(*entry.key)) {
      SetFlag(entry.flag, value->GetBool(false));
    }
  }
  // color wins over text-color when both are present.
  const DNData* color = values.Find(keys.color);
  if (color == nullptr) {
    color = values.Find(keys.textColor);
  }
  if (color != nullptr) {
    CXColor read;
    m_color = color->GetColor(read) ? read : CXColor(1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (const DNData* align = values.Find(keys.align)) {
    const CXString word = align->GetString(CXString());
    const char* const kWords[] = {"left", "center", "right"};
    // The match ignores case, so "Center" gives 1. A word that matches none leaves m_align as it
    // was.
    for (int32_t index = 0; index < 3; ++index) {
      if (EqualsNoCase(word, kWords[index])) {
        m_align = index;
      }
    }
  }
  if (const DNData* weight = values.Find(keys.weight)) {
    // Going through SetWeight clamps the value, and a changed weight drops the font.
    SetWeight(weight->GetFloat(0.0f));
  }
}

bool CXTextStyle::Equals(const CXTextStyle& a, const CXTextStyle& b) {
  return a.m_size == b.m_size && a.m_flags == b.m_flags && a.m_fontName == b.m_fontName &&
         CXColor::Equals(a.m_color, b.m_color) && a.m_align == b.m_align &&
         a.m_weight == b.m_weight;
}

bool CXTextStyle::EqualsForLayout(const CXTextStyle& a, const CXTextStyle& b) {
  // Underline, colour and weight are not compared, so styles that differ only in these lay out
  // alike.
  constexpr uint8_t kLayoutFlags = kBold | kItalic | kStrikethrough;
  return a.m_size == b.m_size && (a.m_flags & kLayoutFlags) == (b.m_flags & kLayoutFlags) &&
         a.m_fontName == b.m_fontName && a.m_align == b.m_align;
}

bool CXTextStyle::Less(const CXTextStyle& a, const CXTextStyle& b) {
  // Sizes compare as unsigned, so a negative size sorts after every positive one: -1 becomes
  // 4294967295.
  const uint32_t sizeA = static_cast<uint32_t>(a.m_size);
  const uint32_t sizeB = static_cast<uint32_t>(b.m_size);
  if (sizeA != sizeB) {
    return sizeA < sizeB;
  }
  // At the first flag where the two differ, the style without that flag sorts first.
  for (const uint8_t flag : {kBold, kItalic, kUnderline, kStrikethrough}) {
    const bool hasA = a.HasFlag(flag);
    const bool hasB = b.HasFlag(flag);
    if (hasA != hasB) {
      return hasB;
    }
  }
  if (a.m_fontName.Less(b.m_fontName)) {
    return true;
  }
  if (b.m_fontName.Less(a.m_fontName)) {
    return false;
  }
  if (CXColor::Less(a.m_color, b.m_color)) {
    return true;
  }
  if (CXColor::Less(b.m_color, a.m_color)) {
    return false;
  }
  if (a.m_align != b.m_align) {
    return a.m_align < b.m_align;
  }
  return a.m_weight < b.m_weight;
}

void CXTextStyle::ReleaseFont() {
  m_font.Reset();  // Taken out under the ReferenceLock, dropped outside it.
  m_fontCache = nullptr;
}

void CXTextStyle::ShareFont(const CXTextStyle& from) {
  if (&from == this) {
    return;
  }
  m_font = from.m_font;
  m_fontCache = from.m_fontCache;
}

void CXTextStyle::CreateFont(CXTextStyleCache* cache) {
  // An existing font is kept even when cache differs; dropping a font of another cache is
  // EnsureFont's job.
  if (m_font) {
    return;
  }
  // The cache is recorded before the lookup and kept even when GDI refuses the font, so
  // EnsureFont's cache test sees it.
  m_fontCache = cache;
  if (cache != nullptr) {
    CXRefPtr<HFONTRef> found = cache->FindFont(*this);
    if (found) {
      m_font = std::move(found);
      return;
    }
  }
  // The face goes to GDI as UTF-16, cut to what LOGFONTW holds and never mid-pair.
  wchar_t face[LF_FACESIZE] = {};
  const CXStringUTF16 wideName(m_fontName);
  // Example: a 40-unit name keeps 31 units. If the 31st is a high surrogate it is zeroed, leaving
  // 30 units and the terminator.
  int64_t units = std::min<int64_t>(wideName.GetUnitCount(), kMaxFaceUnits);
  std::memcpy(face, wideName.c_str(), static_cast<size_t>(units) * sizeof(wchar_t));
  if (units == kMaxFaceUnits && IsHighSurrogate(face[units - 1])) {
    face[--units] = 0;
  }
  // A negative LOGFONT height asks for a character height, so size 12 asks for 12. Only bold maps
  // to a GDI weight; m_weight is not passed.
  const HFONT handle = GetZarnGdiCalls().createFont(
      -m_size, 0, 0, 0, HasFlag(kBold) ? FW_BOLD : FW_NORMAL, HasFlag(kItalic) ? TRUE : FALSE,
      HasFlag(kUnderline) ? TRUE : FALSE, HasFlag(kStrikethrough) ? TRUE : FALSE, DEFAULT_CHARSET,
      OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, face);
  if (handle == nullptr) {
    return;
  }
  m_font = CXRefPtr<HFONTRef>::Adopt(new HFONTRef(handle));
  if (cache != nullptr) {
    // The font is stored under this style's key, so later styles that differ only in colour find
    // the same HFONTRef.
    cache->AddFont(*this, m_font);
  }
}

void CXTextStyle::EnsureFont(CXTextStyleCache* cache) {
  // A font made with no cache has a null m_fontCache, so the first call with a cache replaces it
  // with that cache's font.
  if (m_font && cache != nullptr && cache != m_fontCache) {
    ReleaseFont();
  }
  if (!m_font) {
    CreateFont(cache);
  }
}

const CXRefPtr<CXTextStyle::HFONTRef>& CXTextStyle::GetFont(CXTextStyleCache* cache) {
  EnsureFont(cache);
  return m_font;
}
