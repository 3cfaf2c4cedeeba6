// CXGlobal.cpp - the registry of global-object holders.
#include "foundation/CXGlobal.h"

#include <set>

namespace {

// Both are constant-initialised, so holders in other files may register
// before this file's own static initialisation has run. No lock: see CXGlobal.h.
std::set<CXGlobalBase*>* g_registry = nullptr;  // Made by the first registration.
bool g_initialised = false;

}  // namespace

CXGlobalBase::CXGlobalBase() {
  if (g_registry == nullptr) {
    g_registry = new std::set<CXGlobalBase*>();
  }
  g_registry->insert(this);
}

CXGlobalBase::~CXGlobalBase() {
  Unregister();
}

void CXGlobalBase::Unregister() {
  if (g_registry == nullptr) {
    return;
  }
  g_registry->erase(this);
  if (g_registry->empty()) {
    delete g_registry;
    g_registry = nullptr;
  }
}

void CXGlobalBase::InitAll() {
  if (g_initialised) {
    return;
  }
  g_initialised = true;
  if (g_registry == nullptr) {
    return;
  }
  for (CXGlobalBase* global : *g_registry) {
    global->Init();
  }
}

void CXGlobalBase::DeinitAll() {
  if (!g_initialised) {
    return;
  }
  g_initialised = false;
  if (g_registry == nullptr) {
    return;
  }
  for (CXGlobalBase* global : *g_registry) {
    global->Deinit();
  }
}
