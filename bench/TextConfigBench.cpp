// TextConfigBench.cpp - TextConfig throughput on a patch control file of 50,000 operations.
//
// Reads the text into a tree, parses it without building one, and writes the tree back,
// best of three rounds each; prints MB/s (10^6 bytes per second of text).
#include "BenchTiming.h"
#include "io/TextConfig.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/CXStringEdit.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kOperations = 50000;
constexpr int kRounds = 3;

// A control file as the publishing tools write it: a header and one folder per operation
// with quoted paths, checksums and numbers.
CXString MakeControlFile() {
  static const char* const kCommands[] = {"create-file", "edit-file",     "delete-file",
                                          "move-file",   "create-folder", "delete-folder"};
  CXStringEdit text;
  static_cast<void>(text.AppendFormat(
      "dorvane-version 1\r\ndatafilesize 5230178500\r\n"
      "datafilechecksum \"0f343b0931126a20f133d67c2b018a3b\"\r\n\r\npatch-operations\r\n{\r\n"));
  for (int i = 0; i < kOperations; ++i) {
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

}  // namespace

int main() {
  InitialiseDNTranslators();
  const CXString text = MakeControlFile();
  const double megabytes = static_cast<double>(text.GetLength()) / 1e6;

  DNValueRef tree;
  const double readSeconds = BestSeconds(kRounds, [&] { tree = TextConfig::ReadFromString(text); });
  const DNValueRef operations = tree->FindChild(DNData::FromString("patch-operations"))->GetValue();
  const bool complete = operations->GetChildCount() == static_cast<uint32_t>(kOperations);

  // The parser alone: the shared empty value takes no children, so no tree is built.
  const double parseSeconds = BestSeconds(kRounds, [&] {
    TextConfig::Parse(reinterpret_cast<const uint8_t*>(text.GetData()),
                      static_cast<uint64_t>(text.GetLength()), DNValue::GetEmpty());
  });

  CXString written;
  const double writeSeconds =
      BestSeconds(kRounds, [&] { written = TextConfig::WriteToString(tree); });

  std::printf(
      "TextConfig, control file of %d operations (%.1f MB): read %.1f MB/s (parser alone "
      "%.1f MB/s), write %.1f MB/s%s\n",
      kOperations, megabytes, megabytes / readSeconds, megabytes / parseSeconds,
      static_cast<double>(written.GetLength()) / 1e6 / writeSeconds,
      complete ? "" : " - OPERATIONS MISSING");
  return complete ? 0 : 1;
}
