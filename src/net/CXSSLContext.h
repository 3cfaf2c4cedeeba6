// CXSSLContext.h - the TLS client context: library start-up and trusted authorities.
//
// Ownership: the HTTP client object owns at most one and keeps it for its lifetime.
// Threads: made and configured on one thread; streams on any thread may use it afterwards.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <memory>

struct ssl_ctx_st;

class CXSSLContext {
 public:
  // Starts the library once per process and makes a context for any TLS version.
  CXSSLContext();
  ~CXSSLContext();
  CXSSLContext(const CXSSLContext&) = delete;
  CXSSLContext& operator=(const CXSSLContext&) = delete;

  // Trusts the authorities of "data/openssl.crt" in the application folder.
  [[nodiscard]] CXResult LoadDefaultVerifyPaths();
  // Trusts the authorities of one PEM file. NotFound (logged with the path and the
  // library's error) when it cannot be loaded. Peer verification is switched on in every
  // case, so a context whose file failed trusts nothing.
  [[nodiscard]] CXResult LoadVerifyLocations(CXStringArgument path);

  ssl_ctx_st* Get() const { return m_context.get(); }

 private:
  struct Deleter {
    void operator()(ssl_ctx_st* context) const;
  };
  std::unique_ptr<ssl_ctx_st, Deleter> m_context;
};

// The application folder joined with "data" and "openssl.crt".
CXString GetDefaultCertificateFile();

// Logs the oldest queued library error as "OpenSSL error: \"...\"" and removes it.
void LogOpenSSLError();
