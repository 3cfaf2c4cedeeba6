// CXHTTPRequest.h - the request and response records of one HTTP exchange.
//
// Threads: the thread that performs the exchange.
#pragma once

#include "io/CXStream.h"
#include "net/CXHTTPHeaderMap.h"
#include "net/CXURI.h"
#include "foundation/CXString.h"
#include "foundation/CXStringEdit.h"

#include <cstdint>
#include <memory>

struct CXHTTPRequest {
  CXHTTPHeaderMap headers;
  CXURI target;  // Only its path and query are sent.
  CXString method;
  std::unique_ptr<CXStream> body;  // Sent after the head when set.
};

struct CXHTTPResponse {
  static constexpr int32_t kStatusNotRead = 404;

  CXHTTPHeaderMap headers;  // Names in lower case.
  int32_t status = kStatusNotRead;
  CXStringEdit memoryBody;  // The body when it does not go to output.
  // Receives the body of a 200 or 206 answer; borrowed from the caller. Null: the body
  // goes to memoryBody.
  CXStream* output = nullptr;
};
