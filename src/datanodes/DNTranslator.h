// DNTranslator.h - converters between data kinds, and the process-wide registry of them.
//
// One translator per (source kind, target kind) pair; DNData::Convert picks them in registry
// order, directly or as a chain of two. The 24 translators are statics registered at static
// initialisation with both kinds 0; InitialiseDNTranslators gives them their pairs (framework
// start-up does it), so no conversion between different kinds works before that. Threads: the
// registry is not locked; it is built before start-up and only read afterwards, from any thread.
#pragma once

#include "datanodes/DNData.h"
#include "datanodes/DNKind.h"
#include "foundation/CXResult.h"

#include <cstddef>

class DNTranslator {
 public:
  DNTranslator(const DNTranslator&) = delete;
  DNTranslator& operator=(const DNTranslator&) = delete;

  // Removes the translator from the registry.
  virtual ~DNTranslator();

  // Converts source, whose kind the caller has already matched with GetSourceKind, into
  // destination, which is written only on success. Returns OK; BadData (-12) when the payload
  // has the wrong size for the source kind; WrongKind (-15) when the text does not parse or
  // the value does not fit the target.
  [[nodiscard]] virtual CXResult Convert(const DNData& source, DNData& destination) const = 0;

  DNKind GetSourceKind() const { return m_sourceKind; }
  DNKind GetTargetKind() const { return m_targetKind; }
  void SetKinds(DNKind sourceKind, DNKind targetKind) {
    m_sourceKind = sourceKind;
    m_targetKind = targetKind;
  }

  // The registered translators in registry order; index below GetCount.
  static size_t GetCount();
  static DNTranslator* GetAt(size_t index);

 protected:
  // Appends the translator to the registry with both kinds 0.
  DNTranslator();

 private:
  DNKind m_sourceKind = kDNKindNone;
  DNKind m_targetKind = kDNKindNone;
};

// Gives every built-in translator its (source, target) pair, once per process; later calls
// change nothing. Framework start-up (InitialiseFramework) calls it, so only code that runs
// before the framework starts needs to call it itself. Threads: any; a call made while
// another thread stores the pairs returns once they are stored.
void InitialiseDNTranslators();
