// CXSSLContext.cpp - TLS client context.
#include "net/CXSSLContext.h"

#include "io/CXApplicationFolder.h"
#include "foundation/CXMutex.h"
#include "foundation/CXStringFormat.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

// Releases before 1.0.1g carry the heartbeat over-read; refusing to run beats leaking.
constexpr unsigned long kFirstUnsafeVersion = 0x10001000;
constexpr unsigned long kUnsafeVersionSpan = 0x6F;
constexpr size_t kErrorTextSize = 256;

// Set only after the version check, so a context made on any thread sees a library that has
// started.
std::atomic<bool> g_libraryStarted{false};

CXMutex& InitialisationLock() {
  static CXMutex lock;  // First used on the thread that makes the first context.
  return lock;
}

void StartLibraryOnce() {
  if (g_libraryStarted.load(std::memory_order_acquire)) {
    return;
  }
  CXMutexLocker hold(&InitialisationLock());
  // Checked again under the lock: two threads can both pass the first check, and only one may
  // start the library.
  if (g_libraryStarted.load(std::memory_order_relaxed)) {
    return;
  }
  // Starts the library, then loads its error strings so that LogOpenSSLError gives readable text.
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  const unsigned long version = OpenSSL_version_num();
  // Unsigned subtraction wraps for lower versions, so one comparison covers exactly
  // kFirstUnsafeVersion through kFirstUnsafeVersion plus kUnsafeVersionSpan. Any such version ends
  // the process.
  if (static_cast<uint32_t>(version - kFirstUnsafeVersion) <= kUnsafeVersionSpan) {
    std::abort();
  }
  g_libraryStarted.store(true, std::memory_order_release);
}

}  // namespace

// Defined here so the header needs only the forward declaration of ssl_ctx_st.
void CXSSLContext::Deleter::operator()(ssl_ctx_st* context) const {
  SSL_CTX_free(context);
}

CXSSLContext::CXSSLContext() {
  StartLibraryOnce();
  // A failed SSL_CTX_new leaves m_context null, which LoadVerifyLocations then reports as Failed.
  m_context.reset(SSL_CTX_new(TLS_method()));
}

CXSSLContext::~CXSSLContext() = default;

CXResult CXSSLContext::LoadDefaultVerifyPaths() {
  return LoadVerifyLocations(GetDefaultCertificateFile());
}

CXResult CXSSLContext::LoadVerifyLocations(CXStringArgument path) {
  if (m_context == nullptr) {
    LogOpenSSLError();
    return CXResult::Failed;
  }
  // Copied because the library needs a zero-terminated path, and the argument's view need not end
  // in one.
  const std::string file(path.AsStringView());
  CXResult result = CXResult::OK;
  if (SSL_CTX_load_verify_locations(m_context.get(), file.c_str(), nullptr) != 1) {
    LogFormatted1Str("CXSSLContext::LoadDefaultVerifyPaths> failed to load certificate at '%s'",
                     path);
    LogOpenSSLError();
    result = CXResult::NotFound;
  }
  SSL_CTX_set_verify(m_context.get(), SSL_VERIFY_PEER, nullptr);
  return result;
}

CXString GetDefaultCertificateFile() {
  return GetDataFilePath("openssl.crt");
}

void LogOpenSSLError() {
  char text[kErrorTextSize] = {};
  // ERR_get_error takes the oldest queued error, so each call removes one. The text is cut to fit
  // the 256-byte buffer along with its terminator.
  ERR_error_string_n(ERR_get_error(), text, sizeof(text));
  LogFormatted1Str("OpenSSL error: \"%s\"", text);
}
