// CXMessageTarget.cpp - the receiver of named messages, and the source of pipes.
#include "concurrency/CXMessageTarget.h"

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageLock.h"
#include "concurrency/CXMessagePipe.h"
#include "foundation/CXStringEdit.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace {

// The readable name of the object's dynamic type, with its class keyword.
CXString TypeNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  CXString name = CXString::Concatenate("class ", status == 0 && demangled != nullptr
                                                      ? CXStringArgument(demangled)
                                                      : CXStringArgument(type.name()));
  std::free(demangled);
  return name;
}

}  // namespace

CXMessageTarget::CXMessageTarget() = default;

CXMessageTarget::~CXMessageTarget() {
  CXMessageLocker locker;
  while (!m_pipes.IsEmpty()) {
    m_pipes.First()->Owner()->Close();
  }
}

CXMessageTarget* CXMessageTarget::GetMessageParent() {
  return nullptr;
}

CXString CXMessageTarget::GetName() {
  return CXString();
}

int32_t CXMessageTarget::HandleMessage(CXMessage& message) {
  if (CXMessageTarget* parent = GetMessageParent()) {
    return parent->HandleMessage(message);
  }
  return kMessageNotHandled;
}

CXString CXMessageTarget::Describe() {
  const CXString typeName = TypeNameOf(typeid(*this));
  const CXString name = GetName();
  CXStringEdit text;
  static_cast<void>(text.AppendFormat("CXMessageTarget{%s{%p}='%s'}", typeName,
                                      static_cast<const void*>(this), name));
  return FromEdit(text);
}

void CXMessageTarget::OnFirstListener() {}

void CXMessageTarget::OnLastListenerGone() {}

bool CXMessageTarget::HasListeners() {
  CXMessageLocker locker;
  return !m_pipes.IsEmpty();
}

void CXMessageTarget::SendToListeners(CXMessage& message) {
  MessageLock::Enter();
  // The cursor holds the pipe being visited until its listener returns, and
  // only then moves on to the newer neighbour: a listener connected from the
  // newest listener's handler is still reached. Close moves registered
  // cursors past the pipes it closes, so a closed pipe is never visited.
  CXMessagePipe* cursor = m_pipes.IsEmpty() ? nullptr : m_pipes.Last()->Owner();
  MessageLock::RegisterCursor(&cursor);
  while (cursor != nullptr) {
    CXMessagePipe* pipe = cursor;
    pipe->AddReference();  // Keeps it alive even if its listener frees it meanwhile.
    pipe->Acquire();
    // Acquire may have waited (the lock given up) while another thread closed it.
    CXMessageTarget* listener = cursor == pipe ? pipe->m_listener : nullptr;
    ReleaseMessageLock();
    if (listener != nullptr) {
      static_cast<void>(listener->HandleMessage(message));  // Listeners' results are not used.
    }
    MessageLock::Enter();
    if (cursor == pipe) {
      cursor = pipe->Newer();
    }
    pipe->Release();
    pipe->DropReference();
  }
  MessageLock::UnregisterCursor(&cursor);
  ReleaseMessageLock();
}

CXString DescribeMessageTarget(CXMessageTarget* target) {
  return target != nullptr ? target->Describe() : CXString("CXMessageTarget<NULL>");
}
