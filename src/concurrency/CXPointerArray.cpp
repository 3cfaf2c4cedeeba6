// CXPointerArray.cpp - a growable array of pointers that grows in whole steps.
#include "concurrency/CXPointerArray.h"

#include <algorithm>

CXPointerArray::CXPointerArray(int64_t growthStep)
    : m_growthStep(growthStep > 0 ? growthStep : 1) {}

CXPointerArray::~CXPointerArray() {
  delete[] m_data;
}

void CXPointerArray::Grow(int64_t n) {
  const int64_t capacity = n + m_growthStep - n % m_growthStep;
  void** data = new void*[static_cast<size_t>(capacity)]();
  std::copy(m_data, m_data + m_count, data);
  delete[] m_data;
  m_data = data;
  m_capacity = capacity;
}

void CXPointerArray::SetCount(int64_t n) {
  if (n < 0) {
    n = 0;
  }
  if (n > m_capacity) {
    Grow(n);
  }
  // Entries beyond the old count may hold stale pointers after a shrink.
  std::fill(m_data + std::min(m_count, n), m_data + n, nullptr);
  m_count = n;
}

void CXPointerArray::Append(void* pointer) {
  if (m_count == m_capacity) {
    Grow(m_count);
  }
  m_data[m_count++] = pointer;
}

void CXPointerArray::RemoveAt(int64_t index) {
  std::copy(m_data + index + 1, m_data + m_count, m_data + index);
  --m_count;
}

void CXPointerArray::Clear() {
  delete[] m_data;
  m_data = nullptr;
  m_count = 0;
  m_capacity = 0;
}
