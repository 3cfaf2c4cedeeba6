// DorvaneTaskTexts.h - texts the patch tasks show and log: one-number localised texts, and
// addresses with their secrets masked.
#pragma once

#include "foundation/CXString.h"

#include <cstdint>

class CXURI;

// The localised text of key with "$1" filled by the decimal number.
CXString LocaliseWithIntArgument(const CXString& key, int32_t number);

// The URI's text for a log line or a user text: the password left out of the user
// information and the value of a query parameter named "p" masked. The URI itself, and what
// goes over the network, stay as they are.
CXString RedactedUriText(const CXURI& uri);
