// CXTextStyle.h - how a piece of text looks (face, size, flags, colour, alignment, weight),
// its shared GDI font, and the measuring of text in that style.
//
// A style is a value; copies share the lazily made font. Fonts and measurements are kept in
// a CXTextStyleCache, one per owner. Threads: a style and the cache it uses belong to one
// thread at a time; font references are exchanged under the ReferenceLock.
#pragma once

#include "graphics/CXColor.h"
#include "graphics/CXStyleSheet.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/DynamicReferenceCount.h"

#include <windows.h>

#include <cstdint>

class CXTextStyleCache;

// The keys a style reads from a style-sheet answer.
struct CXTextStyleKeys {
  CXString font = "font";
  CXString size = "size";
  CXString bold = "bold";
  CXString italic = "italic";
  CXString underline = "underline";
  CXString strikethrough = "strikethrough";
  CXString color = "color";
  CXString textColor = "text-color";
  CXString align = "align";
  CXString weight = "weight";
};
const CXTextStyleKeys& GetTextStyleKeys();

// "…" (U+2026), the mark of a cut text.
const CXString& GetEllipsisText();
inline constexpr uint32_t kEllipsisCharacter = 0x2026;

class CXTextStyle {
 public:
  // Flag bits.
  static constexpr uint8_t kBold = 0x1;
  static constexpr uint8_t kItalic = 0x2;
  static constexpr uint8_t kUnderline = 0x4;
  static constexpr uint8_t kStrikethrough = 0x8;

  // What MeasureCharacter measures.
  static constexpr int kMeasureWidth = 1;
  static constexpr int kMeasureHeight = 2;

  // A GDI font and the display context it is measured on; both are deleted with it.
  class HFONTRef final : public DynamicReferenceCount {
   public:
    explicit HFONTRef(HFONT font) : m_font(font) {}

    HFONT GetHandle() const { return m_font; }
    // Made on first use on the display device; stays null while the font handle is null.
    HDC GetMeasuringDC();

   private:
    ~HFONTRef() override;

    HFONT m_font;                 // Owned.
    HDC m_measuringDC = nullptr;  // Owned; made once.
  };

  // Size 0, no flags, no face, opaque black, left-aligned, weight 0, no font.
  CXTextStyle() = default;
  // Copies the values and shares the font and its cache.
  CXTextStyle(const CXTextStyle& other);
  CXTextStyle& operator=(const CXTextStyle& other) {
    Assign(other);
    return *this;
  }
  ~CXTextStyle();

  // ---- Values ----
  // Stored as they are: after a change of face, size or flags the caller calls ReleaseFont.
  int32_t GetSize() const { return m_size; }
  void SetSize(int32_t size) { m_size = size; }
  uint8_t GetFlags() const { return m_flags; }
  void SetFlags(uint8_t flags) { m_flags = flags & 0xF; }
  bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
  void SetFlag(uint8_t flag, bool on) { SetFlags(on ? (m_flags | flag) : (m_flags & ~flag)); }
  const CXString& GetFontName() const { return m_fontName; }
  void SetFontName(const CXString& name) { m_fontName = name; }
  const CXColor& GetColor() const { return m_color; }
  void SetColor(const CXColor& color) { m_color = color; }
  // 0 left, 1 centre, 2 right.
  int32_t GetAlign() const { return m_align; }
  void SetAlign(int32_t align) { m_align = align; }
  float GetWeight() const { return m_weight; }
  // Clamped to -1 ... 1 (a NaN is kept); a changed weight drops the font.
  void SetWeight(float weight);

  // Nothing when other is this style; else drops the font, copies the values and shares
  // other's font and cache.
  void Assign(const CXTextStyle& other);
  // Overlays other: its face when it has one, its size when not 0, its flags, colour,
  // alignment and weight always. Shares its font only when both face and size came from it.
  void MergeFrom(const CXTextStyle& other);
  // Takes the values a style-sheet answer holds; absent keys leave their fields alone. A
  // present "color" that is no colour gives opaque white. Only the weight drops the font.
  void LoadFromDNValue(const CXStyleSheet::ValueMap& values);

  // All values equal (a NaN colour channel counts as different).
  static bool Equals(const CXTextStyle& a, const CXTextStyle& b);
  // Size, bold, italic, strikethrough, face and alignment equal: the text lays out the same.
  static bool EqualsForLayout(const CXTextStyle& a, const CXTextStyle& b);
  // The order of the font map: size (unsigned), flags, face, colour, alignment, weight.
  static bool Less(const CXTextStyle& a, const CXTextStyle& b);

  // ---- Font ----
  void ReleaseFont();
  // Makes the font when there is none: from the cache when it holds one for this style,
  // else with GDI (then kept in the cache). The cache may be null. A font GDI refuses leaves
  // the style without one.
  void CreateFont(CXTextStyleCache* cache);
  // Keeps a font of the same cache (or any font when cache is null); drops one of another
  // cache; then CreateFont.
  void EnsureFont(CXTextStyleCache* cache);
  // EnsureFont, then the font; null when none could be made.
  const CXRefPtr<HFONTRef>& GetFont(CXTextStyleCache* cache);
  void ShareFont(const CXTextStyle& from);
  CXTextStyleCache* GetFontCache() const { return m_fontCache; }

  // ---- Measuring (UTF-8 text; each undecodable byte measures as "?") ----
  // False only when no font can be made. A side not asked for reports 0.
  bool MeasureCharacter(uint32_t character,
                        double& width,
                        double& height,
                        uint32_t context,
                        CXTextStyleCache* cache,
                        int what);
  // The sum of the character widths.
  double MeasureStringWidth(CXStringArgument text, CXTextStyleCache* cache);
  // The height of the text word-wrapped at limit pixels; measures every character afresh.
  double MeasureWrappedHeight(CXStringArgument text, double limit);
  // How many leading bytes fit in limit pixels, always a whole number of characters; when
  // the text must be cut and suffix is not 0, room is left for that character. The width of
  // the last measurement goes to measuredWidth when given.
  int64_t FitStringToWidth(CXStringArgument text,
                           uint32_t limit,
                           uint32_t suffix,
                           CXTextStyleCache* cache,
                           double* measuredWidth);
  // The text shortened to limit pixels, "…" marking the cut when asked. Alignment 2 and 3
  // keep the end of the text, the others its start. A text that fits is returned whole.
  CXString ClipStringToWidth(CXStringArgument text,
                             uint32_t limit,
                             CXTextStyleCache* cache,
                             bool addEllipsis);
  // tmAscent, tmDescent, tmInternalLeading; false (and zeros) without a font or metrics.
  bool GetFontMetrics(int32_t& ascent,
                      int32_t& descent,
                      int32_t& internalLeading,
                      CXTextStyleCache* cache);

 private:
  friend class CXTextStyleCache;  // Its font keys hold the font they map to.

  int32_t m_size = 0;  // Pixels; the font's character height is -size. 0: not set.
  uint8_t m_flags = 0;
  CXString m_fontName;  // UTF-8; empty: not set.
  CXColor m_color{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t m_align = 0;
  float m_weight = 0.0f;  // Part of the identity, not of the font.
  CXRefPtr<HFONTRef> m_font;
  CXTextStyleCache* m_fontCache = nullptr;  // The cache m_font came from; its owner keeps it.
};
