// CXPointerArray.h - a growable array of pointers that grows in whole steps.
//
// Owns only its storage, never the objects pointed at. Threads: its owner's.
#pragma once

#include <cstdint>

class CXPointerArray {
 public:
  explicit CXPointerArray(int64_t growthStep);
  ~CXPointerArray();

  CXPointerArray(const CXPointerArray&) = delete;
  CXPointerArray& operator=(const CXPointerArray&) = delete;

  int64_t GetCount() const { return m_count; }
  int64_t GetCapacity() const { return m_capacity; }
  void* Get(int64_t index) const { return m_data[index]; }
  void Set(int64_t index, void* pointer) { m_data[index] = pointer; }

  // Grows or shrinks to n entries; entries added are null.
  void SetCount(int64_t n);
  void Append(void* pointer);
  // Removes one entry; the later ones move down one place.
  void RemoveAt(int64_t index);
  // Frees the storage; the count and capacity become 0.
  void Clear();

 private:
  // Capacity for n entries: the next multiple of the step above n, so a full
  // step is added even when n is already a multiple.
  void Grow(int64_t n);

  void** m_data = nullptr;
  int64_t m_count = 0;
  int64_t m_capacity = 0;
  int64_t m_growthStep;
};
