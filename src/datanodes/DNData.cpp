// DNData.cpp - typed reads and makers of DNData. Convert lives with the translators.
#include "datanodes/DNData.h"

#include "datanodes/DNBox2i.h"
#include "datanodes/DNColor.h"
#include "datanodes/DNStructType.h"

#include <cstring>

namespace {

// The payload as a T when it has exactly sizeof(T) bytes.
template <class T>
bool ReadPayload(const CXString& payload, T& value) {
  // The length must equal sizeof(T) exactly; a shorter or longer payload fails rather than being
  // truncated or padded.
  if (payload.GetLength() != static_cast<int64_t>(sizeof(T))) {
    return false;
  }
  // memcpy reads the bytes without needing the payload's data to be aligned for T.
  std::memcpy(&value, payload.GetData(), sizeof(T));
  return true;
}

template <class T>
CXString PayloadOf(const T& value) {
  // The value's own bytes become the payload; for example, FromInt(1) gives a 4-byte payload.
  return CXString::FromBytes(&value, sizeof(T));
}

}  // namespace

void DNData::Clear() {
  m_payload.Clear();
  m_kind = kDNKindNone;
}

bool DNData::Equals(const DNData& other) const {
  // The kind is compared first; payload equality then compares length and bytes.
  return m_kind == other.m_kind && m_payload.Equals(other.m_payload);
}

bool DNData::GetBool(bool defaultValue) const {
  DNData converted;
  // Any kind that converts to bool is accepted; a failed conversion gives the default.
  if (Convert(*this, kDNKindBool, converted) != CXResult::OK) {
    return defaultValue;
  }
  uint8_t byte = 0;
  // Any nonzero byte reads as true.
  return ReadPayload(converted.m_payload, byte) ? byte != 0 : defaultValue;
}

int32_t DNData::GetInt(int32_t defaultValue) const {
  DNData converted;
  if (Convert(*this, kDNKindInt, converted) != CXResult::OK) {
    return defaultValue;
  }
  int32_t value = 0;
  return ReadPayload(converted.m_payload, value) ? value : defaultValue;
}

int64_t DNData::GetInt64() const {
  // An int is read directly and widened, so int 7 returns 7 without calling Convert; a payload of
  // the wrong size returns 0.
  if (m_kind == kDNKindInt) {
    int32_t value = 0;
    return ReadPayload(m_payload, value) ? value : 0;
  }
  DNData converted;
  // Every other kind goes through conversion, and any failure returns 0 because this read takes no
  // default.
  if (Convert(*this, kDNKindInt64, converted) != CXResult::OK) {
    return 0;
  }
  int64_t value = 0;
  return ReadPayload(converted.m_payload, value) ? value : 0;
}

float DNData::GetFloat(float defaultValue) const {
  DNData converted;
  if (Convert(*this, kDNKindFloat, converted) != CXResult::OK) {
    return defaultValue;
  }
  float value = 0.0f;
  return ReadPayload(converted.m_payload, value) ? value : defaultValue;
}

CXString DNData::GetString(const CXString& defaultValue) const {
  DNData converted;
  if (Convert(*this, kDNKindString, converted) != CXResult::OK) {
    return defaultValue;
  }
  // A successful conversion returns its payload even when that is empty, so the default appears
  // only on failure.
  return converted.m_payload;
}

bool DNData::GetStruct(void* destination, DNKind structKind) const {
  DNData converted;
  // Both the conversion and a 16-byte payload are required, and destination is written only after
  // both checks pass.
  if (Convert(*this, structKind, converted) != CXResult::OK ||
      converted.m_payload.GetLength() != 16) {
    return false;
  }
  std::memcpy(destination, converted.m_payload.GetData(), 16);
  return true;
}

bool DNData::GetBox2i(DNBox2i& box) const {
  int32_t corners[4] = {};
  // The corners are read as four int32 values in the order x0, y0, x1, y1.
  if (!GetStruct(corners, DNStructTypeOf<DNBox2i>().GetKind())) {
    return false;
  }
  box.m_x0 = corners[0];
  box.m_y0 = corners[1];
  box.m_x1 = corners[2];
  box.m_y1 = corners[3];
  // The empty flag is not stored, so a non-empty box set at (0, 0, 0, 0) reads back as empty.
  box.m_isEmpty = corners[0] == 0 && corners[1] == 0 && corners[2] == 0 && corners[3] == 0;
  return true;
}

bool DNData::GetColor(DNColor& color) const {
  float channels[4] = {};
  // The channels are read as four floats in the order r, g, b, a.
  if (!GetStruct(channels, DNStructTypeOf<DNColor>().GetKind())) {
    return false;
  }
  color.m_r = channels[0];
  color.m_g = channels[1];
  color.m_b = channels[2];
  color.m_a = channels[3];
  return true;
}

DNData DNData::FromBool(bool value) {
  const uint8_t byte = value ? 1 : 0;
  return DNData(PayloadOf(byte), kDNKindBool);
}

DNData DNData::FromInt(int32_t value) {
  return DNData(PayloadOf(value), kDNKindInt);
}

DNData DNData::FromInt64(int64_t value) {
  return DNData(PayloadOf(value), kDNKindInt64);
}

DNData DNData::FromFloat(float value) {
  return DNData(PayloadOf(value), kDNKindFloat);
}

DNData DNData::FromCXString(CXString text) {
  return DNData(std::move(text), kDNKindString);
}

DNData DNData::FromString(const char* text) {
  return DNData(CXString::FromCString(text), kDNKindString);
}

bool DNData::SetBox2i(const DNBox2i& box) {
  int32_t corners[4] = {};
  // An empty box writes four zeros whatever its corners, so an empty box with corners (3, 4, 5, 6)
  // stores 16 zero bytes and reads back as empty.
  if (!box.m_isEmpty) {
    corners[0] = box.m_x0;
    corners[1] = box.m_y0;
    corners[2] = box.m_x1;
    corners[3] = box.m_y1;
  }
  m_payload = CXString::FromBytes(corners, sizeof(corners));
  m_kind = DNStructTypeOf<DNBox2i>().GetKind();
  return true;
}

bool DNData::SetColor(const DNColor& color) {
  // The channels are stored as given, unclamped, giving 16 bytes in the order r, g, b, a.
  const float channels[4] = {color.m_r, color.m_g, color.m_b, color.m_a};
  m_payload = CXString::FromBytes(channels, sizeof(channels));
  m_kind = DNStructTypeOf<DNColor>().GetKind();
  return true;
}
