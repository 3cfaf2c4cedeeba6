// LoadPatchConfigAndLocale.cpp - the global configuration and the locale texts.
#include "wizard/LoadPatchConfigAndLocale.h"

#include "patch/DorvanePatchConfig.h"
#include "io/CXLocalisation.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"
#include "foundation/CXUnicode.h"

namespace {

// A function-local static, built on first use, so the getter and setter share one record without
// relying on start-up order.
DNValueRef& GlobalPatchConfig() {
  static DNValueRef config;
  return config;
}

}  // namespace

DNValueRef GetGlobalPatchConfig() {
  return GlobalPatchConfig();
}

void SetGlobalPatchConfig(const DNValueRef& config) {
  GlobalPatchConfig() = config;
}

// Each code is tried only against the first matched language. For codes {"fr", "en", "de"} with no
// match, "en" is returned; for {"fr", "de"}, "fr".
CXString ChooseLocaleCode(const std::vector<CXString>& codes,
                          const std::vector<CXString>& matchedLanguages) {
  if (codes.empty()) {
    return CXString();
  }
  // The matches are in the normalised form ("en-US"); find the code written for it.
  if (!matchedLanguages.empty()) {
    for (const CXString& code : codes) {
      // MatchUILanguages does the comparison in normalised form, so a code spelt differently from
      // the match can still be found.
      if (!MatchUILanguages({code}, {matchedLanguages.front()}).empty()) {
        return code;
      }
    }
  }
  for (const CXString& code : codes) {
    if (code == "en") {
      return code;
    }
  }
  return codes.front();
}

bool LoadPatchConfigAndLocale() {
  const DNValueRef config = ReadPatchConfig();
  // Stored before the checks, so even a failed load leaves the global holding what was read.
  GlobalPatchConfig() = config;
  if (config->GetKind() != kDNKindFolder || config->GetChildCount() == 0) {
    return false;
  }
  const DNValueRef locales = FindChildValue(config, "locales");
  std::vector<CXString> codes;
  std::vector<DNValueRef> folders;
  for (DNIteratorRef child = locales->Begin(); !child->IsAtEnd(); child->Next()) {
    codes.push_back(child->GetKey()->GetString(CXString()));
    folders.push_back(child->GetValue());
  }
  // The result is empty only when there are no codes; then the loop below finds nothing and no
  // table is loaded.
  const CXString chosen = ChooseLocaleCode(codes, MatchPreferredUILanguages(codes));
  for (size_t i = 0; i < codes.size(); ++i) {
    // With duplicate codes, the first one's folder is loaded.
    if (codes[i] == chosen) {
      LoadLocalisationTable(folders[i]);
      break;
    }
  }
  return true;
}
