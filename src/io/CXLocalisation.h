// CXLocalisation.h - the process-wide table from localisation keys ("$name") to the texts
// of the user's language, numbered arguments, and "$(key,...)" references inside texts.
//
// The table starts empty, is filled from the configuration's locale texts, and lives until
// exit. Threads: any thread; the table's own lock is held only while it is searched or
// changed, never while arguments are filled or references resolved.
#pragma once

#include "datanodes/DNRef.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>
#include <vector>

class CXStringEdit;

// Element n - 1 fills the marker "$n".
using CXLocalisationArguments = std::vector<CXString>;

// The text stored for the key (keys match exactly, "$" included), or the key itself, so a
// missing translation shows its key rather than nothing.
CXString LookupLocalisedString(const CXString& key);
// LookupLocalisedString with its numbered markers filled.
CXString LocaliseWithArguments(const CXString& key, const CXLocalisationArguments& arguments);
// Replaces every "$n" by argument n - 1, from the last argument down, so "$12" is filled
// before "$1" could match its start; later passes also fill markers that earlier arguments
// brought in. Nothing happens for no arguments.
void SubstituteLocalisationArguments(CXStringEdit& text, const CXLocalisationArguments& arguments);
// Merges every child of the folder into the table: the child's key as text to its value as
// text with line breaks made LF. An existing key's text is replaced; no key is removed.
void LoadLocalisationTable(const DNValueRef& folder);

// One level of nested reference expansion: the reference being expanded ("$(key)"), and
// the level around it. Lives on the stack of the expansion.
class CXLocalisedStringRecursionGuard {
 public:
  // enclosing may be null (the outermost level); it must outlive this guard.
  CXLocalisedStringRecursionGuard(const CXLocalisedStringRecursionGuard* enclosing, CXString key);

  // The text is the key of this guard or of any enclosing one.
  bool Contains(const CXString& text) const;
  const CXLocalisedStringRecursionGuard* GetEnclosing() const { return m_enclosing; }
  const CXString& GetKey() const { return m_key; }

 private:
  const CXLocalisedStringRecursionGuard* m_enclosing;
  CXString m_key;
};

// Writes the text of a reference ("$(key)") into the edit and answers true, or answers false
// to leave the reference in the text. A resolver that wants the references in its answer
// expanded expands them itself, with a guard whose enclosing guard is the one it received.
using CXLocalisedStringResolver = std::function<bool(const CXString& reference,
                                                     CXStringEdit& text,
                                                     const CXLocalisedStringRecursionGuard* guard)>;

// Expands "$(key)" and "$(key,arg,...)" references through the resolver: in its answer
// "$(name)" takes a named argument (name=value) and "$0", "$1"... the unnamed ones by their
// position after the key. "$(ESCAPE,text)" gives the text unexpanded. A reference the guard
// already holds, an unterminated one, and one the resolver refuses stay as they are.
// Inserted text is not searched again. guard may be null.
void ExpandLocalisedReferences(CXString& text,
                               const CXLocalisedStringResolver& resolver,
                               const CXLocalisedStringRecursionGuard* guard);

// The codes ("en_US", "fil_PH"; other lengths are dropped) normalised to "en-US", "fil-PH",
// one per preferred UI language of the user that matches one (ASCII case ignored), in the
// user's order. Empty when the system cannot tell.
std::vector<CXString> MatchPreferredUILanguages(const std::vector<CXString>& codes);
// The same against a given list of preferred language names.
std::vector<CXString> MatchUILanguages(const std::vector<CXString>& codes,
                                       const std::vector<CXString>& preferredLanguages);

// Argument builders; file paths are shown in Windows form.
void PushLocalisationStrArgument(CXLocalisationArguments& arguments, const CXString& text);
void PushLocalisationStrStrArguments(CXLocalisationArguments& arguments,
                                     const CXString& first,
                                     const CXString& second);
void PushLocalisationPathArgument(CXLocalisationArguments& arguments, CXStringArgument path);
void PushLocalisationPathPathArguments(CXLocalisationArguments& arguments,
                                       CXStringArgument first,
                                       CXStringArgument second);
void PushLocalisationPathStrStrArguments(CXLocalisationArguments& arguments,
                                         CXStringArgument path,
                                         const CXString& first,
                                         const CXString& second);
void PushLocalisationInt64Int64Arguments(CXLocalisationArguments& arguments,
                                         int64_t first,
                                         int64_t second);

// LocaliseWithArguments of the key with these arguments.
CXString Localise1Str(const CXString& key, const CXString& first);
CXString Localise2Str(const CXString& key, const CXString& first, const CXString& second);
CXString Localise1Path(const CXString& key, CXStringArgument path);
CXString Localise2Path(const CXString& key, CXStringArgument first, CXStringArgument second);
