// CXThreadDelegate.cpp - a thread whose body is a callable.
#include "concurrency/CXThreadDelegate.h"

#include <utility>

CXThreadDelegate::CXThreadDelegate(std::function<void()> body, CXStringArgument name)
    : CXThread(name), m_body(std::move(body)) {}

CXThreadDelegate::~CXThreadDelegate() {
  Stop();
}

void CXThreadDelegate::Proc() {
  m_body();  // An empty body throws std::bad_function_call.
  m_body = nullptr;
}
