// CXApplicationSettings.h - the process-wide store of named settings records (window
// placement, column layouts, pane sizes), written to a settings file as TextConfig text.
//
// Ownership: reference-counted; the process holds the single instance until exit.
// Threads: the singleton pointer is read and installed under the ReferenceLock; the records
// are not locked and belong to the GUI thread that owns the elements.
#pragma once

#include "datanodes/DNRef.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "foundation/DynamicReferenceCount.h"

// Until Open, storing only logs and reading gives the empty value, so elements start from
// their defaults.
class CXApplicationSettings : public DynamicReferenceCount {
 public:
  CXApplicationSettings();

  // The process-wide store, made closed on the first call. Two first calls at once still
  // agree on one store.
  static CXRefPtr<CXApplicationSettings> GetSingleton();

  // Opens the store with an empty tree; each store then rewrites the whole file at the path
  // (none for an empty path). An existing file is not read.
  void Open(CXString settingsPath);
  bool IsOpen() const { return m_open; }

  // Stores the record under the label and rewrites the settings file; a file that cannot be
  // created is logged, and the record stays in memory.
  void SetSettingsByLabel(CXString label, DNValueRef record);
  // The record under the label; the shared empty value when there is none or while closed.
  DNValueRef GetSettingsByLabel(CXString label);

 protected:
  ~CXApplicationSettings() override;

 private:
  CXString m_settingsPath;
  DNValueRef m_settingsTree;  // A folder of records keyed by label once open.
  bool m_open = false;
};
