// CommandLineParser.h - option tables and the parser that matches program arguments to them.
//
// An option is written "--name", or "-x" for a one-character name with its value attached.
// Values of kind-2 options are handed out, in the order of the options, from the later
// arguments that do not begin with '-'. Threads: one at a time.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <vector>

// One row of an option table. A table ends with a row whose name is null; a row whose name
// is empty takes the arguments that are no option and no option's value.
struct CommandLineOption {
  const char* name;  // Without the dashes.
  uint32_t kind;     // CommandLineOptionKind bits.
  const char* help;  // Kept with the row; nothing prints it.
};

struct CommandLineOptionKind {
  static constexpr uint32_t ValueMask = 3;
  static constexpr uint32_t Flag = 0;           // Takes no value.
  static constexpr uint32_t NextArgument = 1;   // The next argument, whatever it is.
  static constexpr uint32_t LaterArgument = 2;  // A later argument not beginning with '-'.
  static constexpr uint32_t Required = 0x4;     // Parsing fails when the option is absent.
  static constexpr uint32_t Repeatable = 0x8;   // Without it a second occurrence fails.
};

class CommandLineParser {
 public:
  // Forgets every row and parsed entry, then knows the rows of the table, which must outlive
  // the parser.
  void SetOptions(const CommandLineOption* table);

  // Parses argv[1] to argv[argc - 1], keeping what it understood after earlier parses.
  // False when any argument could not be used: an unknown option, a repeated one, a value
  // where none belongs, an option left without its value, a required option missing or a
  // positional argument nobody takes. It never stops early.
  bool Parse(int argc, const char* const* argv);

  // Names compare byte for byte, letter case included.
  bool HasOption(CXStringArgument name) const;
  // The value of the first parsed entry of the option, else defaultValue.
  CXString GetValue(CXStringArgument name, const CXString& defaultValue) const;
  // The known row of that name; null when none.
  const CommandLineOption* FindOption(CXStringArgument name) const;

 private:
  struct Entry {
    const CommandLineOption* option;
    CXString value;
    bool awaitingValue;  // A kind-2 option of the running parse that has no value yet.
  };

  // Adds the entry unless the option is not repeatable and has one already; false then.
  bool AddEntry(const CommandLineOption* option, CXString value, bool awaitingValue);
  bool TakeOption(const CommandLineOption* option,
                  bool hasAttachedValue,
                  CXStringArgument attachedValue,
                  int argc,
                  const char* const* argv,
                  int& index);
  bool TakePositional(CXStringArgument argument, size_t parseStart);

  std::vector<const CommandLineOption*> m_options;  // Rows of the table, in its order.
  std::vector<Entry> m_entries;                     // In the order they were accepted.
};
