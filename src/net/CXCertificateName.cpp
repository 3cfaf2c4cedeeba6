// CXCertificateName.cpp - certificate names against the expected host.
#include "net/CXCertificateName.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>

namespace {

// Only A to Z are folded. Every other byte, including bytes above 0x7F, compares as it is.
char LowerASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An ASN.1 string as a view of its bytes, embedded zero bytes included: a name such as
// "good.example\0.evil" must not compare as its prefix.
CXStringArgument ViewOf(const ASN1_STRING* text) {
  if (text == nullptr) {
    return CXStringArgument();
  }
  return CXStringArgument(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                          ASN1_STRING_length(text));
}

}  // namespace

// Walks both texts with one index each. A '*' consumes host bytes up to the next '.', and every
// other pattern byte must equal the host byte ignoring ASCII case. Matching "*.b.c" against "b.c":
// the '*' takes "b", then ".b.c" meets ".c" and 'b' differs from 'c', so the result is false.
bool MatchCertificateName(CXStringArgument pattern, CXStringArgument host) {
  const char* p = pattern.GetData();
  const char* h = host.GetData();
  const int64_t patternLength = pattern.GetLength();
  const int64_t hostLength = host.GetLength();
  int64_t i = 0;
  int64_t j = 0;
  while (i < patternLength) {
    if (p[i] == '*') {
      // The wildcard must take at least one byte, so "*.c" does not match ".c".
      if (j >= hostLength || h[j] == '.') {
        return false;
      }
      while (j < hostLength && h[j] != '.') {
        ++j;
      }
      if (j >= hostLength) {
        return false;  // A wildcard never stands for the last label.
      }
      ++i;
      continue;
    }
    if (j >= hostLength || LowerASCII(p[i]) != LowerASCII(h[j])) {
      return false;
    }
    ++i;
    ++j;
  }
  // The host must be used up as well: "a.b" against "a.b.c" stops with j at 3 of 5 and is false.
  return j == hostLength;
}

bool CertificateMatchesHost(CXStringArgument host, x509_st* certificate) {
  if (certificate == nullptr) {
    return false;
  }
  auto* names = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  bool anyDNSName = false;
  bool matched = false;
  if (names != nullptr) {
    const int count = sk_GENERAL_NAME_num(names);
    for (int k = 0; k < count; ++k) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, k);
      if (name->type != GEN_DNS) {
        continue;
      }
      anyDNSName = true;
      if (MatchCertificateName(ViewOf(name->d.dNSName), host)) {
        matched = true;
      }
    }
    GENERAL_NAMES_free(names);
  }
  // Once any DNS name was seen, the common names are never consulted, even when none of the DNS
  // names matched.
  if (anyDNSName) {
    return matched;
  }
  const X509_NAME* subject = X509_get_subject_name(certificate);
  int index = -1;
  for (;;) {
    // Starting from -1, each call finds the next common name after index. A negative answer means
    // none is left.
    index = X509_NAME_get_index_by_NID(subject, NID_commonName, index);
    if (index < 0) {
      return false;
    }
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, index);
    if (MatchCertificateName(ViewOf(X509_NAME_ENTRY_get_data(entry)), host)) {
      return true;
    }
  }
}
