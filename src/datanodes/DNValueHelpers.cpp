// DNValueHelpers.cpp - typed reads of values, SetChildData, MergeTree and the debug dump.
#include "datanodes/DNDebugLog.h"
#include "datanodes/DNValue.h"

#include "foundation/CXLog.h"
#include "foundation/CXStringEdit.h"

#include <utility>

namespace {

// Longer value payloads show as "<large>" in the dump.
constexpr int64_t kLargestDumpedPayload = 256;

}  // namespace

// Writes exactly one log line per call, whatever AppendFormat returns.
void LogFormatted2Str(CXStringArgument format, const char* first, const char* second) {
  CXStringEdit line;
  static_cast<void>(line.AppendFormat(format, CXStringArgument(first), CXStringArgument(second)));
  WriteLogLine(line.AsArgument());  // A rejected format left the edit empty.
}

// Needs no checks: an absent key or a leaf folder gives the null iterator, whose GetValue is the
// shared empty value.
DNValueRef FindChildValue(const DNValueRef& folder, const char* key) {
  return folder->FindChild(DNData::FromString(key))->GetValue();
}

DNValueRef FindChildValue(const DNValueRef& folder, CXString key) {
  return folder->FindChild(DNData::FromCXString(std::move(key)))->GetValue();
}

// The typed reads go through the virtual GetData, so a subclass that overrides only GetData gets
// all five.
bool DNValue::GetBool(bool defaultValue) const {
  return GetData().GetBool(defaultValue);
}

int32_t DNValue::GetInt(int32_t defaultValue) const {
  return GetData().GetInt(defaultValue);
}

int64_t DNValue::GetInt64() const {
  return GetData().GetInt64();
}

float DNValue::GetFloat(float defaultValue) const {
  return GetData().GetFloat(defaultValue);
}

CXString DNValue::GetString(const CXString& defaultValue) const {
  return GetData().GetString(defaultValue);
}

void DNValue::SetChildData(DNData key, DNData data) {
  // CreateDataValue is asked of this node, so the leaf is of its implementation. The base makes
  // the shared empty value, and that is what gets stored.
  SetChild(std::move(key), CreateDataValue(std::move(data)));
}

void DNValue::MergeTree(DNValueRef destination, DNValueRef source, uint32_t flags) {
  for (DNIteratorRef child = source->Begin(); !child->IsAtEnd(); child->Next()) {
    const DNValueRef key = child->GetKey();
    const DNValueRef value = child->GetValue();
    if ((flags & kMergeReplaceSameKeys) != 0) {
      const DNData keyData = key->GetData();
      // Removes every match, not only the first. With destination keys a, b, a and a source key a,
      // two removals take the count from 3 to 2 to 1, and then FindChild reaches the end.
      for (;;) {
        DNIteratorRef found = destination->FindChild(keyData);
        if (found->IsAtEnd()) {
          break;
        }
        // A destination that finds a key but cannot remove it (a fixed view) would
        // otherwise be asked forever.
        const uint32_t countBefore = destination->GetChildCount();
        destination->RemoveChildAt(std::move(found));
        if (destination->GetChildCount() >= countBefore) {
          break;
        }
      }
    }
    DNIteratorRef copy = destination->AppendChild();
    // The parent check skips the key when AppendChild gave an iterator whose parent has kind 0,
    // which is how a destination that is no folder answers.
    if (key->GetKind() != kDNKindNone && copy->GetParent()->GetKind() != kDNKindNone) {
      copy->SetKeyData(key->GetData());
    }
    // Folders are copied by recursion into the new child's folder with flags 0, so replacement
    // applies only at the top level. Leaves are copied as data, and a value of kind 0 leaves the
    // child without a value.
    if (value->GetKind() == kDNKindFolder) {
      MergeTree(copy->GetValueOrCreateFolder(), value, 0);
    } else if (value->GetKind() != kDNKindNone) {
      copy->SetData(value->GetData());
    }
  }
}

void DNValue::DumpToDebugLog(DNValueRef value, CXString prefix) {
  if (value->GetKind() == kDNKindNone) {
    return;
  }
  if (value->GetKind() != kDNKindFolder) {
    const DNData data = value->GetData();
    // Payloads over 256 bytes are logged as <large> instead of being converted to text.
    const CXString text = data.GetPayload().GetLength() > kLargestDumpedPayload
                              ? CXString("<large>")
                              : value->GetString(CXString());
    LogFormatted2Str("%sv: %s\n", prefix.GetData(), text.GetData());
  }
  // Built once before the loop, so every child's subtree is dumped one blank deeper. A folder with
  // child x holding 5 logs "k: x" and then " v: 5".
  const CXString childPrefix = CXString::Concatenate(prefix, " ");
  for (DNIteratorRef child = value->Begin(); !child->IsAtEnd(); child->Next()) {
    const DNValueRef key = child->GetKey();
    const CXString keyText =
        key->GetKind() == kDNKindNone ? CXString("<null>") : key->GetData().GetString(CXString());
    LogFormatted2Str("%sk: %s", prefix.GetData(), keyText.GetData());
    DumpToDebugLog(child->GetValue(), childPrefix);
  }
}
