// CXMessageDNValueParam.cpp - a message carrying a folder of parameters.
#include "datanodes/CXMessageDNValueParam.h"

#include "datanodes/DNMemoryValue.h"

CXMessageDNValueParam::CXMessageDNValueParam(CXStringArgument name, CXMessageTarget* sender)
    : CXMessage(name, sender), m_parameters(DNMemoryValue::Create()) {}

CXMessageDNValueParam::~CXMessageDNValueParam() = default;
