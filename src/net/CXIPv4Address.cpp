// CXIPv4Address.cpp - IPv4 socket addresses.
#include "net/CXIPv4Address.h"

#include "foundation/CXStringFormat.h"

#include <winsock2.h>

#include <cstddef>
#include <string_view>

// The pointer casts in GetSocketAddress rely on this and on the header's 16-byte check.
static_assert(sizeof(sockaddr_in) == sizeof(CXIPv4Address));

namespace {

// Up to three decimal digits of one dotted part, at most 255; false for anything else.
bool ParseDottedPart(std::string_view& text, uint32_t& value) {
  // Counting up to a fourth digit makes "1234" fail here and keeps value at most 9999. Leading
  // zeros pass, so "010" gives 10.
  size_t digits = 0;
  value = 0;
  while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<uint32_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits > 3 || value > 255) {
    return false;
  }
  text.remove_prefix(digits);
  return true;
}

}  // namespace

CXIPv4Address CXIPv4Address::FromText(CXStringArgument text, uint16_t port) {
  std::string_view rest = text.AsStringView();
  uint32_t combined = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (rest.empty() || rest.front() != '.') {
        return CXIPv4Address();
      }
      rest.remove_prefix(1);
    }
    uint32_t value = 0;
    if (!ParseDottedPart(rest, value)) {
      return CXIPv4Address();
    }
    combined = (combined << 8) | value;
  }
  // Text after the fourth number, such as ":80", also yields the all-zero value.
  if (!rest.empty()) {
    return CXIPv4Address();
  }
  return FromValue(htonl(combined), port);
}

CXIPv4Address CXIPv4Address::FromValue(uint32_t address, uint16_t port) {
  CXIPv4Address result;
  result.m_family = kFamilyIPv4;
  // Kept in network order, as socket calls read it. GetPort turns it back.
  result.m_port = htons(port);
  result.m_address = address;
  return result;
}

CXIPv4Address CXIPv4Address::Any() {
  return FromValue(0, 0);
}

uint16_t CXIPv4Address::GetPort() const {
  return ntohs(m_port);
}

CXString CXIPv4Address::ToString() const {
  // Reads the address bytes as they are stored, so the first dotted number prints first on any
  // host.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&m_address);
  CXString text;
  AssignFormattedBytes4(text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}
