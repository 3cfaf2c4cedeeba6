// CXURI.cpp - parsing and writing URIs.
#include "net/CXURI.h"

#include "io/CXPath.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

CXStringArgument ArgumentOf(std::string_view view) {
  return CXStringArgument(view.data(), static_cast<int64_t>(view.size()));
}

bool IsDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

size_t CountDigits(std::string_view text, size_t start) {
  size_t end = start;
  while (end < text.size() && IsDigit(text[end])) {
    ++end;
  }
  return end - start;
}

constexpr std::string_view kMaskedValue = "***";

// Appends a query with the value of every parameter named p masked.
void AppendMaskedQuery(CXStringEdit& edit, std::string_view query) {
  for (;;) {
    const size_t ampersand = query.find('&');
    const std::string_view parameter = query.substr(0, ampersand);
    if (parameter.substr(0, 2) == "p=") {
      edit.AppendArgument("p=");
      edit.AppendArgument(ArgumentOf(kMaskedValue));
    } else {
      edit.AppendArgument(ArgumentOf(parameter));
    }
    if (ampersand == std::string_view::npos) {
      return;
    }
    edit.AppendByte('&');
    query.remove_prefix(ampersand + 1);
  }
}

// Appends a text with the query parameters named p masked; the query starts after the
// first '?'.
void AppendWithMaskedQuery(CXStringEdit& edit, std::string_view text) {
  const size_t question = text.find('?');
  edit.AppendArgument(ArgumentOf(text.substr(0, question)));
  if (question != std::string_view::npos) {
    edit.AppendByte('?');
    AppendMaskedQuery(edit, text.substr(question + 1));
  }
}

// The text for the log line of a malformed URI: whatever stands between the first '!' and
// the next '@' (or the end) may be a password, so it is left out, and so are the values of
// query parameters named p.
CXString WithoutPassword(std::string_view text) {
  std::string kept(text);
  const size_t bang = text.find('!');
  if (bang != std::string_view::npos) {
    const size_t at = text.find('@', bang + 1);
    kept = std::string(text.substr(0, bang + 1));
    if (at != std::string_view::npos) {
      kept += text.substr(at);
    }
  }
  CXStringEdit edit;
  AppendWithMaskedQuery(edit, kept);
  return FromEdit(edit);
}

struct URIFields {
  CXString scheme;
  CXString host;
  uint16_t port = 0;
  CXString user;
  CXString password;
  CXString path;
  CXString query;
};

// Splits a text into the fields; false when the text is malformed. Each step starts at a
// position and hands on to the next one.
class URIParser {
 public:
  explicit URIParser(std::string_view text) : m_text(text) {}

  const URIFields& GetFields() const { return m_fields; }

  bool Parse() {
    size_t segment = 0;
    for (;;) {
      const size_t stop = m_text.find_first_of(":!@/", segment);
      const std::string_view part = m_text.substr(
          segment, stop == std::string_view::npos ? std::string_view::npos : stop - segment);
      if (stop == std::string_view::npos) {
        Assign(m_fields.host, part);
        return true;
      }
      switch (m_text[stop]) {
        case '!': {
          Assign(m_fields.user, part);
          const size_t at = m_text.find('@', stop + 1);
          if (at == std::string_view::npos) {
            return false;
          }
          Assign(m_fields.password, m_text.substr(stop + 1, at - stop - 1));
          return ParseHost(at + 1);
        }
        case '@':
          Assign(m_fields.user, part);
          return ParseHost(stop + 1);
        case '/':
          Assign(m_fields.host, part);
          ParsePath(stop + 1);
          return true;
        default:
          break;
      }
      // A ':' opens a scheme ("://" once), a port (1 to 5 digits up to a '/' or the end) or,
      // failing both, a scheme written without "//".
      if (m_fields.scheme.IsEmpty() && m_text.substr(stop + 1, 2) == "//") {
        Assign(m_fields.scheme, part);
        m_fields.scheme.MakeLower();
        segment = stop + 3;
        continue;
      }
      const size_t digits = CountDigits(m_text, stop + 1);
      const size_t afterDigits = stop + 1 + digits;
      if (digits >= 1 && digits <= 5 &&
          (afterDigits == m_text.size() || m_text[afterDigits] == '/')) {
        Assign(m_fields.host, part);
        return ParsePort(stop + 1);
      }
      Assign(m_fields.scheme, part);
      segment = stop + 1;
    }
  }

 private:
  static void Assign(CXString& field, std::string_view part) {
    field.AssignArgument(ArgumentOf(part));
  }

  bool ParseHost(size_t start) {
    const size_t stop = m_text.find_first_of("/:", start);
    Assign(m_fields.host,
           m_text.substr(start,
                         stop == std::string_view::npos ? std::string_view::npos : stop - start));
    if (stop == std::string_view::npos) {
      return true;
    }
    if (m_text[stop] == ':') {
      return ParsePort(stop + 1);
    }
    ParsePath(stop + 1);
    return true;
  }

  // A port above 65535 is malformed rather than cut to 16 bits, which would connect to a
  // port the text never named. No digits at all leave the default, 0.
  bool ParsePort(size_t start) {
    const size_t digits = CountDigits(m_text, start);
    uint32_t port = 0;
    for (size_t i = start; i < start + digits; ++i) {
      port = port * 10 + static_cast<uint32_t>(m_text[i] - '0');
      if (port > 0xffff) {
        return false;
      }
    }
    m_fields.port = static_cast<uint16_t>(port);
    const size_t after = start + digits;
    if (after == m_text.size()) {
      return true;
    }
    if (m_text[after] != '/') {
      return false;
    }
    ParsePath(after + 1);
    return true;
  }

  void ParsePath(size_t start) {
    const size_t question = m_text.find('?', start);
    if (question == std::string_view::npos) {
      Assign(m_fields.path, m_text.substr(start));
      return;
    }
    Assign(m_fields.path, m_text.substr(start, question - start));
    Assign(m_fields.query, m_text.substr(question + 1));
  }

  std::string_view m_text;
  URIFields m_fields;
};

}  // namespace

CXURI::CXURI(const CXString& text) : CXURI(Parse(text)) {}

CXURI::CXURI(const char* text) : CXURI(Parse(text)) {}

CXURI CXURI::Parse(CXStringArgument text) {
  std::string_view view = text.AsStringView();
  view = view.substr(0, view.find('\0'));
  URIParser parser(view);
  if (!parser.Parse()) {
    LogFormatted1Str("CXURI> bad URI format '%s'", WithoutPassword(view));
    return CXURI();
  }
  const URIFields& fields = parser.GetFields();
  CXURI uri;
  uri.m_scheme = fields.scheme;
  uri.m_host = fields.host;
  uri.m_port = fields.port;
  uri.m_user = fields.user;
  uri.m_password = fields.password;
  uri.m_path = fields.path;
  uri.m_query = fields.query;
  return uri;
}

CXString CXURI::ToString() const {
  CXStringEdit edit;
  if (m_scheme.IsNotEmpty()) {
    edit.AppendArgument(m_scheme);
    edit.AppendArgument("://");
  }
  if (m_user.IsNotEmpty()) {
    edit.AppendArgument(m_user);
    if (m_password.IsNotEmpty()) {
      edit.AppendByte('!');
      edit.AppendArgument(m_password);
    }
    edit.AppendByte('@');
  }
  edit.AppendArgument(m_host);
  if (m_port != 0) {
    edit.AppendByte(':');
    edit.AppendInt(m_port);
  }
  if (m_path.IsNotEmpty() || m_query.IsNotEmpty()) {
    edit.AppendByte('/');
    edit.AppendArgument(m_path);
    if (m_query.IsNotEmpty()) {
      edit.AppendByte('?');
      edit.AppendArgument(m_query);
    }
  }
  return FromEdit(edit);
}

CXString CXURI::ToLogString() const {
  CXURI copy = *this;
  copy.m_password.Clear();
  // From the first '?' of the whole text: a URI without a path keeps its query in the host.
  CXStringEdit edit;
  AppendWithMaskedQuery(edit, copy.ToString().AsArgument().AsStringView());
  return FromEdit(edit);
}

CXString CXURI::ToLogStringWithoutQuery() const {
  const CXString text = ToLogString();
  const std::string_view view = text.AsArgument().AsStringView();
  const size_t question = view.find('?');
  if (question == std::string_view::npos) {
    return text;
  }
  return CXString::FromArgument(ArgumentOf(view.substr(0, question + 1)));
}

CXString CXURI::GetPathAndQuery() const {
  CXStringEdit edit;
  edit.AppendByte('/');
  edit.AppendArgument(m_path);
  if (m_query.IsNotEmpty()) {
    edit.AppendByte('?');
    edit.AppendArgument(m_query);
  }
  return FromEdit(edit);
}

CXString CXURI::GetFilePath() const {
  CXString scheme = m_scheme;
  scheme.MakeLower();
  if (!scheme.EqualsCString("file")) {
    return CXString();
  }
  CXStringEdit edit;
  if (m_host.IsNotEmpty()) {
    edit.AppendArgument("//");
    edit.AppendArgument(m_host);
    edit.AppendByte('/');
  }
  edit.AppendArgument(m_path);
  char* path = edit.GetData();
  // The old drive form "C|/" stands for "C:/".
  if (m_host.IsEmpty() && edit.GetLength() >= 3 &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == '|' && path[2] == '/') {
    path[1] = ':';
  }
  CXString decoded = PercentDecode(edit.AsArgument());
  // A "%00" would cut the path short at the Windows boundary and name another file.
  if (std::memchr(decoded.GetData(), 0, static_cast<size_t>(decoded.GetLength())) != nullptr) {
    return CXString();
  }
  return IsAbsolutePath(decoded) ? decoded : CXString();
}

bool CXURI::IsEmpty() const {
  return m_scheme.IsEmpty() && m_host.IsEmpty() && m_port == 0 && m_user.IsEmpty() &&
         m_password.IsEmpty() && m_path.IsEmpty() && m_query.IsEmpty();
}
