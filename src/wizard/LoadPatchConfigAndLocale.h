// LoadPatchConfigAndLocale.h - the product configuration kept for the wizard, and the choice
// of the user-interface language among its "locales".
//
// Read once at start-up. Threads: the GUI thread.
#pragma once

#include "datanodes/DNValue.h"
#include "foundation/CXString.h"

#include <vector>

// The tree of data/patch-config.txt as last loaded; an empty folder before.
DNValueRef GetGlobalPatchConfig();
// Replaces the global configuration; tests put theirs in place this way.
void SetGlobalPatchConfig(const DNValueRef& config);

// Reads data/patch-config.txt into the global configuration, chooses the locale among the
// codes of its "locales" folder and loads that locale's texts into the localisation table.
// False when the configuration is missing or has no entry (the wizard then reports the
// damaged installation); a configuration without locales is fine.
bool LoadPatchConfigAndLocale();

// The code to load from codes (in file order) for the user's preferred languages (most
// preferred first): the first preferred language that one of the codes matches, else "en"
// when present, else the first code; empty for no codes.
CXString ChooseLocaleCode(const std::vector<CXString>& codes,
                          const std::vector<CXString>& matchedLanguages);
