// TextConfigBench.cpp - TextConfig throughput on patch control files of 50,000, 200,000 and
// 800,000 operations.
//
// Reads each file into a tree as the patcher does (a file stream read whole), parses it
// without building one, and writes the tree back, best of three rounds each (two for the
// largest); prints MB/s (10^6 bytes per second of text) and the read's cost per operation,
// which should not grow with the count.
#include "BenchTiming.h"
#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/CXStringEdit.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kOperationCounts[] = {50000, 200000, 800000};

// A control file as the publishing tools write it: a header and one folder per operation
// with quoted paths, checksums and numbers.
CXString MakeControlFile(int operations) {
  static const char* const kCommands[] = {"create-file", "edit-file",     "delete-file",
                                          "move-file",   "create-folder", "delete-folder"};
  CXStringEdit text;
  static_cast<void>(text.AppendFormat(
      "dorvane-version 1\r\ndatafilesize 5230178500\r\n"
      "datafilechecksum \"0f343b0931126a20f133d67c2b018a3b\"\r\n\r\npatch-operations\r\n{\r\n"));
  for (int i = 0; i < operations; ++i) {
    static_cast<void>(text.AppendFormat(
        "\top\r\n\t{\r\n"
        "\t\tcommand \"%s\"\r\n"
        "\t\tsource-filepath \"content/pack%03d/asset-%06d.bin\"\r\n"
        "\t\tsource-checksum \"%08x%08x%08x%08x\"\r\n"
        "\t\tdestination-filepath \"content/pack%03d/asset-%06d.bin\"\r\n"
        "\t\tdestination-checksum \"%08x%08x%08x%08x\"\r\n"
        "\t\tflags %d\r\n"
        "\t\testimated-effort %d\r\n"
        "\t}\r\n",
        kCommands[i % 6], i % 97, i, i * 2654435761u, i ^ 0x5bd1e995, i * 40503u, ~i, i % 97, i,
        i * 2246822519u, i ^ 0x27d4eb2f, i * 3266489917u, i + 7, i % 3, 1000 + i * 37));
  }
  text.AppendArgument("}\r\n");
  return FromEdit(text);
}

// The file's path in the temporary folder, with '/' separators.
CXString TemporaryControlFilePath() {
  char folder[MAX_PATH + 1] = {};
  ::GetTempPathA(MAX_PATH, folder);
  CXStringEdit path;
  for (const char* c = folder; *c != 0; ++c) {
    path.AppendByte(*c == '\\' ? '/' : *c);
  }
  // One file per process, so that runs side by side do not share it.
  static_cast<void>(
      path.AppendFormat("text-config-bench-%d.txt", static_cast<int32_t>(::GetCurrentProcessId())));
  return FromEdit(path);
}

// One count: false when the tree missed operations or the file could not be written.
bool Measure(int operations, const CXString& path) {
  const CXString text = MakeControlFile(operations);
  const double megabytes = static_cast<double>(text.GetLength()) / 1e6;
  const int rounds = operations > 200000 ? 2 : 3;
  {
    CXStreamFile file;
    if (!file.Open(path, CXStreamFileMode::CreateOrEmpty)) {
      return false;
    }
    file.Write(text.GetData(), static_cast<uint64_t>(text.GetLength()));
    file.Close();
    if (file.GetResult() != CXResult::OK) {
      return false;
    }
  }

  DNValueRef tree;
  bool whole = true;
  const double readSeconds = BestSeconds(rounds, [&] {
    tree = DNValueRef();  // The last round's tree is freed inside the timing, as on a reload.
    CXStreamFile file;
    whole = file.Open(path, CXStreamFileMode::ReadExisting) &&
            TextConfig::ReadWholeFromStream(&file, tree);
  });
  const DNValueRef list = tree->FindChild(DNData::FromString("patch-operations"))->GetValue();
  const bool complete = whole && list->GetChildCount() == static_cast<uint32_t>(operations);

  // The parser alone: the shared empty value takes no children, so no tree is built.
  const double parseSeconds = BestSeconds(rounds, [&] {
    TextConfig::Parse(reinterpret_cast<const uint8_t*>(text.GetData()),
                      static_cast<uint64_t>(text.GetLength()), DNValue::GetEmpty());
  });

  CXString written;
  const double writeSeconds =
      BestSeconds(rounds, [&] { written = TextConfig::WriteToString(tree); });

  std::printf(
      "TextConfig, control file of %d operations (%.1f MB): read %.1f MB/s, %.2f us per "
      "operation (parser alone %.1f MB/s), write %.1f MB/s%s\n",
      operations, megabytes, megabytes / readSeconds, readSeconds * 1e6 / operations,
      megabytes / parseSeconds, static_cast<double>(written.GetLength()) / 1e6 / writeSeconds,
      complete ? "" : " - OPERATIONS MISSING");
  std::fflush(stdout);
  return complete;
}

}  // namespace

int main() {
  InitialiseDNTranslators();
  const CXString path = TemporaryControlFilePath();
  bool ok = true;
  for (const int operations : kOperationCounts) {
    ok = Measure(operations, path) && ok;
  }
  ::DeleteFileA(path.GetData());
  return ok ? 0 : 1;
}
