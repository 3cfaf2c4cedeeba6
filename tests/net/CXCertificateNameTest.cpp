/*
 * Tests two things: MatchCertificateName's wildcard and case rules, checked against a table of
 * pattern and host pairs, and CertificateMatchesHost, checked against unsigned certificates that
 * OpenSSL builds in memory. MakeCertificate sets the subject common names and, only when asked, a
 * subjectAltName extension. The certificate tests use it to check which of the two sources decides
 * the match.
 */
#include "net/CXCertificateName.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A wildcard stands for exactly one whole, non-empty leftmost label. So "*.b.c" matches "a.b.c"
// but not "b.c", "x.a.b.c" or ".b.c". Case is ignored on both sides, and a trailing dot makes the
// names unequal.
TEST(MatchCertificateName, ComparesWildcardsAndCase) {
  const struct {
    const char* pattern;
    const char* host;
    bool matches;
  } rows[] = {
      {"*.b.c", "a.b.c", true},
      {"*.b.c", "b.c", false},
      {"*.b.c", "x.a.b.c", false},
      {"*.b.c", ".b.c", false},
      {"*.B.C", "A.b.c", true},
      {"Host.Example", "host.EXAMPLE", true},
      {"host.example", "host.example.", false},
      {"host.example", "host.exampl", false},
      {"a*", "ab", false},  // A wildcard never takes the last label.
      {"*", "abc", false},
      {"*.c", "ab.c", true},
      {"", "", true},
      {"a", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " " + row.host);
    EXPECT_EQ(MatchCertificateName(row.pattern, row.host), row.matches);
  }
  // A host view ending before a '.' is not read past: "ab" of "ab.c".
  const char buffer[] = "ab.c";
  EXPECT_FALSE(MatchCertificateName("a*", CXStringArgument(buffer, 2)));
  // Matching "a*.c" would need the ".c" that lies beyond the two-byte view, so a match here would
  // mean reading past the view's length.
  EXPECT_FALSE(MatchCertificateName("a*.c", CXStringArgument(buffer, 2)));
}

// Lets unique_ptr release the certificate with X509_free.
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// An unsigned certificate with the given subject common names and subjectAltName
// entries (DNS names, plus one IP address entry when withAddress).
Certificate MakeCertificate(const std::vector<std::string>& commonNames,
                            const std::vector<std::string>& dnsNames,
                            bool withAddress) {
  Certificate certificate(X509_new());
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  for (const std::string& name : commonNames) {
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.data()),
                               static_cast<int>(name.size()), -1, 0);
  }
  // With no DNS names and no address, no subjectAltName extension is added at all, so the common
  // names are the only names the certificate has.
  if (dnsNames.empty() && !withAddress) {
    return certificate;
  }
  GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
  for (const std::string& dns : dnsNames) {
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    ASN1_STRING_set(text, dns.data(), static_cast<int>(dns.size()));
    GENERAL_NAME* name = GENERAL_NAME_new();
    // set0 hands ownership of the IA5 string to the GENERAL_NAME, so it is freed along with the
    // stack.
    GENERAL_NAME_set0_value(name, GEN_DNS, text);
    sk_GENERAL_NAME_push(names, name);
  }
  if (withAddress) {
    // An IPv4 address entry holds its four octets in network order.
    const unsigned char loopback[4] = {127, 0, 0, 1};
    ASN1_OCTET_STRING* address = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(address, loopback, sizeof(loopback));
    GENERAL_NAME* name = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(name, GEN_IPADD, address);
    sk_GENERAL_NAME_push(names, name);
  }
  // The names are encoded into the extension, so the stack is freed right after, together with
  // every entry it holds.
  X509_add1_ext_i2d(certificate.get(), NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
  GENERAL_NAMES_free(names);
  return certificate;
}

TEST(CertificateMatchesHost, PrefersAltNamesOverCommonNames) {
  const Certificate wildcard = MakeCertificate({"b.c"}, {"*.b.c"}, false);
  EXPECT_TRUE(CertificateMatchesHost("a.b.c", wildcard.get()));
  // The common name "b.c" would match this host, so a false result shows that the alt names alone
  // decide.
  EXPECT_FALSE(CertificateMatchesHost("b.c", wildcard.get()));  // Its common name is ignored.

  // Without DNS entries (an address entry does not count) the common names decide.
  const Certificate commonNames = MakeCertificate({"first.example", "Second.Example"}, {}, true);
  EXPECT_TRUE(CertificateMatchesHost("first.example", commonNames.get()));
  EXPECT_TRUE(CertificateMatchesHost("second.example", commonNames.get()));
  EXPECT_FALSE(CertificateMatchesHost("third.example", commonNames.get()));

  const Certificate several = MakeCertificate({}, {"one.example", "two.example"}, false);
  EXPECT_TRUE(CertificateMatchesHost("two.example", several.get()));
  EXPECT_FALSE(CertificateMatchesHost("", several.get()));
  EXPECT_FALSE(CertificateMatchesHost("x", nullptr));
}

TEST(CertificateMatchesHost, NameWithZeroByteIsNotItsPrefix) {
  // The length is 26: 12 bytes for "good.example", one zero byte, and 13 for ".evil.example". A
  // comparison that stopped at the zero would see only the first 12.
  const std::string name("good.example\0.evil.example", 26);
  const Certificate certificate = MakeCertificate({}, {name}, false);
  EXPECT_FALSE(CertificateMatchesHost("good.example", certificate.get()));
}

}  // namespace
