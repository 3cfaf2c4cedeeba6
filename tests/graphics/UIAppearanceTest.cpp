// UIAppearanceTest.cpp - native colours, the native style sheet, the null appearance and the
// adapter registry.
#include "graphics/UIAppearance.h"

#include "foundation/CXThreadLocal.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

namespace {

// Reference colours for table rows and lookup defaults. kTransparent is all zero, alpha included.
const CXColor kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const CXColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const CXColor kTransparent(0.0f, 0.0f, 0.0f, 0.0f);

::testing::AssertionResult SameColor(const CXColor& actual, const CXColor& expected) {
  // Compares with CXColor::Equals and, on a mismatch, prints all four channels of the actual
  // colour.
  if (CXColor::Equals(actual, expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << actual.m_r << ", " << actual.m_g << ", "
                                       << actual.m_b << ", " << actual.m_a << ")";
}

// Builds the colour the native table should give for a system entry: each 0..255 byte of
// GetSysColor scaled to 0..1, fully opaque.
CXColor SystemColor(int index) {
  const DWORD value = ::GetSysColor(index);
  return CXColor(GetRValue(value) / 255.0f, GetGValue(value) / 255.0f, GetBValue(value) / 255.0f,
                 1.0f);
}

// Known numbers give fixed colours or live system colours and log nothing. Unknown numbers give
// black and log one line each.
TEST(UIAppearance, NativeColoursAnswerTheTableAndLogUnknownNumbers) {
  const CXRefPtr<UIAppearanceColors> colors = CXMakeRef<UIAppearanceColorsNative>();
  const struct {
    int32_t number;
    CXColor expected;
  } kCases[] = {
      {0, CXColor(0.94f, 0.94f, 0.94f)},
      {2, kBlack},
      {5, CXColor(0.97f, 0.97f, 0.97f)},
      {6, kWhite},
      {7, CXColor(205.0f / 255.0f, 232.0f / 255.0f, 1.0f)},
      {8, CXColor(217.0f / 255.0f, 217.0f / 255.0f, 217.0f / 255.0f)},
      {10, SystemColor(COLOR_HIGHLIGHTTEXT)},
      {13, SystemColor(COLOR_HIGHLIGHT)},
      {14, CXColor(0.75f, 0.75f, 0.8f)},
      {17, CXColor(100.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f)},
  };
  // Collects the log lines written while it lives, so the checks below see only the lines from
  // GetColor.
  TestLogCapture log;
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.number);
    EXPECT_TRUE(SameColor(colors->GetColor(row.number), row.expected));
  }
  EXPECT_TRUE(log.Lines().empty());

  // Both out-of-table cases fall back to black: 15 and 18 lie past the known numbers, and -1 is
  // negative.
  for (const int32_t unknown : {15, 18, -1}) {
    SCOPED_TRACE(unknown);
    EXPECT_TRUE(SameColor(colors->GetColor(unknown), kBlack));
  }
  const std::vector<std::string> expectedLines = {
      "UIAppearanceColorsNative::GetColor> unknown colorEnum=15",
      "UIAppearanceColorsNative::GetColor> unknown colorEnum=18",
      "UIAppearanceColorsNative::GetColor> unknown colorEnum=-1",
  };
  // One line per unknown number, in call order.
  EXPECT_EQ(log.Lines(), expectedLines);
}

// Lookups here use an appearance-aware query. Windowless queries get a transparent background, and
// the selected-row name switches to colours 3 and 7. When hyperlink_mouseover is added to
// hyperlink, the text keeps colour 2 and only the underline stays.
TEST(UIAppearance, NativeSheetAnswersAppearanceQueries) {
  const CXRefPtr<CXStyleSheet> sheet = CXMakeRef<UIAppearanceCXStyleSheetNative>();
  const UIAppearance& appearance = GetNullAppearance();
  const CXRefPtr<UIAppearanceColors> colors = appearance.GetColors();
  const struct {
    const char* name;
    bool windowless;
    std::vector<const char*> names;
    CXColor text;
    CXColor background;
    bool underline;
  } kCases[] = {
      {"Plain", false, {"desktop"}, colors->GetColor(2), colors->GetColor(0), false},
      {"SelectedRow",
       false,
       {"desktop", "selected-row"},
       colors->GetColor(3),
       colors->GetColor(7),
       false},
      {"Windowless", true, {"desktop"}, colors->GetColor(2), kTransparent, false},
      {"WindowlessSelectedRow", true, {"selected-row"}, colors->GetColor(3), kTransparent, false},
      {"MouseOverUnderlinesOnly",
       false,
       {"hyperlink", "hyperlink_mouseover"},
       colors->GetColor(2),
       colors->GetColor(0),
       true},
      {"Hyperlink", false, {"hyperlink"}, CXColor(0.2f, 0.2f, 0.8f), colors->GetColor(0), true},
      {"DarkHyperlink",
       false,
       {"hyperlink", "darkmode"},
       CXColor(0.4f, 0.4f, 1.0f),
       colors->GetColor(0),
       true},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // The second argument marks the element as windowless.
    UIAppearanceStyleSheetQuery query(appearance, row.windowless);
    for (const char* name : row.names) {
      query.AddName(name);
    }
    const CXStyleSheet::ValueMap answer = sheet->Lookup(query);
    EXPECT_TRUE(SameColor(answer.GetColor("text-color", kTransparent), row.text));
    // The half-grey default differs from every expected background, so a missing key fails the
    // check. A windowless row therefore proves the sheet stores transparent explicitly.
    EXPECT_TRUE(SameColor(answer.GetColor("background-color", CXColor(0.5f, 0.5f, 0.5f, 0.5f)),
                          row.background));
    EXPECT_EQ(answer.GetBool("underline"), row.underline);
    // The underline key exists only when it is true. Rows without underline leave it out entirely.
    EXPECT_EQ(answer.HasKey("underline"), row.underline);
  }
  // The native sheet reports itself non-empty.
  EXPECT_FALSE(sheet->IsEmpty());
}

// A plain Query carries no appearance. Here "darkmode" swaps the light defaults of black on white
// for white on black, and name matching is case-sensitive, so "DarkMode" stays light.
TEST(UIAppearance, NativeSheetAnswersPlainQueriesByDarkMode) {
  const CXRefPtr<CXStyleSheet> sheet = CXMakeRef<UIAppearanceCXStyleSheetNative>();
  const struct {
    const char* name;
    std::vector<const char*> names;
    CXColor text;
    CXColor background;
    bool underline;
  } kCases[] = {
      {"Light", {"desktop"}, kBlack, kWhite, false},
      {"Dark", {"desktop", "darkmode"}, kWhite, kBlack, false},
      {"DarkHyperlink", {"darkmode", "hyperlink"}, CXColor(0.4f, 0.4f, 1.0f), kBlack, true},
      {"DarkMouseOver", {"darkmode", "hyperlink_mouseover"}, kWhite, kBlack, true},
      {"CaseMatters", {"DarkMode"}, kBlack, kWhite, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    CXStyleSheet::Query query;
    for (const char* name : row.names) {
      query.AddName(name);
    }
    const CXStyleSheet::ValueMap answer = sheet->Lookup(query);
    EXPECT_TRUE(SameColor(answer.GetColor("text-color", kTransparent), row.text));
    EXPECT_TRUE(SameColor(answer.GetColor("background-color", kTransparent), row.background));
    EXPECT_EQ(answer.GetBool("underline"), row.underline);
  }
}

// GetNullAppearance always returns the same object. Its instance has no implementation, fonts or
// style name, but it still supplies colours and a non-empty sheet.
TEST(UIAppearance, NullAppearanceIsOneSharedRecord) {
  const UIAppearance& first = GetNullAppearance();
  EXPECT_EQ(&first, &GetNullAppearance());
  EXPECT_EQ(first.GetInstance(), &GetNullAppearanceInstance());
  EXPECT_EQ(first.GetInstance()->GetImplementation(), nullptr);
  EXPECT_TRUE(first.GetInstance()->IsOnOwnerThread());  // Any thread.
  ASSERT_TRUE(first.GetColors());
  ASSERT_TRUE(first.GetStyleSheet());
  EXPECT_FALSE(first.GetStyleSheet()->IsEmpty());
  EXPECT_EQ(first.GetDefaultText().GetSize(), 0);
  EXPECT_TRUE(first.GetDefaultText().GetFontName().IsEmpty());
  EXPECT_TRUE(first.GetStyleName().IsEmpty());

  // Completing a style puts its font into the instance's cache.
  CXTextStyle style;
  style.SetFontName("Tahoma");
  style.SetSize(12);
  const CXTextStyle completed = first.GetInstance()->CompleteTextStyle(style);
  // The completed style refers to the instance's own font cache rather than to a copy.
  EXPECT_EQ(completed.GetFontCache(), &first.GetInstance()->GetFontCache());
}

// The smallest concrete instance: no implementation, no style name, and null colours and sheet. It
// is used only to probe the owner-thread check.
class TestInstance final : public UIAppearanceInstance {
 public:
  TestInstance(bool effective, int64_t owner)
      : UIAppearanceInstance(nullptr, effective, owner, "") {}
  CXRefPtr<UIAppearanceColors> GetColors() override { return nullptr; }
  CXRefPtr<CXStyleSheet> GetStyleSheet() override { return nullptr; }
};

// The owner is the thread id given at construction, and the effective flag does not change the
// check. An owner of -1 matches every thread, and any other id fails.
TEST(UIAppearance, OwnerThreadIsTheMakersUnlessAny) {
  const int64_t self = CXCurrentThreadId();
  TestInstance own(false, self);
  TestInstance effective(true, self);
  TestInstance any(false, -1);
  TestInstance other(false, self + 1);
  EXPECT_TRUE(own.IsOnOwnerThread());
  EXPECT_TRUE(effective.IsOnOwnerThread());
  EXPECT_TRUE(any.IsOnOwnerThread());
  EXPECT_FALSE(other.IsOnOwnerThread());
  // onOwn starts true so that a false result proves the worker really ran the check. Both values
  // are read only after join.
  bool onOwn = true;
  bool onAny = false;
  std::thread([&] {
    onOwn = own.IsOnOwnerThread();
    onAny = any.IsOnOwnerThread();
  }).join();
  EXPECT_FALSE(onOwn);
  EXPECT_TRUE(onAny);
}

// Constructing an adapter registers it for its ordered pair of source and target, and destroying
// it unregisters that pair.
class TestAdapter final : public UIAppearanceImplementationAdapter {
 public:
  using UIAppearanceImplementationAdapter::UIAppearanceImplementationAdapter;
  ~TestAdapter() = default;
};

// A no-op implementation used only as a distinct address in the adapter registry.
class TestImplementation final : public UIAppearanceImplementation {
 public:
  void GetInstance(UIElement*, UIElement*, const UIAppearance*, UIAppearance&) override {}
};

// The registry holds one adapter per ordered pair. A newer adapter for the same pair replaces the
// older, and when the newer one dies the pair is simply left empty. The older adapter is not
// restored, even though it is still alive.
TEST(UIAppearance, AdapterRegistryFollowsTheAdaptersLives) {
  const TestImplementation source;
  const TestImplementation target;
  EXPECT_EQ(UIAppearanceImplementationAdapter::Find(&source, &target), nullptr);
  {
    TestAdapter first(&source, &target);
    EXPECT_EQ(UIAppearanceImplementationAdapter::Find(&source, &target), &first);
    EXPECT_EQ(UIAppearanceImplementationAdapter::Find(&target, &source), nullptr);
    // With null arguments this adapter wraps nothing.
    EXPECT_EQ(first.WrapElement(nullptr, nullptr), nullptr);
    EXPECT_TRUE(first.IsActive());
    {
      TestAdapter second(&source, &target);  // The same pair: replaces the first.
      EXPECT_EQ(UIAppearanceImplementationAdapter::Find(&source, &target), &second);
    }
    EXPECT_EQ(UIAppearanceImplementationAdapter::Find(&source, &target), nullptr);
  }
  EXPECT_EQ(UIAppearanceImplementationAdapter::Find(&source, &target), nullptr);
}

}  // namespace
