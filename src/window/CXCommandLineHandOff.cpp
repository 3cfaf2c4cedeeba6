// CXCommandLineHandOff.cpp - the command line that a second start of the program hands to
// the running copy through WM_COPYDATA.
#include "window/CXUIWindow.h"

#include "patch/ProcessCommandLine.h"

#include <cstring>

namespace {

CXUIWindow::HandOffHook& HandOffHookSlot() {
  static CXUIWindow::HandOffHook hook;
  return hook;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool SplitCommandLine(CXStringArgument text,
                      std::vector<CXString>& entries,
                      std::vector<const char*>& pointers) {
  entries.clear();
  pointers.clear();
  entries.emplace_back();
  const char* cursor = text.GetData();
  const char* end = cursor + text.GetLength();
  while (cursor < end) {
    if (IsBlank(*cursor)) {
      ++cursor;
      continue;
    }
    const char* start = cursor;
    if (*cursor == '"') {
      start = ++cursor;
      while (cursor < end && *cursor != '"') {
        ++cursor;
      }
      entries.push_back(CXString::FromRange(start, cursor));
      if (cursor < end) {
        ++cursor;  // The closing quote.
      }
      continue;
    }
    while (cursor < end && !IsBlank(*cursor)) {
      ++cursor;
    }
    entries.push_back(CXString::FromRange(start, cursor));
    if (cursor < end) {
      ++cursor;  // The separating blank.
    }
  }
  // Pointers only once the list stops growing: a moved entry keeps its characters.
  for (const CXString& entry : entries) {
    pointers.push_back(entry.GetData());
  }
  return true;
}

void CXUIWindow::SetHandOffHook(HandOffHook hook) {
  HandOffHookSlot() = std::move(hook);
}

LRESULT CXUIWindow::HandleCopyData(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kCommandLineHandOffTag || data->lpData == nullptr) {
    return 0;
  }
  // The text is read only up to a NUL inside the block the sender gave; a block without one
  // is refused rather than read past its end.
  const auto* bytes = static_cast<const char*>(data->lpData);
  const void* terminator = std::memchr(bytes, 0, data->cbData);
  if (terminator == nullptr) {
    return 0;
  }
  const int64_t length = static_cast<const char*>(terminator) - bytes;
  std::vector<CXString> entries;
  std::vector<const char*> pointers;
  SplitCommandLine(CXStringArgument(bytes, length), entries, pointers);
  if (entries.size() < 2) {
    return 0;
  }
  const int argc = static_cast<int>(pointers.size());
  CXUIWindow* toRaise = nullptr;
  if (const HandOffHook& hook = HandOffHookSlot()) {
    toRaise = hook(this, argc, pointers.data());
  } else if (ProcessHandedOverCommandLine(argc, pointers.data())) {
    toRaise = this;
  }
  if (toRaise == nullptr) {
    return 0;
  }
  BringToFront(toRaise);
  return 1;
}
