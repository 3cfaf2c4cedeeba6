// CXMessageDNValueParam.h - a message whose parameters are a folder of data nodes.
//
// The sender fills the folder (SetChildData) before sending. The folder is a reference-counted
// node of its own, so a listener may keep it beyond the message's life by copying the
// reference. Ownership: the message belongs to its sender, like any message.
#pragma once

#include "concurrency/CXMessage.h"
#include "datanodes/DNValue.h"
#include "foundation/CXStringArgument.h"

class CXMessageTarget;

class CXMessageDNValueParam : public CXMessage {
 public:
  // The parameters start as a new empty in-memory folder.
  CXMessageDNValueParam(CXStringArgument name, CXMessageTarget* sender);
  ~CXMessageDNValueParam() override;

  DNValue& GetParameters() const { return *m_parameters; }
  // Copy it to keep the parameters beyond the message.
  const DNValueRef& GetParametersRef() const { return m_parameters; }

 private:
  DNValueRef m_parameters;
};
