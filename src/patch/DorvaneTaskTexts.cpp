// DorvaneTaskTexts.cpp - localised one-number texts and masked addresses.
#include "patch/DorvaneTaskTexts.h"

#include "net/CXURI.h"
#include "io/CXLocalisation.h"
#include "foundation/CXStringFormat.h"

CXString LocaliseWithIntArgument(const CXString& key, int32_t number) {
  // The number becomes decimal text with "%d" and is the only argument, so -7 fills "$1" as "-7".
  return LocaliseWithArguments(key, {FormatInt("%d", number)});
}

CXString RedactedUriText(const CXURI& uri) {
  // The masking comes from the URI's own log form.
  return uri.ToLogString();
}
