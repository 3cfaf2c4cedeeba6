// CXBitmapPixelBuffer.h - the buffer in which a run of encoded pixels travels between an
// encoding and a data store.
//
// Up to 16 bytes live inline; larger runs take heap storage in multiples of 16 that the
// buffer keeps for the next fill, so a caller looping over rows keeps one allocation.
#pragma once

#include <cstdint>

class CXBitmapPixelBuffer {
 public:
  static constexpr uint32_t kInlineSize = 16;

  CXBitmapPixelBuffer() = default;
  ~CXBitmapPixelBuffer();
  CXBitmapPixelBuffer(const CXBitmapPixelBuffer&) = delete;
  CXBitmapPixelBuffer& operator=(const CXBitmapPixelBuffer&) = delete;
  // Takes the other's storage; the other is left empty.
  CXBitmapPixelBuffer(CXBitmapPixelBuffer&& other) noexcept;
  CXBitmapPixelBuffer& operator=(CXBitmapPixelBuffer&& other) noexcept;

  // Makes the buffer n bytes long: copied from source when one is given, else zeroed when
  // the zero-fill flag is set or the size changed. False, with the buffer unchanged, when n
  // is beyond 32 bits or the heap storage cannot be allocated.
  [[nodiscard]] bool Fill(const void* source, uint64_t n);

  uint8_t* GetData() { return m_heap != nullptr ? m_heap : m_inline; }
  const uint8_t* GetData() const { return m_heap != nullptr ? m_heap : m_inline; }
  uint32_t GetSize() const { return m_size; }
  uint32_t GetCapacity() const { return m_capacity; }
  bool HasHeapStorage() const { return m_heap != nullptr; }
  void SetZeroFill(bool zeroFill) { m_zeroFill = zeroFill; }

 private:
  uint32_t m_capacity = 0;  // Of the heap storage, in bytes.
  uint32_t m_size = 0;
  uint8_t m_inline[kInlineSize] = {};
  uint8_t* m_heap = nullptr;  // Owned; null while the inline bytes serve.
  bool m_zeroFill = true;
};
