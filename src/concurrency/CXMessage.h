// CXMessage.h - a named message and the kinds that carry parameters.
//
// Ownership: whoever created it (a posted message belongs to the post). The
// sender is borrowed, not kept alive. Threads: handed to one handler at a time.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <vector>

class CXMessageTarget;

// The message a listener gets when the source of one of its pipes goes away.
inline constexpr char kMessagePipeClosed[] = "message-pipe-closed";

class CXMessage {
 public:
  CXMessage(CXStringArgument name, CXMessageTarget* sender);
  virtual ~CXMessage();

  CXMessage(const CXMessage&) = delete;
  CXMessage& operator=(const CXMessage&) = delete;

  const CXString& GetName() const { return m_name; }
  CXMessageTarget* GetSender() const { return m_sender; }
  // The sender's GetName, or the empty string without a sender.
  CXString GetSenderName() const;

 private:
  CXString m_name;
  CXMessageTarget* m_sender;  // May be null; kept alive by whoever sends.
};

class CXMessageIntParam : public CXMessage {
 public:
  CXMessageIntParam(CXStringArgument name, CXMessageTarget* sender, int64_t value)
      : CXMessage(name, sender), m_value(value) {}

  int64_t GetValue() const { return m_value; }

 private:
  int64_t m_value;
};

class CXMessageStringParam : public CXMessage {
 public:
  CXMessageStringParam(CXStringArgument name, CXMessageTarget* sender, CXStringArgument text);
  CXMessageStringParam(CXStringArgument name, CXMessageTarget* sender, std::vector<CXString> texts);

  // The first string, or a shared empty string when there is none.
  const CXString& GetString() const;
  const std::vector<CXString>& GetStrings() const { return m_strings; }

 private:
  std::vector<CXString> m_strings;
};

// A native input event forwarded as a message; the native source is the sender.
class CXMessageNativeEvent : public CXMessage {
 public:
  struct Position {
    int64_t x;
    int64_t y;
  };

  CXMessageNativeEvent(CXStringArgument name,
                       CXMessageTarget* sender,
                       int64_t data,
                       int64_t flags,
                       Position position)
      : CXMessage(name, sender),
        m_nativeSource(sender),
        m_data(data),
        m_flags(flags),
        m_position(position) {}

  CXMessageTarget* GetNativeSource() const { return m_nativeSource; }
  int64_t GetData() const { return m_data; }
  int64_t GetFlags() const { return m_flags; }
  Position GetPosition() const { return m_position; }

 private:
  CXMessageTarget* m_nativeSource;
  int64_t m_data;
  int64_t m_flags;
  Position m_position;
};
