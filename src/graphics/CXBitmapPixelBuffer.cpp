// CXBitmapPixelBuffer.cpp - inline or heap storage for a run of encoded pixels.
#include "graphics/CXBitmapPixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

CXBitmapPixelBuffer::~CXBitmapPixelBuffer() {
  std::free(m_heap);
}

// Members start at their defaults, so the assignment frees only a null heap pointer.
CXBitmapPixelBuffer::CXBitmapPixelBuffer(CXBitmapPixelBuffer&& other) noexcept {
  *this = std::move(other);
}

CXBitmapPixelBuffer& CXBitmapPixelBuffer::operator=(CXBitmapPixelBuffer&& other) noexcept {
  if (this != &other) {
    std::free(m_heap);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_size = std::exchange(other.m_size, 0);
    // The inline bytes are copied whole even while the heap serves.
    std::memcpy(m_inline, other.m_inline, kInlineSize);
    m_heap = std::exchange(other.m_heap, nullptr);
    // The other keeps its zero-fill flag.
    m_zeroFill = other.m_zeroFill;
  }
  return *this;
}

bool CXBitmapPixelBuffer::Fill(const void* source, uint64_t n) {
  // Keeps the round-up to a multiple of 16 within 32 bits.
  if (n > std::numeric_limits<uint32_t>::max() - 15u) {
    return false;
  }
  const uint32_t size = static_cast<uint32_t>(n);
  const uint32_t rounded = (size + 15u) & ~15u;
  // Heap storage only grows and never goes back to inline; capacity 32 and 40 bytes allocates 48.
  // The old bytes are not carried over.
  if (m_heap != nullptr && m_capacity < size) {
    auto* grown = static_cast<uint8_t*>(std::malloc(rounded));
    if (grown == nullptr) {
      return false;
    }
    std::free(m_heap);
    m_heap = grown;
    m_capacity = rounded;
  } else if (m_heap == nullptr && size > kInlineSize) {
    m_heap = static_cast<uint8_t*>(std::malloc(rounded));
    if (m_heap == nullptr) {
      return false;
    }
    m_capacity = rounded;
  }
  // Compared before m_size changes, so a same-size refill without zero-fill keeps the old bytes.
  const bool sizeChanged = size != m_size;
  m_size = size;
  if (source != nullptr) {
    if (size != 0) {
      // memmove lets the source lie inside the buffer itself.
      std::memmove(GetData(), source, size);
    }
  } else if (m_zeroFill || sizeChanged) {
    std::memset(GetData(), 0, size);
  }
  return true;
}
