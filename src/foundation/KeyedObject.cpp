// KeyedObject.cpp - objects kept in registers under a key, and those registers.
#include "foundation/KeyedObject.h"

#include <utility>

KeyRegister::~KeyRegister() = default;

void KeyRegister::Add(KeyedObject& object, uint64_t key) {
  object.m_entries.push_back(KeyedObject::Entry{this, key});
  ++m_count;
}

void KeyRegister::Release(KeyedObject* /*object*/) {
  --m_count;
}

KeyedObject::~KeyedObject() {
  UnregisterFromAll();
}

void KeyedObject::UnregisterFromAll() {
  // Taken out first, so a register that looks at this object from its
  // Release sees it already forgotten.
  const std::vector<Entry> entries = std::exchange(m_entries, {});
  for (const Entry& entry : entries) {
    entry.keyRegister->Release(this);
  }
}
