// DataNodesTestSupport.h - data makers, a recording listener and a log capture for the tests
// of the data nodes.
#pragma once

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessagePipe.h"
#include "concurrency/CXMessageTarget.h"
#include "datanodes/DNChangeMessage.h"
#include "datanodes/DNData.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"
#include "foundation/CXLog.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The struct kind codes, as published: the first character in the most significant byte.
inline constexpr DNKind kBox2iCode = 0x62783269;     // 'bx2i'
inline constexpr DNKind kVector2iCode = 0x76633269;  // 'vc2i'
inline constexpr DNKind kVector2Code = 0x76633266;   // 'vc2f'
inline constexpr DNKind kColorCode = 0x636F6C34;     // 'col4'

// Data of a kind whose payload is the given numbers in memory order.
template <class T>
DNData PackedData(std::initializer_list<T> values, DNKind kind) {
  std::vector<T> copy(values);
  return DNData(CXString::FromBytes(copy.data(), static_cast<int64_t>(copy.size() * sizeof(T))),
                kind);
}

inline DNData IntArray(std::initializer_list<int32_t> values) {
  return PackedData(values, kDNKindIntArray);
}
inline DNData FloatArray(std::initializer_list<float> values) {
  return PackedData(values, kDNKindFloatArray);
}
// Data of any kind with these exact bytes.
inline DNData BytesData(std::string bytes, DNKind kind) {
  return DNData(CXString::FromBytes(bytes.data(), static_cast<int64_t>(bytes.size())), kind);
}
inline DNData Text(const char* text) {
  return DNData::FromString(text);
}

inline std::string ToStd(const CXString& text) {
  return std::string(text.GetData(), static_cast<size_t>(text.GetLength()));
}

// The key texts of a folder's children in walking order ("<none>" for a child without key).
inline std::vector<std::string> KeysOf(DNValue& folder) {
  std::vector<std::string> keys;
  for (DNIteratorRef child = folder.Begin(); !child->IsAtEnd(); child->Next()) {
    const DNValueRef key = child->GetKey();
    keys.push_back(key->GetKind() == kDNKindNone ? "<none>" : ToStd(key->GetString(CXString())));
  }
  return keys;
}

// What a listener saw of one message, read at the moment it arrived.
struct SeenMessage {
  std::string name;
  CXMessageTarget* sender = nullptr;
  DNIterator* iterator = nullptr;  // The message's iterator, if it carries one.
  std::string key;                 // The key text of that iterator's child then.
  std::string value;               // The value text of that iterator's child then.
  uint32_t childCount = 0;         // The sender's child count then, for value messages.
};

// Follows one or more sources and records every data-node message.
class RecordingListener : public CXMessageTarget {
 public:
  ~RecordingListener() override { m_pipes.CloseAll(); }

  void Follow(CXMessageTarget* source) { m_pipes.Connect(source); }

  int32_t HandleMessage(CXMessage& message) override {
    SeenMessage seen;
    seen.name = message.GetName().GetData();
    seen.sender = message.GetSender();
    const DNIteratorRef* iterator = nullptr;
    if (auto* added = dynamic_cast<DNValueAddChildMessage*>(&message)) {
      iterator = &added->GetIterator();
      seen.childCount = added->GetValue()->GetChildCount();
    } else if (auto* removed = dynamic_cast<DNValueRemoveChildMessage*>(&message)) {
      iterator = &removed->GetIterator();
      seen.childCount = removed->GetValue()->GetChildCount();
    } else if (auto* keyChanged = dynamic_cast<DNIteratorKeyChangedMessage*>(&message)) {
      iterator = &keyChanged->GetIterator();
    } else if (auto* valueChanged = dynamic_cast<DNIteratorValueChangedMessage*>(&message)) {
      iterator = &valueChanged->GetIterator();
    }
    if (iterator != nullptr) {
      seen.iterator = iterator->Get();
      seen.key = ToStd((*iterator)->GetKey()->GetString(CXString("<none>")));
      seen.value = ToStd((*iterator)->GetValue()->GetString(CXString("<none>")));
    }
    if (seen.name == kMessagePipeClosed) {
      return 0;
    }
    m_seen.push_back(seen);
    if (m_action) {
      m_action(seen);
    }
    return 0;
  }

  std::vector<SeenMessage> m_seen;
  // Runs after each recorded message, inside the send.
  std::function<void(const SeenMessage& seen)> m_action;

 private:
  CXMessagePipeList m_pipes{this};
};

// Collects log lines without their time-stamp prefix while it lives.
class CapturedLog {
 public:
  CapturedLog() {
    Lines().clear();
    SetLogSink(&Capture);
  }
  ~CapturedLog() { SetLogSink(nullptr); }

  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const std::vector<std::string>& GetLines() const { return Lines(); }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Capture(const char* line) {
    const char* text = std::strstr(line, "| ");
    Lines().push_back(text != nullptr ? text + 2 : line);
  }
};
