// LabelBench.cpp - what the label's measurement cache saves a layout pass.
//
// A layout pass asks a word-wrapped label for its height at a handful of widths, many times
// over. Fresh: every question lays the paragraph out again (the text changes between
// rounds, which drops the cache); cached: the same questions answered from the cache.
// Character widths stay in the appearance's font cache in both, as in the program.
#include "BenchTiming.h"

#include "controls/UIZarnStaticText.h"
#include "window/CXUIWindowServices.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kWidths[] = {120, 200, 320, 480, 640};
constexpr int kRepeats = 200;
volatile int g_sink = 0;

}  // namespace

int main() {
  CXUIWindowServices::Register();
  auto* label = new UIZarnStaticText();
  label->Create();
  label->SetWordWrap(true);
  std::string paragraph;
  while (paragraph.size() < 600) {
    paragraph += "The patch brings the installation up to date in place. ";
  }
  const std::string other = paragraph + ".";

  int round = 0;
  const double fresh = BestSeconds(5, [&] {
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      label->SetText((++round % 2) != 0 ? paragraph.c_str() : other.c_str());
      for (int width : kWidths) {
        g_sink = g_sink + label->HeightForWidth(width);
      }
    }
  });
  label->SetText(paragraph.c_str());
  const double cached = BestSeconds(5, [&] {
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      for (int width : kWidths) {
        g_sink = g_sink + label->HeightForWidth(width);
      }
    }
  });
  const double questions = static_cast<double>(kRepeats) * (sizeof(kWidths) / sizeof(kWidths[0]));
  std::printf(
      "label height for width, %zu-byte paragraph: fresh %.2f us, cached %.3f us per question\n",
      paragraph.size(), fresh / questions * 1e6, cached / questions * 1e6);
  label->Destroy();
  CXUIWindowServices::Unregister();
  return 0;
}
