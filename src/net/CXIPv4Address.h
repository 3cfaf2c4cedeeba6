// CXIPv4Address.h - an IPv4 socket address as a 16-byte value.
//
// Laid out exactly as the Windows Sockets IPv4 address, so socket calls take it without
// conversion. Threads: a value; copy it freely.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class CXIPv4Address {
 public:
  static constexpr uint16_t kFamilyIPv4 = 2;

  // The all-zero value: no address (family 0).
  CXIPv4Address() = default;

  // A dotted text of exactly four numbers 0..255 and a port. Null or empty text gives the
  // all-zero value; so does any other text, which callers treat as an unset address.
  static CXIPv4Address FromText(CXStringArgument text, uint16_t port);
  // address is already in network order (first dotted number first in memory).
  static CXIPv4Address FromValue(uint32_t address, uint16_t port);
  // Family 2, port 0, address 0: what a socket binds to when any local address will do.
  static CXIPv4Address Any();

  // The four address bytes in memory order, dotted.
  CXString ToString() const;

  bool IsSet() const { return m_family != 0; }
  void Clear() { *this = CXIPv4Address(); }

  uint16_t GetFamily() const { return m_family; }
  // In host order.
  uint16_t GetPort() const;
  // In network order, as stored.
  uint32_t GetAddressValue() const { return m_address; }
  bool IsUnspecifiedAddress() const { return m_address == 0; }
  void SetAddressValue(uint32_t address) { m_address = address; }

  // The socket-call view of the value (a sockaddr_in).
  const void* GetSocketAddress() const { return this; }
  void* GetSocketAddress() { return this; }
  static constexpr int kSocketAddressSize = 16;

  bool operator==(const CXIPv4Address& other) const = default;

 private:
  uint16_t m_family = 0;
  uint16_t m_port = 0;     // Network order.
  uint32_t m_address = 0;  // Network order.
  uint8_t m_zero[8] = {};
};

static_assert(sizeof(CXIPv4Address) == CXIPv4Address::kSocketAddressSize);
