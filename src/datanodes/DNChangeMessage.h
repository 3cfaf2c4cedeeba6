// DNChangeMessage.h - the messages a value sends when children come and go, and an iterator
// sends when the key or value of its child changes.
//
// Built on the sender's stack, delivered synchronously to the sender's listeners and
// destroyed afterwards; a listener that wants to keep the value or iterator copies the
// reference. Nothing is built when the sender has no listener.
#pragma once

#include "concurrency/CXMessage.h"
#include "datanodes/DNRef.h"
#include "datanodes/DNValue.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

// Names of the messages; the last two are sent by nothing here but listeners may compare.
extern const CXString kDNValueAddChild;         // "DNValue::addChild"
extern const CXString kDNValueRemoveChild;      // "DNValue::removeChild"
extern const CXString kDNValueValueChanged;     // "DNValue::valueChanged"
extern const CXString kDNValueReleaseValue;     // "DNValue::releaseValue"
extern const CXString kDNIteratorKeyChanged;    // "DNIterator::keyChanged"
extern const CXString kDNIteratorValueChanged;  // "DNIterator::valueChanged"

// A message about a value; its sender is the value.
class DNValueChangeMessage : public CXMessage {
 public:
  DNValueChangeMessage(CXStringArgument name, DNValue* value);
  ~DNValueChangeMessage() override;

  const DNValueRef& GetValue() const { return m_value; }

 private:
  DNValueRef m_value;
};

// Sent after a new child is in place; the iterator stands on it (the last child).
class DNValueAddChildMessage : public DNValueChangeMessage {
 public:
  DNValueAddChildMessage(DNValue* value, DNIteratorRef iterator);
  ~DNValueAddChildMessage() override;

  const DNIteratorRef& GetIterator() const { return m_iterator; }

 private:
  DNIteratorRef m_iterator;
};

// Sent before a child is taken out; its key and value are still readable through the
// iterator.
class DNValueRemoveChildMessage : public DNValueChangeMessage {
 public:
  DNValueRemoveChildMessage(DNValue* value, DNIteratorRef iterator);
  ~DNValueRemoveChildMessage() override;

  const DNIteratorRef& GetIterator() const { return m_iterator; }

 private:
  DNIteratorRef m_iterator;
};

// Sent by each iterator standing on a child whose key changed; the iterator is the sender.
class DNIteratorKeyChangedMessage : public CXMessage {
 public:
  explicit DNIteratorKeyChangedMessage(DNIterator* iterator);
  ~DNIteratorKeyChangedMessage() override;

  const DNIteratorRef& GetIterator() const { return m_iterator; }

 private:
  DNIteratorRef m_iterator;
};

// As DNIteratorKeyChangedMessage, for a changed value.
class DNIteratorValueChangedMessage : public CXMessage {
 public:
  explicit DNIteratorValueChangedMessage(DNIterator* iterator);
  ~DNIteratorValueChangedMessage() override;

  const DNIteratorRef& GetIterator() const { return m_iterator; }

 private:
  DNIteratorRef m_iterator;
};

// Deliver the message to the sender's listeners, oldest first; nothing is built when the
// sender has none.
void SendDNValueAddChild(DNValue& value, const DNIteratorRef& iterator);
void SendDNValueRemoveChild(DNValue& value, const DNIteratorRef& iterator);
void SendDNIteratorKeyChanged(DNIterator& iterator);
void SendDNIteratorValueChanged(DNIterator& iterator);
