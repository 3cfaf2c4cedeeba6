/*
 * Tests CXIPv4Address: parsing dotted text, building from a network-order value, the raw socket
 * address bytes, and the default, cleared and Any states. FromText accepts only four plain decimal
 * numbers up to 255, with no leading zeros, spaces or trailing text, and a null pointer is refused
 * too. A refused text yields an address equal to a default-constructed one.
 */
#include "net/CXIPv4Address.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sixteen bytes is the size of a sockaddr_in, so the whole structure behind GetSocketAddress is
// compared, padding included.
struct Layout {
  uint8_t bytes[16];
};

Layout BytesOf(const CXIPv4Address& address) {
  Layout layout;
  std::memcpy(layout.bytes, address.GetSocketAddress(), sizeof(layout.bytes));
  return layout;
}

TEST(CXIPv4Address, ParsesDottedText) {
  const CXIPv4Address address = CXIPv4Address::FromText("10.0.0.1", 80);
  const Layout layout = BytesOf(address);
  // Family 2 (little-endian u16), port 80 in network order, then the address bytes.
  const uint8_t expected[16] = {2, 0, 0, 80, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(layout.bytes, expected, sizeof(expected)), 0);
  EXPECT_TRUE(address.IsSet());
  EXPECT_EQ(address.GetPort(), 80);
  EXPECT_EQ(Text(address.ToString()), "10.0.0.1");
  EXPECT_EQ(Text(CXIPv4Address::FromText("255.254.0.127", 65535).ToString()), "255.254.0.127");
}

TEST(CXIPv4Address, RefusesTextsThatAreNotFourNumbers) {
  const char* const texts[] = {"",        "1.2.3",  "1.2.3.4.5",  "1.2.3.256", "1.2.3.4x",
                               "a.b.c.d", "1..2.3", "0001.2.3.4", " 1.2.3.4"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const CXIPv4Address address = CXIPv4Address::FromText(text, 80);
    EXPECT_FALSE(address.IsSet());
    EXPECT_EQ(address, CXIPv4Address());
  }
  EXPECT_FALSE(CXIPv4Address::FromText(nullptr, 80).IsSet());
}

TEST(CXIPv4Address, BuildsFromNetworkOrderValue) {
  const uint8_t network[4] = {192, 168, 1, 20};
  uint32_t value = 0;
  // memcpy keeps the bytes in the order 192, 168, 1, 20 in memory whatever the host byte order,
  // which is what FromValue expects as network order.
  std::memcpy(&value, network, sizeof(value));
  CXIPv4Address address = CXIPv4Address::FromValue(value, 8443);
  EXPECT_EQ(Text(address.ToString()), "192.168.1.20");
  EXPECT_EQ(address.GetPort(), 8443);
  EXPECT_EQ(address, CXIPv4Address::FromText("192.168.1.20", 8443));
  address.Clear();
  EXPECT_FALSE(address.IsSet());
  const CXIPv4Address any = CXIPv4Address::Any();
  EXPECT_EQ(any.GetFamily(), 2);
  EXPECT_EQ(any.GetPort(), 0);
  EXPECT_TRUE(any.IsUnspecifiedAddress());
}

}  // namespace
