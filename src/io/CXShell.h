// CXShell.h - a stream over the pipes of a child process: reads give its output, writes
// feed its input.
//
// Owns the child's process and thread handles and its pipe ends; destruction closes them
// without waiting for or stopping the child. Threads: one thread at a time.
#pragma once

#include "io/CXStream.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXStringEdit.h"

#include <windows.h>

#include <cstdint>
#include <memory>

// A counted array of strings, released with DestroyStringList.
struct CXStringList {
  CXString* strings = nullptr;
  int64_t count = 0;
};

// Releases each string, then frees the array; the list is left empty.
void DestroyStringList(CXStringList& list);

// Seek and Close keep the base refusal (NotSupported): a pipe has neither.
class CXShell : public CXStream {
 public:
  static constexpr uint32_t kOutputBufferSize = 4096;
  static constexpr DWORD kStillActive = 259;  // The exit code of a running process.

  // Takes over the child's handles: either pipe end may be null (not held).
  CXShell(HANDLE process, HANDLE thread, HANDLE outputRead, HANDLE inputWrite);
  ~CXShell() override;

  // Starts `program` with `commandLine` (the whole line, program name included) and pipes
  // for its standard input and output; its standard error goes where ours goes. The child
  // inherits those three handles and no other, so launches from several threads at once
  // never hold each other's pipes open. The program path is a framework path. NotFound and the
  // other mapped Win32 failures of CreateProcessW; `shell` stays empty on failure.
  [[nodiscard]] static CXResult Launch(CXStringArgument program,
                                       CXStringArgument commandLine,
                                       std::unique_ptr<CXShell>& shell);

  // The bytes that can be read now: what the output buffer holds, else one read from the
  // pipe into it. Blocks: in ReadFile until the child writes or closes its output.
  uint64_t GetSize() override;
  // EndOfData with flag EndOfData once the child's output has ended. Blocks: as GetSize.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // WrongState without an input pipe; a failed write records the mapped Win32 error.
  uint64_t BufferedWrite(const void* data, uint64_t n) override;

  // 259 while the child runs; 0xFFFFFFFF when the exit code cannot be read.
  uint32_t GetExitCode() const;
  bool IsRunning() const { return GetExitCode() == kStillActive; }

  // Moves up to `remaining` unconsumed output bytes to `destination`; advances it and
  // lowers `remaining`. Returns the count moved.
  uint32_t TakeBuffered(uint8_t*& destination, uint64_t& remaining);

 private:
  // One ReadFile of up to the buffer's size; the count read (0 at the end or on failure).
  uint32_t RefillOutputBuffer();

  CXString m_program;  // The launch texts, kept with the stream.
  CXString m_commandLine;
  CXStringList m_arguments;
  CXStringEdit m_text;
  uint8_t m_output[kOutputBufferSize];
  uint32_t m_outputCount = 0;     // Bytes held in m_output.
  uint32_t m_outputPosition = 0;  // Bytes of m_output already consumed.
  HANDLE m_process;
  HANDLE m_thread;
  HANDLE m_outputPipe;  // Our read end of the child's standard output; null: none.
  HANDLE m_inputPipe;   // Our write end of the child's standard input; null: none.
};
