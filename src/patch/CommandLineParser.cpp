// CommandLineParser.cpp - matching arguments to option rows.
#include "patch/CommandLineParser.h"

#include <string_view>

// Keeps pointers to the rows, so the table must outlive the parser; the table ends at the first
// row with a null name, a null table gives no options, and entries from earlier parses are
// discarded.
void CommandLineParser::SetOptions(const CommandLineOption* table) {
  m_options.clear();
  m_entries.clear();
  for (const CommandLineOption* row = table; row != nullptr && row->name != nullptr; ++row) {
    m_options.push_back(row);
  }
}

// argv[0] is skipped and a lone "-" ignored; "--name" is a long option, "-x..." a short one whose
// remaining characters are its attached value, and anything else positional. Parsing continues
// past every problem, so all recognisable arguments are recorded even when the result is false.
bool CommandLineParser::Parse(int argc, const char* const* argv) {
  bool understood = true;
  // Only entries of this parse wait for positional values; earlier ones had their turn.
  const size_t parseStart = m_entries.size();
  for (int index = 1; index < argc; ++index) {
    const std::string_view text = CXStringArgument(argv[index]).AsStringView();
    if (text == "-") {
      continue;
    }
    if (text.starts_with("--")) {
      // A bare "--" has no name to look up and counts as not understood.
      const CommandLineOption* option = text.size() > 2 ? FindOption(text.substr(2)) : nullptr;
      if (option == nullptr) {
        understood = false;
        continue;
      }
      understood &= TakeOption(option, false, CXStringArgument(), argc, argv, index);
      continue;
    }
    if (text.size() >= 2 && text[0] == '-') {
      // The short name is the single character after '-': "-ofile" finds option "o" with "file"
      // attached, while "-o" has nothing attached.
      const CommandLineOption* option = FindOption(text.substr(1, 1));
      if (option == nullptr) {
        understood = false;
        continue;
      }
      const std::string_view attached = text.substr(2);
      understood &= TakeOption(option, !attached.empty(), attached, argc, argv, index);
      continue;
    }
    understood &= TakePositional(text, parseStart);
  }

  // An entry still waiting after the last argument keeps its empty value, but the parse reports
  // it.
  for (size_t i = parseStart; i < m_entries.size(); ++i) {
    if (m_entries[i].awaitingValue) {
      m_entries[i].awaitingValue = false;
      understood = false;
    }
  }
  // HasOption searches entries from earlier parses as well, so a required option given in any of
  // them satisfies this check.
  for (const CommandLineOption* option : m_options) {
    if ((option->kind & CommandLineOptionKind::Required) != 0 && !HasOption(option->name)) {
      understood = false;
    }
  }
  return understood;
}

bool CommandLineParser::HasOption(CXStringArgument name) const {
  for (const Entry& entry : m_entries) {
    if (name.AsStringView() == entry.option->name) {
      return true;
    }
  }
  return false;
}

// For a repeatable option this returns the value of its first entry.
CXString CommandLineParser::GetValue(CXStringArgument name, const CXString& defaultValue) const {
  for (const Entry& entry : m_entries) {
    if (name.AsStringView() == entry.option->name) {
      return entry.value;
    }
  }
  return defaultValue;
}

const CommandLineOption* CommandLineParser::FindOption(CXStringArgument name) const {
  for (const CommandLineOption* option : m_options) {
    if (name.AsStringView() == option->name) {
      return option;
    }
  }
  return nullptr;
}

// A second entry for a non-repeatable option is refused and nothing is added; repeatable options
// accumulate entries in argument order.
bool CommandLineParser::AddEntry(const CommandLineOption* option,
                                 CXString value,
                                 bool awaitingValue) {
  if ((option->kind & CommandLineOptionKind::Repeatable) == 0) {
    for (const Entry& entry : m_entries) {
      if (entry.option == option) {
        return false;
      }
    }
  }
  m_entries.push_back(Entry{option, std::move(value), awaitingValue});
  return true;
}

bool CommandLineParser::TakeOption(const CommandLineOption* option,
                                   bool hasAttachedValue,
                                   CXStringArgument attachedValue,
                                   int argc,
                                   const char* const* argv,
                                   int& index) {
  bool understood = true;
  CXString value;
  bool awaitingValue = false;
  switch (option->kind & CommandLineOptionKind::ValueMask) {
    case CommandLineOptionKind::Flag:
      // "-vx" for a flag "v" records the flag but makes the parse report failure.
      understood = !hasAttachedValue;  // The flag counts all the same.
      break;
    case CommandLineOptionKind::NextArgument:
      if (hasAttachedValue) {
        value.AssignArgument(attachedValue);
      } else if (index + 1 < argc) {
        ++index;
        value = argv[index];
      } else {
        understood = false;  // Kept, with an empty value.
      }
      break;
    // For the remaining kind the value comes from attached text or, failing that, from the next
    // positional argument that TakePositional assigns.
    default:
      if (hasAttachedValue) {
        value.AssignArgument(attachedValue);
      } else {
        awaitingValue = true;
      }
      break;
  }
  // The value was consumed either way, so a refused repeat drops it with the option.
  return AddEntry(option, std::move(value), awaitingValue) && understood;
}

// A positional argument fills the earliest entry of this parse still waiting for a value;
// otherwise it becomes an entry of the option FindOption finds for an empty name, and with no such
// option it is not understood.
bool CommandLineParser::TakePositional(CXStringArgument argument, size_t parseStart) {
  for (size_t i = parseStart; i < m_entries.size(); ++i) {
    if (m_entries[i].awaitingValue) {
      m_entries[i].value.AssignArgument(argument);
      m_entries[i].awaitingValue = false;
      return true;
    }
  }
  const CommandLineOption* catchAll = FindOption(CXStringArgument());
  return catchAll != nullptr && AddEntry(catchAll, CXString(argument), false);
}
