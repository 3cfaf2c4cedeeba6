// UnbufferedOutput.cpp - linked into every test executable: standard output is written as it
// comes.
//
// Into a pipe the C run-time buffers standard output fully, so a test that crashed early
// would leave no trace of having started, and tools/wine-launch would take it for a process
// that Wine failed to start and run it again. Unbuffered, the first line gtest prints is out
// before any test runs.
#include <cstdio>

namespace {

const bool kOutputUnbuffered = [] {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return true;
}();

}  // namespace
