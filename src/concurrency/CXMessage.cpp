// CXMessage.cpp - a named message and the kinds that carry parameters.
#include "concurrency/CXMessage.h"

#include "concurrency/CXMessageTarget.h"

#include <utility>

CXMessage::CXMessage(CXStringArgument name, CXMessageTarget* sender)
    : m_name(name), m_sender(sender) {}

CXMessage::~CXMessage() = default;

// A null sender yields an empty string rather than a call through null.
CXString CXMessage::GetSenderName() const {
  return m_sender != nullptr ? m_sender->GetName() : CXString();
}

CXMessageStringParam::CXMessageStringParam(CXStringArgument name,
                                           CXMessageTarget* sender,
                                           CXStringArgument text)
    : CXMessage(name, sender) {
  // The single text becomes the only element, so GetString returns it.
  m_strings.emplace_back(text);
}

CXMessageStringParam::CXMessageStringParam(CXStringArgument name,
                                           CXMessageTarget* sender,
                                           std::vector<CXString> texts)
    : CXMessage(name, sender), m_strings(std::move(texts)) {}

const CXString& CXMessageStringParam::GetString() const {
  static const CXString* empty = new CXString;  // Never destroyed: callers may keep the reference.
  // An empty vector, for example one passed to the other constructor, gives the shared empty
  // string. Otherwise the result is the first element, which lives as long as the message.
  return m_strings.empty() ? *empty : m_strings.front();
}
