/*
 * Tests CXURI parsing, writing back, log forms and file paths. ExpectFields compares each getter
 * with a row of Fields. LogCapture sends log lines into g_logLines for the cases that expect an
 * error line. In these rows '!' separates user from password, and a malformed text leaves the URI
 * empty and logs one line. Every logged or log-form text keeps passwords out.
 */
#include "net/CXURI.h"

#include "foundation/CXLog.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected getter values, with port 0 where the text gives none.
struct Fields {
  std::string scheme;
  std::string host;
  uint16_t port;
  std::string user;
  std::string password;
  std::string path;
  std::string query;
};

void ExpectFields(const CXURI& uri, const Fields& expected) {
  EXPECT_EQ(Text(uri.GetScheme()), expected.scheme);
  EXPECT_EQ(Text(uri.GetHost()), expected.host);
  EXPECT_EQ(uri.GetPort(), expected.port);
  EXPECT_EQ(Text(uri.GetUser()), expected.user);
  EXPECT_EQ(Text(uri.GetPassword()), expected.password);
  EXPECT_EQ(Text(uri.GetPath()), expected.path);
  EXPECT_EQ(Text(uri.GetQuery()), expected.query);
}

// Log lines of this process (each test case runs as its own process).
std::vector<std::string> g_logLines;

// The log sink target; it keeps each line in arrival order.
void CaptureLogLine(const char* line) {
  g_logLines.emplace_back(line);
}

class LogCapture {
 public:
  // Clearing first means each case sees only the lines written while it is alive; the destructor
  // detaches the sink.
  LogCapture() {
    g_logLines.clear();
    SetLogSink(&CaptureLogLine);
  }
  ~LogCapture() { SetLogSink(nullptr); }
};

TEST(CXURI, ParsesFields) {
  const struct {
    const char* text;
    Fields fields;
  } cases[] = {
      {"https://user!pass@host:8443/a/b?x=1",
       {"https", "host", 8443, "user", "pass", "a/b", "x=1"}},
      {"HTTP://Example.COM/x", {"http", "Example.COM", 0, "", "", "x", ""}},
      {"host:123456/x", {"host", "123456", 0, "", "", "x", ""}},
      {"host:80", {"", "host", 80, "", "", "", ""}},
      {"host:65535/", {"", "host", 65535, "", "", "", ""}},
      {"example.com", {"", "example.com", 0, "", "", "", ""}},
      {"mailto:someone@example.com", {"mailto", "example.com", 0, "someone", "", "", ""}},
      {"Mailto:x", {"Mailto", "x", 0, "", "", "", ""}},
      {"http://u@h:8080/p?q", {"http", "h", 8080, "u", "", "p", "q"}},
      {"http://h/p?a?b#frag", {"http", "h", 0, "", "", "p", "a?b#frag"}},
      {"http://h/a#f", {"http", "h", 0, "", "", "a#f", ""}},
      {"http://h/a%20b", {"http", "h", 0, "", "", "a%20b", ""}},
      {"u@h:/x", {"", "h", 0, "u", "", "x", ""}},
      {"http://u!p:w@h", {"http", "h", 0, "u", "p:w", "", ""}},
      {"", {"", "", 0, "", "", "", ""}},
  };
  // Per these rows, 'HTTP' reads as 'http' while 'Mailto' and the host keep their case. The path
  // loses its leading slash and keeps its escapes. The query runs from the first '?' to the end,
  // '#' included, while a '#' with no query stays in the path. Six digits after a bare name read
  // as scheme and host rather than a port. An empty port gives 0.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    ExpectFields(CXURI(row.text), row.fields);
  }
}

TEST(CXURI, TextEndsAtZeroByte) {
  // The length 16 keeps the zero byte in the string, so Parse must stop at it and ignore "/more".
  const std::string text("http://h/p\0/more", 16);
  ExpectFields(CXURI::Parse(CXStringArgument(text)), {"http", "h", 0, "", "", "p", ""});
  // A null pointer parses as an empty URI.
  ExpectFields(CXURI(static_cast<const char*>(nullptr)), {"", "", 0, "", "", "", ""});
}

TEST(CXURI, ToStringGivesTextBack) {
  // Each text is already in the form ToString writes, so parsing and writing give it back
  // unchanged.
  const char* texts[] = {
      "https://user!pass@host:8443/a/b?x=1", "http://h", "http://u@h/p", "http://h/?q", "h:81/p",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Text(CXURI(text).ToString()), text);
  }
}

TEST(CXURI, ToStringWritesPasswordOnlyWithUser) {
  CXURI uri("http://h/x");
  // A password alone is left out. It appears after '!' only once there is a user, and an empty
  // password drops the '!'.
  uri.SetPassword("pw");
  EXPECT_EQ(Text(uri.ToString()), "http://h/x");
  uri.SetUser("u");
  EXPECT_EQ(Text(uri.ToString()), "http://u!pw@h/x");
  uri.SetPassword("");
  EXPECT_EQ(Text(uri.ToString()), "http://u@h/x");
}

TEST(CXURI, GetPathAndQuery) {
  // GetPathAndQuery puts back the leading slash the path lost, giving "/" when there is no path.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {{"http://h", "/"},
               {"http://h/a/b", "/a/b"},
               {"http://h/a?b=1", "/a?b=1"},
               {"http://h/?q", "/?q"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Text(CXURI(row.text).GetPathAndQuery()), row.expected);
  }
}

TEST(CXURI, MalformedTextLogsWithoutPassword) {
  // In the logged text the password is cut out but its '!' kept. Letters after the port digits
  // make the whole URI empty.
  const struct {
    const char* text;
    const char* logged;
  } cases[] = {
      {"https://user!secret", "https://user!"},
      {"http://u!secret@h:80x/y", "http://u!@h:80x/y"},
      {"u@h:80a", "u@h:80a"},
      {"u@h:8080x", "u@h:8080x"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    LogCapture capture;
    const CXURI uri(row.text);
    EXPECT_TRUE(uri.IsEmpty());
    ASSERT_EQ(g_logLines.size(), 1u);
    const std::string expected = std::string("CXURI> bad URI format '") + row.logged + "'";
    const std::string& line = g_logLines[0];
    ASSERT_GE(line.size(), expected.size());
    // Only the end of the line is compared, so whatever the log puts in front does not matter.
    EXPECT_EQ(line.substr(line.size() - expected.size()), expected);
    EXPECT_EQ(line.find("secret"), std::string::npos);
  }
}

TEST(CXURI, PortAbove16BitsIsMalformed) {
  // Cutting 70000 to 16 bits would name port 4464 of the same host.
  for (const char* text : {"http://h:70000/x", "h:99999", "u@h:1000000/x"}) {
    SCOPED_TRACE(text);
    LogCapture capture;
    EXPECT_TRUE(CXURI(text).IsEmpty());
    EXPECT_EQ(g_logLines.size(), 1u);
  }
}

// Per these rows, escapes are decoded and '|' after a drive letter becomes ':'. A host becomes a
// "//" share prefix. A path with no drive, a bare '|', or a scheme other than file gives "", and
// the file scheme matches in any case.
TEST(CXURI, GetFilePath) {
  const struct {
    const char* text;
    const char* path;
  } cases[] = {
      {"file:///C:/dir/a%20b.txt", "C:/dir/a b.txt"},
      {"file:///C|/dir", "C:/dir"},
      {"file://server/share/x", "//server/share/x"},
      {"file://server/a%20b", "//server/a b"},
      {"file:///relative.txt", ""},
      {"file:///|/x", ""},
      {"FILE:/C:/x", "C:/x"},
      {"http://host/C:/x", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Text(CXURI(row.text).GetFilePath()), row.path);
  }
}

TEST(CXURI, FilePathWithEncodedZeroByteIsRefused) {
  // Windows would end the path at the zero byte: "C:/a%00.txt" would open "C:/a".
  for (const char* text : {"file:///C:/a%00.txt", "file://srv/sh/a%00b"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Text(CXURI(text).GetFilePath()), "");
  }
}

// After MoveAssign the source's fields read empty, its password with them; Assign copies, so both
// write the same text.
TEST(CXURI, MoveAssignEmptiesSource) {
  CXURI source("https://user!password@some.host:8443/a/long/path?query=1");
  CXURI target("http://other");
  target.MoveAssign(source);
  ExpectFields(target, {"https", "some.host", 8443, "user", "password", "a/long/path", "query=1"});
  EXPECT_EQ(Text(source.GetHost()), "");
  EXPECT_EQ(Text(source.GetPath()), "");
  EXPECT_EQ(Text(source.GetPassword()), "");

  CXURI copy;
  copy.Assign(target);
  EXPECT_EQ(Text(copy.ToString()), Text(target.ToString()));
}

// ToLogString drops the password from the user part and replaces the value of a query parameter
// named exactly p with ***, even an empty one. "pp" and a "p=" inside the path are left alone.
TEST(CXURI, LogStringHidesPasswords) {
  const struct {
    const char* text;
    const char* logged;
  } cases[] = {
      {"https://user!secret@host:8443/a?x=1", "https://user@host:8443/a?x=1"},
      {"https://host/check?u=name&p=secret&s=live", "https://host/check?u=name&p=***&s=live"},
      {"https://host?p=secret", "https://host?p=***"},
      {"http://host/p=not-a-query", "http://host/p=not-a-query"},
      {"http://host/x?pp=1&p=", "http://host/x?pp=1&p=***"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Text(CXURI(row.text).ToLogString()), row.logged);
  }
}

// The query is left out but its '?' is kept; with no query nothing is added.
TEST(CXURI, FetchLogStringLeavesOutTheQuery) {
  EXPECT_EQ(Text(CXURI("https://user!pw@host:8443/s/check.php?u=a%20b&p=x&loc=US")
                     .ToLogStringWithoutQuery()),
            "https://user@host:8443/s/check.php?");
  EXPECT_EQ(Text(CXURI("https://host?u=a").ToLogStringWithoutQuery()), "https://host?");
  EXPECT_EQ(Text(CXURI("http://host/a/b").ToLogStringWithoutQuery()), "http://host/a/b");
}

// Malformed texts are logged with the same masking: the user's password gone and query p values
// shown as ***.
TEST(CXURI, MalformedTextLogHidesQueryPassword) {
  LogCapture capture;
  EXPECT_TRUE(CXURI("http://u@host:80x/check?u=a&p=secret").IsEmpty());
  EXPECT_TRUE(CXURI("http://user!pw@host:80x/?p=secret2&q=a!b").IsEmpty());
  ASSERT_EQ(g_logLines.size(), 2u);
  for (const std::string& line : g_logLines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("pw"), std::string::npos) << line;
  }
  // The first URI has no user password, so its logged form differs from the text only in the
  // masked p value.
  EXPECT_NE(g_logLines[0].find("'http://u@host:80x/check?u=a&p=***'"), std::string::npos)
      << g_logLines[0];
}

}  // namespace
