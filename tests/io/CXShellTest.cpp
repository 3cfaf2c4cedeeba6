// CXShellTest.cpp - a child process driven as a stream.
#include "io/CXShell.h"

#include "ShellProbePath.h"
#include "concurrency/ConcurrencyTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CXShell> LaunchProbe(const std::string& arguments) {
  const std::string probe = ShellProbePath();
  std::unique_ptr<CXShell> shell;
  EXPECT_EQ(CXShell::Launch(probe, "\"" + probe + "\" " + arguments, shell), CXResult::OK);
  return shell;
}

// Polls until the child has ended; false after the time-out.
bool WaitUntilEnded(const CXShell& shell, DWORD timeoutMilliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
  while (shell.IsRunning()) {
    if (::GetTickCount64() >= deadline) {
      return false;
    }
    ::Sleep(10);
  }
  return true;
}

// Reads until the stream reports its end; each read asks for `piece` bytes.
std::string ReadToEnd(CXShell& shell, uint64_t piece) {
  std::string all;
  std::string buffer(piece, '\0');
  while (shell.GetResult() == CXResult::OK) {
    const uint64_t count = shell.Read(buffer.data(), piece);
    all.append(buffer.data(), count);
  }
  return all;
}

TEST(CXShell, ReadsChildOutputThenEndOfDataAndExitCode) {
  for (const uint64_t piece : {uint64_t{100}, uint64_t{5000}}) {
    SCOPED_TRACE(piece);
    std::unique_ptr<CXShell> shell = LaunchProbe("write 10000");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(ReadToEnd(*shell, piece), PatternBytes(10000));
    EXPECT_EQ(shell->GetResult(), CXResult::EndOfData);
    EXPECT_TRUE(shell->IsAtEnd());
    ASSERT_TRUE(WaitUntilEnded(*shell, 20000));
    EXPECT_EQ(shell->GetExitCode(), 7u);
  }
}

TEST(CXShell, SmallReadsFillTheBufferLargeReadsBypassIt) {
  std::unique_ptr<CXShell> shell = LaunchProbe("write 6000");
  ASSERT_NE(shell, nullptr);
  std::string received(100, '\0');
  ASSERT_EQ(shell->Read(received.data(), 100), 100u);
  // The refill took more than was asked; those bytes wait in the buffer.
  const uint64_t held = shell->GetSize();
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, CXShell::kOutputBufferSize - 100);
  std::string rest(held, '\0');
  uint8_t* destination = reinterpret_cast<uint8_t*>(rest.data());
  uint64_t remaining = held;
  EXPECT_EQ(shell->TakeBuffered(destination, remaining), held);
  EXPECT_EQ(remaining, 0u);
  received += rest;

  // Now nothing is buffered: a read of 4096 or more goes straight into the caller's memory.
  std::string large(5000, '\0');
  const uint64_t count = shell->Read(large.data(), 5000);
  EXPECT_GT(count, 0u);
  received.append(large.data(), count);
  uint8_t* nowhere = reinterpret_cast<uint8_t*>(large.data());
  uint64_t wanted = 5000;
  EXPECT_EQ(shell->TakeBuffered(nowhere, wanted), 0u);
  received += ReadToEnd(*shell, 5000);
  EXPECT_EQ(received, PatternBytes(6000));
}

TEST(CXShell, ExitedSilentChildEndsTheFirstRead) {
  std::unique_ptr<CXShell> shell = LaunchProbe("exit-silent");
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(WaitUntilEnded(*shell, 20000));
  char buffer[10];
  EXPECT_EQ(shell->Read(buffer, 10), 0u);
  EXPECT_EQ(shell->GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(shell->IsAtEnd());
  EXPECT_EQ(shell->GetExitCode(), 3u);
}

TEST(CXShell, EmptyRefillOfRunningChildIsNotTheEnd) {
  std::unique_ptr<CXShell> shell = LaunchProbe("close-and-wait");
  ASSERT_NE(shell, nullptr);
  char buffer[10];
  EXPECT_EQ(shell->Read(buffer, 10), 0u);
  EXPECT_TRUE(shell->IsRunning());
  EXPECT_EQ(shell->GetResult(), CXResult::OK);
  EXPECT_FALSE(shell->IsAtEnd());
}

TEST(CXShell, WritesFeedTheChildsInput) {
  std::unique_ptr<CXShell> shell = LaunchProbe("echo");
  ASSERT_NE(shell, nullptr);
  const std::string message = "hello, child";
  ASSERT_EQ(shell->Write(message.data(), message.size()), message.size());
  EXPECT_EQ(shell->Write(message.data(), 0), 0u);
  std::string echoed;
  char buffer[64];
  while (echoed.size() < message.size() && shell->GetResult() == CXResult::OK) {
    echoed.append(buffer, shell->Read(buffer, message.size() - echoed.size()));
  }
  EXPECT_EQ(echoed, message);
  EXPECT_EQ(shell->GetResult(), CXResult::OK);
}

TEST(CXShell, ChildInheritsNoOtherInheritableHandle) {
  // Someone else's inheritable pipe, open while the child starts.
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &attributes, 0));
  std::unique_ptr<CXShell> shell = LaunchProbe("echo");  // Runs until its input ends.
  ASSERT_NE(shell, nullptr);
  ::CloseHandle(writeEnd);
  // Unless the child holds a copy of the write end, the pipe has no writer left.
  DWORD available = 0;
  const BOOL peeked = ::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr);
  const DWORD error = ::GetLastError();
  ::CloseHandle(readEnd);
  EXPECT_FALSE(peeked);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST(CXShell, ConcurrentLaunchesHoldNoOtherChildsOutputOpen) {
  // One thread starts children that run until their input ends, another starts children
  // that write and exit, reading each to its end. That end comes only if no running child
  // inherited a copy of the writer's output pipe.
  constexpr int kWriters = 8;
  constexpr size_t kMostWaiting = 24;
  std::atomic<bool> writersDone{false};
  std::vector<std::unique_ptr<CXShell>> waiting;
  TestWorker waiterLauncher([&] {
    while (!writersDone.load() && waiting.size() < kMostWaiting) {
      waiting.push_back(LaunchProbe("echo"));
    }
  });
  std::atomic<int> readWhole{0};
  TestWorker writerLauncher([&] {
    for (int i = 0; i < kWriters; ++i) {
      std::unique_ptr<CXShell> shell = LaunchProbe("write 100");
      if (shell != nullptr && ReadToEnd(*shell, 100) == PatternBytes(100)) {
        ++readWhole;
      }
    }
    writersDone = true;
  });
  const bool endedWhileOthersRan = writerLauncher.WaitDone(30000);
  ASSERT_TRUE(waiterLauncher.WaitDone());
  waiting.clear();  // Their input ends: they exit, which would also free a stuck reader.
  ASSERT_TRUE(writerLauncher.WaitDone());
  EXPECT_TRUE(endedWhileOthersRan);
  EXPECT_EQ(readWhole.load(), kWriters);
}

TEST(CXShell, WithoutPipesRefusesAndEnds) {
  CXShell shell(nullptr, nullptr, nullptr, nullptr);
  char buffer[10] = {};
  EXPECT_EQ(shell.Write(buffer, 10), 0u);
  EXPECT_EQ(shell.GetResult(), CXResult::WrongState);
  EXPECT_EQ(shell.GetSize(), 0u);
  EXPECT_EQ(shell.Read(buffer, 10), 0u);
  EXPECT_EQ(shell.GetResult(), CXResult::EndOfData);
  EXPECT_TRUE(shell.IsAtEnd());
  EXPECT_EQ(shell.GetExitCode(), 0xFFFFFFFFu);
  EXPECT_FALSE(shell.IsRunning());
  shell.Close();
  EXPECT_EQ(shell.GetResult(), CXResult::NotSupported);
}

TEST(CXShell, LaunchOfMissingProgramIsNotFound) {
  std::unique_ptr<CXShell> shell;
  EXPECT_EQ(CXShell::Launch("C:/no/such/program.exe", "program.exe", shell), CXResult::NotFound);
  EXPECT_EQ(shell, nullptr);
}

TEST(DestroyStringList, ReleasesAndEmpties) {
  CXStringList list;
  list.strings = new CXString[2]{CXString("a longer text than inline"), CXString("b")};
  list.count = 2;
  DestroyStringList(list);
  EXPECT_EQ(list.strings, nullptr);
  EXPECT_EQ(list.count, 0);
}

}  // namespace
