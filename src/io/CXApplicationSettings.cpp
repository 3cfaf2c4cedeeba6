// CXApplicationSettings.cpp - the settings store and its process-wide instance.
#include "io/CXApplicationSettings.h"

#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXLockPool.h"
#include "foundation/CXStringFormat.h"

#include <atomic>
#include <utility>

namespace {

// Installed and read under the ReferenceLock.
std::atomic<CXApplicationSettings*> g_settings{nullptr};

// Releases the process's reference at exit.
struct SettingsExitRelease {
  // The pointer is swapped to null under the ReferenceLock, so GetSingleton cannot hand it out
  // mid-exit. The release itself happens after the lock is dropped.
  ~SettingsExitRelease() {
    CXApplicationSettings* settings = nullptr;
    {
      CXReferenceLocker locker;
      settings = g_settings.exchange(nullptr, std::memory_order_relaxed);
    }
    if (settings != nullptr) {
      settings->Release();
    }
  }
};

}  // namespace

// The tree starts as the shared empty value; it is replaced only by Open.
CXApplicationSettings::CXApplicationSettings() : m_settingsTree(DNValue::GetEmpty()) {}

CXApplicationSettings::~CXApplicationSettings() = default;

CXRefPtr<CXApplicationSettings> CXApplicationSettings::GetSingleton() {
  // A function-local static, built on the first call, so its destructor releases the store at
  // process exit.
  static SettingsExitRelease exitRelease;
  // The store is created outside the lock. Only the compare-exchange under the lock decides which
  // of two racing callers' stores becomes the singleton.
  if (g_settings.load(std::memory_order_acquire) == nullptr) {
    auto* created = new CXApplicationSettings();
    CXApplicationSettings* expected = nullptr;
    bool installed = false;
    {
      CXReferenceLocker locker;
      installed = g_settings.compare_exchange_strong(expected, created);
    }
    if (!installed) {
      created->Release();  // Another thread installed its store first.
    }
  }
  // The pointer is read under the same lock the exit release takes, so it cannot be swapped out
  // between the load and the making of the CXRefPtr.
  CXReferenceLocker locker;
  return CXRefPtr<CXApplicationSettings>(g_settings.load(std::memory_order_relaxed));
}

void CXApplicationSettings::Open(CXString settingsPath) {
  m_settingsPath = std::move(settingsPath);
  // Any records from before are dropped; the new memory value starts with none.
  m_settingsTree = DNMemoryValue::Create();
  m_open = true;
}

void CXApplicationSettings::SetSettingsByLabel(CXString label, DNValueRef record) {
  if (!m_open) {
    LogFormatted1Str(
        "CXApplicationSettings::SetSettingsByLabel> can't save settings '%s' while settings are "
        "not open",
        label);
    return;
  }
  // The record goes into memory before the file is touched, so a failed write still keeps it for
  // later reads.
  m_settingsTree->SetChild(DNData::FromCXString(label), std::move(record));
  if (m_settingsPath.IsEmpty()) {
    return;
  }
  CXStreamFile file;
  // CreateOrEmpty truncates the file, and the whole tree is written again on every store.
  if (!file.Open(m_settingsPath, CXStreamFileMode::CreateOrEmpty)) {
    LogFormatted1Str(
        "CXApplicationSettings::SetSettingsByLabel> failed to create settings file: %s",
        m_settingsPath);
    return;
  }
  TextConfig::WriteToStream(m_settingsTree, &file);
  file.Close();
}

DNValueRef CXApplicationSettings::GetSettingsByLabel(CXString label) {
  if (!m_open) {
    return DNValue::GetEmpty();
  }
  return FindChildValue(m_settingsTree, std::move(label));
}
