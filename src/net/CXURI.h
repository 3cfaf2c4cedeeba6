// CXURI.h - a parsed URI: scheme, host, port, user, password, path and query.
//
// The text form writes user information as user!password@host. No fragment handling
// and no percent decoding while parsing. Threads: a value, used like a CXString.
#pragma once

#include "io/CXPercentCoding.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class CXURI {
 public:
  CXURI() = default;
  // Parse of the text; null gives the empty URI.
  explicit CXURI(const CXString& text);
  explicit CXURI(const char* text);

  // The URI of a text, which ends at its first zero byte. A malformed text gives the
  // empty URI and a log line in which the password is left out.
  static CXURI Parse(CXStringArgument text);

  void Assign(const CXURI& other) { *this = other; }
  // Takes every field of other, whose strings are left empty.
  void MoveAssign(CXURI& other) { *this = static_cast<CXURI&&>(other); }

  // scheme://user!password@host:port/path?query, each part only when it is set (a
  // password only with a user). Holds the password: a text for a log or a display is made
  // from a copy whose password is empty.
  CXString ToString() const;
  // The text form for logs and displays: no password, and the value of every query
  // parameter named p (the service's password parameter) replaced by "***".
  CXString ToLogString() const;
  // The log form of an address that is fetched: no password and no query at all, only "?"
  // where one was (a service's query names its user and what it is asked).
  CXString ToLogStringWithoutQuery() const;
  // "/" and the path, then "?" and the query when there is one.
  CXString GetPathAndQuery() const;
  // The local path of a "file" URI ("file:///C:/a%20b" gives "C:/a b", "file:///C|/a" gives
  // "C:/a", "file://server/share" gives "//server/share"); "" for other schemes and for
  // paths that are not absolute.
  CXString GetFilePath() const;

  // Lower case when it was written before "://".
  const CXString& GetScheme() const { return m_scheme; }
  const CXString& GetHost() const { return m_host; }
  // 0 stands for the scheme's default.
  uint16_t GetPort() const { return m_port; }
  const CXString& GetUser() const { return m_user; }
  const CXString& GetPassword() const { return m_password; }
  // Without its leading '/'.
  const CXString& GetPath() const { return m_path; }
  // Without its '?'.
  const CXString& GetQuery() const { return m_query; }
  void SetUser(CXStringArgument user) { m_user.AssignArgument(user); }
  void SetPassword(CXStringArgument password) { m_password.AssignArgument(password); }

  // Every field empty or 0.
  bool IsEmpty() const;

 private:
  CXString m_scheme;
  CXString m_host;
  uint16_t m_port = 0;
  CXString m_user;
  CXString m_password;
  CXString m_path;
  CXString m_query;
};
