// CXCertificateName.h - whether a server certificate names the host a client expects.
//
// Used by CXStreamSSL after the handshake. Threads: any; no state.
#pragma once

#include "foundation/CXStringArgument.h"

struct x509_st;

// Compares a certificate name with a host, ignoring ASCII case on both sides. A '*' takes
// one or more host characters up to the next '.', and never the host's last label: "*.b.c"
// matches a.b.c but neither b.c nor x.a.b.c. Reads no byte past either text.
bool MatchCertificateName(CXStringArgument pattern, CXStringArgument host);

// The subjectAltName DNS names of the certificate when it has any, else its subject common
// names; true when one of them matches the host.
bool CertificateMatchesHost(CXStringArgument host, x509_st* certificate);
