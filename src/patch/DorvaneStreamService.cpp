// DorvaneStreamService.cpp - forming the service's requests and reading its answers.
#include "patch/DorvaneStreamService.h"

#include "patch/DorvanePatchConfig.h"
#include "net/CXHTTPConnection.h"
#include "io/CXPercentCoding.h"
#include "io/TextConfig.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXUnicode.h"

namespace {

// The separator and key are appended as written and only the value is percent-encoded, so a user
// name or password never reaches the query unescaped.
void AppendParameter(CXStringEdit& edit, const char* separatorAndKey, CXStringArgument value) {
  edit.AppendArgument(separatorAndKey);
  edit.AppendArgument(PercentEncode(value, CXStringArgument()));
}

// Both requests open with the address, their path and the account.
void AppendRequestStart(CXStringEdit& edit,
                        CXStringArgument address,
                        const char* path,
                        CXStringArgument userName,
                        CXStringArgument password) {
  // The address carries no path, because GetStreamServiceAddress rebuilds it without one, so the
  // request path follows it directly. "u" opens the query with '?', and each later key starts with
  // '&'.
  edit.AppendArgument(address);
  edit.AppendArgument(path);
  AppendParameter(edit, "?u=", userName);
  AppendParameter(edit, "&p=", password);
}

CXURI ParseEdit(CXStringEdit& edit) {
  return CXURI::Parse(edit.AsArgument());
}

}  // namespace

CXResult GetStreamServiceAddress(const DNValueRef& config, CXString& address) {
  // An absent or empty key falls back to the built-in default, which then passes the same checks
  // below.
  CXString text = GetPatchConfigString(config, kStreamServiceAddressKey);
  if (text.IsEmpty()) {
    text = kDefaultStreamServiceAddress;
  }
  const CXURI uri = CXURI::Parse(text);
  if (!EqualsNoCase(uri.GetScheme(), "https") || uri.GetHost().IsEmpty() ||
      uri.GetUser().IsNotEmpty() || uri.GetPassword().IsNotEmpty() || uri.GetPath().IsNotEmpty() ||
      uri.GetQuery().IsNotEmpty()) {
    // The value itself stays out of the log: it might hold a secret.
    WriteLogLine(
        "GetStreamServiceAddress> refused stream-service-address: only https://host[:port] is "
        "accepted");
    return CXResult::InvalidArgument;
  }
  CXStringEdit edit;
  edit.AppendArgument("https://");
  edit.AppendArgument(uri.GetHost());
  if (uri.GetPort() != 0) {
    edit.AppendByte(':');
    edit.AppendInt(uri.GetPort());
  }
  // address is written only on success; after a refusal it keeps the caller's value.
  address = FromEdit(edit);
  return CXResult::OK;
}

CXURI MakeStreamCheckUri(CXStringArgument address,
                         CXStringArgument userName,
                         CXStringArgument password,
                         CXStringArgument localeCode,
                         CXStringArgument bundleId,
                         int32_t installationMode,
                         CXStringArgument installationId) {
  CXStringEdit edit;
  AppendRequestStart(edit, address, "/streams/ulmarqstreamcheck.php", userName, password);
  AppendParameter(edit, "&loc=", localeCode);
  AppendParameter(edit, "&id=", bundleId);
  // The silent check leaves out "i"; any other mode is appended as a plain integer, so mode 1 adds
  // "&i=1".
  if (installationMode != kSilentStreamCheck) {
    edit.AppendArgument("&i=");
    edit.AppendInt(installationMode);
  }
  AppendParameter(edit, "&iid=", installationId);
  return ParseEdit(edit);
}

CXURI MakeStreamFileUri(CXStringArgument address,
                        CXStringArgument userName,
                        CXStringArgument password,
                        CXStringArgument streamId,
                        CXStringArgument build,
                        CXStringArgument localeCode) {
  CXStringEdit edit;
  AppendRequestStart(edit, address, "/streams/getstreamfile.php", userName, password);
  AppendParameter(edit, "&stream=", streamId);
  AppendParameter(edit, "&build=", build);
  AppendParameter(edit, "&loc=", localeCode);
  return ParseEdit(edit);
}

CXResult RequestStreamServiceAnswer(const CXURI& uri, DNValueRef& answer) {
  CXString body;
  CXResult result = CXResult::OK;
  {
    CXHTTPConnection connection;  // One connection per request, gone before the answer is read.
    result = connection.RequestToString(uri, body, {});
  }
  if (result != CXResult::OK) {
    return result;
  }
  // answer is assigned only after a successful request; on failure it keeps what the caller had.
  answer = TextConfig::ReadFromString(body);
  return CXResult::OK;
}

bool IsAcceptedServiceFileUrl(CXStringArgument url) {
  const CXURI uri = CXURI::Parse(url);
  return EqualsNoCase(uri.GetScheme(), "https") && uri.GetHost().IsNotEmpty();
}
