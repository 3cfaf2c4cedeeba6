// CXShell.cpp - a child process driven as a stream.
#include "io/CXShell.h"

#include "io/CXPath.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// ReadFile and WriteFile take 32-bit counts.
DWORD ClampToDword(uint64_t n) {
  return static_cast<DWORD>(std::min<uint64_t>(n, std::numeric_limits<DWORD>::max()));
}

void CloseIfHeld(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
  handle = nullptr;
}

// A pipe whose `inheritedEnd` (0: read, 1: write) is made inheritable for the child; the
// other end stays ours only. Only the child it is listed for inherits it (ChildHandleList).
CXResult MakeChildPipe(int inheritedEnd, CXScopedHandle& readEnd, CXScopedHandle& writeEnd) {
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof(attributes);
  attributes.bInheritHandle = TRUE;
  HANDLE rawRead = nullptr;
  HANDLE rawWrite = nullptr;
  if (!::CreatePipe(&rawRead, &rawWrite, &attributes, 0)) {
    return ResultFromLastError();
  }
  readEnd.Reset(rawRead);
  writeEnd.Reset(rawWrite);
  HANDLE ours = inheritedEnd == 0 ? rawWrite : rawRead;
  if (!::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0)) {
    return ResultFromLastError();
  }
  return CXResult::OK;
}

// The attribute list that limits what a child inherits to the handles given, rather than
// every inheritable handle of the process: another launch running at the same moment has
// inheritable pipe ends too, and a child holding a copy of one would keep that pipe open
// until it exits. The handles array must outlive the CreateProcessW call.
class ChildHandleList {
 public:
  ChildHandleList() = default;
  ~ChildHandleList() {
    if (m_initialised) {
      ::DeleteProcThreadAttributeList(Get());
    }
  }
  ChildHandleList(const ChildHandleList&) = delete;
  ChildHandleList& operator=(const ChildHandleList&) = delete;

  [[nodiscard]] CXResult Set(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    // Fails by design: it only tells the size.
    static_cast<void>(::InitializeProcThreadAttributeList(nullptr, 1, 0, &size));
    m_buffer.resize(size);
    if (!::InitializeProcThreadAttributeList(Get(), 1, 0, &size)) {
      return ResultFromLastError();
    }
    m_initialised = true;
    if (!::UpdateProcThreadAttribute(Get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     count * sizeof(HANDLE), nullptr, nullptr)) {
      return ResultFromLastError();
    }
    return CXResult::OK;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST Get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
  }

 private:
  std::vector<uint8_t> m_buffer;  // From operator new: aligned for the list.
  bool m_initialised = false;
};

}  // namespace

void DestroyStringList(CXStringList& list) {
  delete[] list.strings;  // Each string releases its block.
  list.strings = nullptr;
  list.count = 0;
}

CXShell::CXShell(HANDLE process, HANDLE thread, HANDLE outputRead, HANDLE inputWrite)
    : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::SizeKnown |
               CXStreamFlags::SizeIsAvailable | CXStreamFlags::Open),
      m_process(process),
      m_thread(thread),
      m_outputPipe(outputRead),
      m_inputPipe(inputWrite) {}

CXShell::~CXShell() {
  CloseIfHeld(m_outputPipe);
  CloseIfHeld(m_inputPipe);
  CloseIfHeld(m_thread);
  CloseIfHeld(m_process);
  DestroyStringList(m_arguments);
}

CXResult CXShell::Launch(CXStringArgument program,
                         CXStringArgument commandLine,
                         std::unique_ptr<CXShell>& shell) {
  shell.reset();
  CXScopedHandle outputRead;
  CXScopedHandle outputWrite;
  CXScopedHandle inputRead;
  CXScopedHandle inputWrite;
  CXResult result = MakeChildPipe(1, outputRead, outputWrite);
  if (result == CXResult::OK) {
    result = MakeChildPipe(0, inputRead, inputWrite);
  }
  if (result != CXResult::OK) {
    LogFormatted1Str("CXShell::Launch> cannot make the pipes for %s", program);
    return result;
  }

  // The child's standard error is ours, through a copy of its own: listed handles must be
  // inheritable, which ours need not be. Without one the child has none.
  CXScopedHandle errorCopy;
  const HANDLE ownError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (ownError != nullptr && ownError != INVALID_HANDLE_VALUE) {
    HANDLE copy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ownError, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
      errorCopy.Reset(copy);
    }
  }
  HANDLE inherited[3] = {inputRead.Get(), outputWrite.Get(), errorCopy.Get()};
  const size_t inheritedCount = errorCopy.IsValid() ? 3 : 2;
  ChildHandleList handleList;
  result = handleList.Set(inherited, inheritedCount);
  if (result != CXResult::OK) {
    LogFormatted1Str("CXShell::Launch> cannot limit the handles %s inherits", program);
    return result;
  }

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inputRead.Get();
  startup.StartupInfo.hStdOutput = outputWrite.Get();
  startup.StartupInfo.hStdError = errorCopy.Get();
  startup.lpAttributeList = handleList.Get();
  const CXStringUTF16 wideProgram = CXFileSystem::ToNativePath(program);
  const CXStringUTF16 wideLine(commandLine);
  // CreateProcessW may write into the command line.
  std::vector<wchar_t> line(wideLine.c_str(), wideLine.c_str() + wideLine.GetUnitCount() + 1);
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(wideProgram.c_str(), line.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                        &process)) {
    result = ResultFromLastError();
    LogFormatted1Str("CXShell::Launch> cannot start %s", program);
    return result;
  }
  // Only the child may hold its ends, or our reads would never see the end of its output.
  outputWrite.Reset(nullptr);
  inputRead.Reset(nullptr);

  shell = std::make_unique<CXShell>(process.hProcess, process.hThread, outputRead.Take(),
                                    inputWrite.Take());
  shell->m_program = CXString(program);
  shell->m_commandLine = CXString(commandLine);
  return CXResult::OK;
}

uint32_t CXShell::TakeBuffered(uint8_t*& destination, uint64_t& remaining) {
  const uint32_t held = m_outputCount - m_outputPosition;
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(remaining, held));
  if (count != 0) {
    std::memcpy(destination, m_output + m_outputPosition, count);
    destination += count;
    m_outputPosition += count;
    remaining -= count;
  }
  return count;
}

uint32_t CXShell::RefillOutputBuffer() {
  m_outputCount = 0;
  m_outputPosition = 0;
  DWORD count = 0;
  if (!::ReadFile(m_outputPipe, m_output, kOutputBufferSize, &count, nullptr)) {
    count = 0;  // A broken pipe is the end of the output, as a read of nothing is.
  }
  m_outputCount = count;
  return count;
}

uint64_t CXShell::GetSize() {
  if (m_outputCount > m_outputPosition) {
    return m_outputCount - m_outputPosition;
  }
  if (m_outputPipe == nullptr) {
    return 0;
  }
  return RefillOutputBuffer();
}

uint64_t CXShell::BufferedRead(void* data, uint64_t n) {
  uint8_t* destination = static_cast<uint8_t*>(data);
  uint64_t remaining = n;
  uint64_t total = TakeBuffered(destination, remaining);
  if (remaining == 0) {
    return total;
  }
  if (m_outputPipe == nullptr) {
    SetEndOfData();
    return total;
  }
  if (remaining >= kOutputBufferSize) {
    DWORD count = 0;
    if (!::ReadFile(m_outputPipe, destination, ClampToDword(remaining), &count, nullptr)) {
      count = 0;
    }
    if (count == 0) {
      SetEndOfData();
    } else {
      RemoveFlags(CXStreamFlags::EndOfData);
    }
    return total + count;
  }
  if (RefillOutputBuffer() == 0 && !IsRunning()) {
    SetEndOfData();
  }
  total += TakeBuffered(destination, remaining);
  return total;
}

uint64_t CXShell::BufferedWrite(const void* data, uint64_t n) {
  if (m_inputPipe == nullptr) {
    SetResult(CXResult::WrongState);
    return 0;
  }
  if (n == 0) {
    return 0;
  }
  DWORD written = 0;
  const DWORD wanted = ClampToDword(n);
  if (!::WriteFile(m_inputPipe, data, wanted, &written, nullptr)) {
    SetResult(ResultFromLastError());
    return written;
  }
  if (written != n) {
    SetResult(CXResult::Failed);  // A short write that set no error number.
  }
  return written;
}

uint32_t CXShell::GetExitCode() const {
  DWORD code = 0;
  if (!::GetExitCodeProcess(m_process, &code)) {
    return 0xFFFFFFFF;
  }
  return code;
}
