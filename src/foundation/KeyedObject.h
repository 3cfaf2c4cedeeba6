// KeyedObject.h - objects kept in registers under a key, and those registers.
//
// A KeyedObject remembers every register that holds it and tells each one when
// it dies, so no register keeps a dangling entry. Threads: an object's entry
// list belongs to its owner's thread; a register shared between threads
// guards itself in Release.
#pragma once

#include <cstdint>
#include <vector>

class KeyedObject;

class KeyRegister {
 public:
  KeyRegister() = default;
  virtual ~KeyRegister();

  KeyRegister(const KeyRegister&) = delete;
  KeyRegister& operator=(const KeyRegister&) = delete;

  // Records `object` under `key` and counts it.
  void Add(KeyedObject& object, uint64_t key);

  // Told that `object`, which it holds, is going away. The base lowers the
  // count; an override drops its own entry and then calls the base.
  virtual void Release(KeyedObject* object);

  int32_t GetCount() const { return m_count; }

 private:
  int32_t m_count = 0;
};

class KeyedObject {
 public:
  KeyedObject() = default;
  virtual ~KeyedObject();  // UnregisterFromAll.

  KeyedObject(const KeyedObject&) = delete;
  KeyedObject& operator=(const KeyedObject&) = delete;

  // Tells every register that holds this object, in the order they added it,
  // and forgets them all.
  void UnregisterFromAll();

 private:
  friend class KeyRegister;

  struct Entry {
    KeyRegister* keyRegister;  // Kept alive by its owner until it has released us.
    uint64_t key;
  };
  std::vector<Entry> m_entries;
};
