// DNChangeMessage.cpp - the change messages and their names.
#include "datanodes/DNChangeMessage.h"

#include <utility>

const CXString kDNValueAddChild("DNValue::addChild");
const CXString kDNValueRemoveChild("DNValue::removeChild");
const CXString kDNValueValueChanged("DNValue::valueChanged");
const CXString kDNValueReleaseValue("DNValue::releaseValue");
const CXString kDNIteratorKeyChanged("DNIterator::keyChanged");
const CXString kDNIteratorValueChanged("DNIterator::valueChanged");

// The value is both the CXMessage sender and held in m_value as a reference made from the raw
// pointer, so a listener can copy it to keep the value alive.
DNValueChangeMessage::DNValueChangeMessage(CXStringArgument name, DNValue* value)
    : CXMessage(name, value), m_value(DNValueRef::FromPointer(value)) {}

DNValueChangeMessage::~DNValueChangeMessage() = default;

// The iterator reference, taken by value, is moved into m_iterator.
DNValueAddChildMessage::DNValueAddChildMessage(DNValue* value, DNIteratorRef iterator)
    : DNValueChangeMessage(kDNValueAddChild, value), m_iterator(std::move(iterator)) {}

DNValueAddChildMessage::~DNValueAddChildMessage() = default;

DNValueRemoveChildMessage::DNValueRemoveChildMessage(DNValue* value, DNIteratorRef iterator)
    : DNValueChangeMessage(kDNValueRemoveChild, value), m_iterator(std::move(iterator)) {}

DNValueRemoveChildMessage::~DNValueRemoveChildMessage() = default;

// The iterator is the CXMessage sender and is also held as an iterator reference made from the
// same pointer.
DNIteratorKeyChangedMessage::DNIteratorKeyChangedMessage(DNIterator* iterator)
    : CXMessage(kDNIteratorKeyChanged, iterator),
      m_iterator(DNIteratorRef::FromPointer(iterator)) {}

DNIteratorKeyChangedMessage::~DNIteratorKeyChangedMessage() = default;

DNIteratorValueChangedMessage::DNIteratorValueChangedMessage(DNIterator* iterator)
    : CXMessage(kDNIteratorValueChanged, iterator),
      m_iterator(DNIteratorRef::FromPointer(iterator)) {}

DNIteratorValueChangedMessage::~DNIteratorValueChangedMessage() = default;

void SendDNValueAddChild(DNValue& value, const DNIteratorRef& iterator) {
  // Returning early skips building the message and its references when no listener would receive
  // it.
  if (!value.HasListeners()) {
    return;
  }
  // The message lives on this stack frame only for the synchronous SendToListeners call and is
  // destroyed when the function returns.
  DNValueAddChildMessage message(&value, iterator);
  value.SendToListeners(message);
}

void SendDNValueRemoveChild(DNValue& value, const DNIteratorRef& iterator) {
  if (!value.HasListeners()) {
    return;
  }
  // Callers send this before taking the child out, so listeners can still read the child through
  // the iterator.
  DNValueRemoveChildMessage message(&value, iterator);
  value.SendToListeners(message);
}

void SendDNIteratorKeyChanged(DNIterator& iterator) {
  // The iterator messages follow the same pattern, with the iterator's own listeners instead of a
  // value's.
  if (!iterator.HasListeners()) {
    return;
  }
  DNIteratorKeyChangedMessage message(&iterator);
  iterator.SendToListeners(message);
}

void SendDNIteratorValueChanged(DNIterator& iterator) {
  if (!iterator.HasListeners()) {
    return;
  }
  DNIteratorValueChangedMessage message(&iterator);
  iterator.SendToListeners(message);
}
