// DNData.h - the typed data of a data-node leaf or key: a byte payload and its kind.
//
// The payload is a CXString holding the raw bytes of the kind's layout (numbers
// little-endian); payloads of up to 6 bytes sit inline, so ints, floats and booleans need no
// heap block. Typed reads go through Convert, so they accept any data that converts to the
// wanted kind. A value type: copies share the payload.
#pragma once

#include "datanodes/DNKind.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <utility>

struct DNBox2i;
struct DNColor;

class DNData {
 public:
  // Empty data: no payload, kind 0.
  DNData() = default;
  // The payload is shared, not copied.
  DNData(CXString payload, DNKind kind) : m_payload(std::move(payload)), m_kind(kind) {}

  const CXString& GetPayload() const { return m_payload; }
  DNKind GetKind() const { return m_kind; }
  bool IsEmpty() const { return m_kind == kDNKindNone && m_payload.IsEmpty(); }
  // Makes this empty data of kind 0.
  void Clear();

  // Same kind, and payloads of the same length and bytes.
  bool Equals(const DNData& other) const;
  bool operator==(const DNData& other) const { return Equals(other); }

  // Turns source into data of the target kind, written to destination. Returns:
  //  OK, destination filled (the same kind copies, whatever the payload's size);
  //  WrongKind (-15) when no conversion exists, the text does not parse or the value does
  //   not fit; destination is then empty data of kind 0;
  //  BadData (-12) when the source payload has the wrong size for its kind; destination is
  //   then left as the caller passed it.
  // Until InitialiseDNTranslators has run, every conversion between different kinds gives
  // WrongKind. destination may be source itself.
  [[nodiscard]] static CXResult Convert(const DNData& source, DNKind target, DNData& destination);

  // Typed reads: the default (0 for GetInt64) when the data does not convert or the
  // converted payload has the wrong size.
  bool GetBool(bool defaultValue) const;
  int32_t GetInt(int32_t defaultValue) const;
  int64_t GetInt64() const;
  float GetFloat(float defaultValue) const;
  // The converted text, which may be empty; the default only when there is none.
  CXString GetString(const CXString& defaultValue) const;
  // Converts to a struct kind of 16 bytes and copies them to destination; false, with
  // destination untouched, when that fails.
  bool GetStruct(void* destination, DNKind structKind) const;
  // Four zeros read back as an empty box. False, with box untouched, on failure.
  bool GetBox2i(DNBox2i& box) const;
  bool GetColor(DNColor& color) const;

  // Makers.
  static DNData FromBool(bool value);          // 1 byte, 0 or 1.
  static DNData FromInt(int32_t value);        // 4 bytes.
  static DNData FromInt64(int64_t value);      // 8 bytes.
  static DNData FromFloat(float value);        // 4 bytes.
  static DNData FromCXString(CXString text);   // The string shared as payload.
  static DNData FromString(const char* text);  // The bytes up to the zero byte.
  // Stores the four corners (all zero for an empty box) as kind 'bx2i'. Always true.
  bool SetBox2i(const DNBox2i& box);
  // Stores r, g, b, a as kind 'col4'. Always true.
  bool SetColor(const DNColor& color);

 private:
  CXString m_payload;
  DNKind m_kind = kDNKindNone;
};
