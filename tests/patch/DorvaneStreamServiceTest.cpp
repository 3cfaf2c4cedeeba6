// DorvaneStreamServiceTest.cpp - the service's address setting, its request URLs, and the
// addresses its answers may name.
#include "patch/DorvaneStreamService.h"

#include "io/TextConfig.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

namespace {

// Only an https address with a host and an optional port is taken, with a trailing slash dropped.
// A missing or empty setting gives the default, and a rejected value leaves the output untouched.
TEST(DorvaneStreamService, AddressSettingAcceptsOnlyHttpsHosts) {
  const struct {
    const char* name;
    const char* config;
    CXResult result;
    const char* address;
  } cases[] = {
      {"Absent", "", CXResult::OK, kDefaultStreamServiceAddress},
      {"Empty", "stream-service-address \"\"\r", CXResult::OK, kDefaultStreamServiceAddress},
      {"HostAndPort", "stream-service-address \"https://localhost:8443\"\r", CXResult::OK,
       "https://localhost:8443"},
      {"TrailingSlash", "stream-service-address \"https://streams.example/\"\r", CXResult::OK,
       "https://streams.example"},
      {"Http", "stream-service-address \"http://localhost:8443\"\r", CXResult::InvalidArgument,
       "<unset>"},
      {"File", "stream-service-address \"file:///C:/streams\"\r", CXResult::InvalidArgument,
       "<unset>"},
      {"UserInformation", "stream-service-address \"https://me!pw@host\"\r",
       CXResult::InvalidArgument, "<unset>"},
      {"Path", "stream-service-address \"https://host/streams\"\r", CXResult::InvalidArgument,
       "<unset>"},
      {"NoScheme", "stream-service-address \"localhost:8443\"\r", CXResult::InvalidArgument,
       "<unset>"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The preset shows which rows leave the address alone.
    CXString address = "<unset>";
    EXPECT_EQ(GetStreamServiceAddress(TextConfig::ReadFromString(row.config), address), row.result);
    EXPECT_EQ(Text(address), row.address);
  }
}

TEST(DorvaneStreamService, RequestsCarryPercentEncodedValues) {
  // Space, '&', '/', '+', '@' and UTF-8 bytes in lower-case hex; the unreserved bytes stay.
  const CXURI silent = MakeStreamCheckUri("https://localhost:8443", "a b&c", "p\xc3\xa4ss/+@", "US",
                                          "com.maker.host", kSilentStreamCheck, "id-1.0_~");
  // With kSilentStreamCheck no "i" parameter is added, while passing 1 adds "i=1" before "iid", as
  // the next request shows.
  EXPECT_EQ(Text(silent.ToString()),
            "https://localhost:8443/streams/ulmarqstreamcheck.php?u=a%20b%26c&p=p%c3%a4ss%2f%2b%40"
            "&loc=US&id=com.maker.host&iid=id-1.0_~");
  const CXURI wizard = MakeStreamCheckUri("https://h", "u", "p", "DE", "b", 1, "i");
  EXPECT_EQ(Text(wizard.GetPathAndQuery()),
            "/streams/ulmarqstreamcheck.php?u=u&p=p&loc=DE&id=b&i=1&iid=i");
  // The build value goes through unchanged, since it holds only unreserved characters.
  const CXURI file = MakeStreamFileUri("https://h", "u v", "p=q", "beta stream",
                                       "d41d8cd98f00b204e9800998ecf8427e", "US");
  EXPECT_EQ(Text(file.GetPathAndQuery()),
            "/streams/getstreamfile.php?u=u%20v&p=p%3dq&stream=beta%20stream"
            "&build=d41d8cd98f00b204e9800998ecf8427e&loc=US");
  // What a log line shows of it.
  EXPECT_EQ(Text(silent.ToLogString()).find("p%c3"), std::string::npos);
}

// The scheme is matched without regard to case, and an https address with no host is refused as
// well.
TEST(DorvaneStreamService, AnswerAddressesMustBeHttps) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://cdn.example/patch/control.txt", true},
      {"HTTPS://cdn.example/data.bin", true},
      {"http://cdn.example/control.txt", false},
      {"file:///C:/Windows/system.ini", false},
      {"file://server/share/data.bin", false},
      {"ftp://cdn.example/data.bin", false},
      {"https:///no-host", false},
      {"", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(IsAcceptedServiceFileUrl(row.url), row.accepted);
  }
}

}  // namespace
