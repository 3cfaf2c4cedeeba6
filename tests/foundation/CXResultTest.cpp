// CXResultTest.cpp - tests of the result codes and the two error mappings.
#include "foundation/CXResult.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace {

// The table pins every enumerator to a fixed integer. The mapping tests below use these numbers:
// Failed is -17, OK is 0 and Cancelled is -16.
TEST(CXResult, CodesHaveTheirFixedValues) {
  // Each row carries its own name so that a failure reports the enumerator rather than a loop
  // position.
  const struct {
    const char* name;
    CXResult code;
    int32_t value;
  } cases[] = {
      {"OK", CXResult::OK, 0},
      {"NotOpen", CXResult::NotOpen, -1},
      {"NotSupported", CXResult::NotSupported, -2},
      {"EndOfData", CXResult::EndOfData, -3},
      {"BrokenPipe", CXResult::BrokenPipe, -4},
      {"InvalidArgument", CXResult::InvalidArgument, -5},
      {"OutOfResources", CXResult::OutOfResources, -6},
      {"NotFound", CXResult::NotFound, -7},
      {"Busy", CXResult::Busy, -9},
      {"AccessDenied", CXResult::AccessDenied, -10},
      {"WrongState", CXResult::WrongState, -11},
      {"BadData", CXResult::BadData, -12},
      {"AlreadyExists", CXResult::AlreadyExists, -13},
      {"TimedOut", CXResult::TimedOut, -14},
      {"WrongKind", CXResult::WrongKind, -15},
      {"Cancelled", CXResult::Cancelled, -16},
      {"Failed", CXResult::Failed, -17},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The cast compares the raw stored value, so renumbering an enumerator fails here even if
    // every comparison by name still passes.
    EXPECT_EQ(static_cast<int32_t>(row.code), row.value);
  }
}

// Every listed Win32 number, plus unlisted ones, with the expected code as a
// number so that a wrong enumerator value cannot hide a wrong mapping.
TEST(CXResult, MapsEveryWin32Error) {
  // Rows are grouped by the code they expect. Each number that is not listed must fall through to
  // -17; the highest DWORD, 0xFFFFFFFF, is included.
  const struct {
    DWORD error;
    int32_t expected;
  } cases[] = {
      {0, 0},
      {2, -7},
      {3, -7},
      {15, -7},
      {53, -7},
      {55, -7},
      {123, -7},
      {154, -7},
      {161, -7},
      {267, -7},
      {4, -6},
      {8, -6},
      {14, -6},
      {29, -6},
      {30, -6},
      {39, -6},
      {112, -6},
      {5, -10},
      {19, -10},
      {32, -10},
      {6, -5},
      {87, -5},
      {230, -5},
      {487, -5},
      {38, -3},
      {52, -13},
      {80, -13},
      {183, -13},
      {109, -4},
      {258, -14},
      // Unlisted numbers, including neighbours of listed ones.
      {1, -17},
      {7, -17},
      {31, -17},
      {33, -17},
      {111, -17},
      {1223, -17},
      {0xFFFFFFFF, -17},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "error " << row.error);
    CXResult out = CXResult::Cancelled;  // Preset wrong, to prove it is written.
    // The mapper both writes `out` and returns a code, and the test requires the two to agree.
    const CXResult returned = MapWin32ErrorToResult(row.error, out);
    EXPECT_EQ(static_cast<int32_t>(out), row.expected);
    EXPECT_EQ(returned, out);
  }
}

// Unlike the Win32 mapping, an errno value with no entry is not turned into Failed. The value
// itself comes back, so 15 gives 15, which is not the value of any enumerator. Only 9 reaches -17,
// through its own entry.
TEST(CXResult, MapsEveryErrno) {
  const struct {
    int error;
    int32_t expected;
  } cases[] = {
      {0, 0},
      {1, -10},
      {13, -10},
      {30, -10},
      {10061, -10},
      {2, -7},
      {3, -7},
      {10, -7},
      {4, -14},
      {11, -14},
      {36, -14},
      {5, -6},
      {12, -6},
      {23, -6},
      {24, -6},
      {27, -6},
      {28, -6},
      {31, -6},
      {34, -6},
      {6, -1},
      {7, -5},
      {14, -5},
      {18, -5},
      {22, -5},
      {29, -5},
      {33, -5},
      {38, -5},
      {8, -15},
      {20, -15},
      {21, -15},
      {9, -17},
      {16, -9},
      {41, -9},
      {17, -13},
      {19, -2},
      {25, -2},
      {32, -4},
      // Unlisted values come back unchanged.
      {15, 15},
      {26, 26},
      {35, 35},
      {37, 37},
      {39, 39},
      {40, 40},
      {42, 42},
      {10060, 10060},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << row.error);
    // No row in either mapping test expects -16. An `out` that was never written therefore cannot
    // pass by accident.
    CXResult out = CXResult::Cancelled;
    const CXResult returned = MapErrnoToResult(row.error, out);
    EXPECT_EQ(static_cast<int32_t>(out), row.expected);
    EXPECT_EQ(returned, out);
  }
}

// ERROR_SUCCESS is 0, which MapWin32ErrorToResult turns into OK. Both functions here are expected
// to give Failed for it instead, because a failed call that left no error number must still report
// failure.
TEST(CXResult, FailedCallMapsLastError) {
  const struct {
    const char* name;
    DWORD error;
    CXResult expected;
  } cases[] = {
      {"FileNotFound", ERROR_FILE_NOT_FOUND, CXResult::NotFound},
      {"SharingViolation", ERROR_SHARING_VIOLATION, CXResult::AccessDenied},
      {"DiskFull", ERROR_DISK_FULL, CXResult::OutOfResources},
      {"Unmapped", ERROR_GEN_FAILURE, CXResult::Failed},
      {"NoErrorNumber", ERROR_SUCCESS, CXResult::Failed},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ::SetLastError(row.error);
    // The read comes straight after SetLastError, so no other call can replace the thread's last
    // error first.
    EXPECT_EQ(ResultFromLastError(), row.expected);
    EXPECT_EQ(ResultFromWin32Error(row.error), row.expected);
  }
}

}  // namespace
