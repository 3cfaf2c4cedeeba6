// ProcessCommandLine.cpp - the option table and the order in which options take effect.
#include "patch/ProcessCommandLine.h"

#include "patch/CheckForPatch.h"
#include "patch/DorvanePatchConfig.h"
#include "patch/DorvanePatchSettings.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/DorvaneStreamService.h"
#include "io/CXApplicationFolder.h"
#include "io/CXPath.h"
#include "datanodes/DNTranslator.h"
#include "foundation/CXTextUtilities.h"

#include <windows.h>

namespace {

// Short names for the table: a Flag takes no value, a LaterArgument takes the argument that
// follows it.
constexpr uint32_t kFlag = CommandLineOptionKind::Flag;
constexpr uint32_t kValue = CommandLineOptionKind::LaterArgument;

// The exit code of the silent check for the parsed options. The locale option is not
// applied on this path, so the requests carry the initial "US".
int32_t RunSilentPatchCheck(const CommandLineParser& parser) {
  // Filled by ProcessCommandLine, which sets the target and the flags before it calls this.
  const DorvaneRunOptions& options = GetRunOptions();
  if (options.targetPath.IsEmpty()) {
    // Without a target the check fails at once, before the config is read.
    return DorvanePatchCheckCode::Error;
  }
  const DNValueRef config = ReadPatchConfig();
  const CXString anchorFileName = GetPatchConfigString(config, "patch-anchor-file");
  const CXString bundleId = GetPatchConfigString(config, "application-bundle-id");
  const CXString installationId = GetPatchConfigString(config, "installation-id");
  CXString serviceAddress;
  if (GetStreamServiceAddress(config, serviceAddress) != CXResult::OK) {
    return DorvanePatchCheckCode::Error;
  }
  DorvanePatchSettings settings;
  settings.Load(bundleId, options.targetPath);
  if (parser.HasOption("settings")) {
    // Applied only in memory: on this path the override is never saved, unlike the GUI path below.
    ApplySettingsOverride(settings, parser.GetValue("settings", CXString()));
    GetRunOptions().settingsOverridden = true;
  }
  return CheckForPatch(anchorFileName, bundleId, installationId, options.targetPath, settings,
                       serviceAddress, options.localeCode);
}

}  // namespace

// The parser reads entries up to the one with a null name, which must stay last.
const CommandLineOption CommandLineOptionTable[] = {
    {"escalationstage", kValue, "Integer which signals privilege escalation stage."},
    {"target", kValue, "Configure the GUI with the specified target."},
    {"start", kFlag, "Start the GUI action immediately."},
    {"selfdeleteonexit", kFlag, "Delete the patch tool itself on exit, regardless of success."},
    {"settings", kValue, "Override the target's saved patch settings with the specified values."},
    {"checkforpatch", kFlag,
     "Check for a patch and return 0 for no patch or 1 for patch available. Does not show a "
     "GUI."},
    {"locale", kValue, "Override the patcher's locale detection with a specific locale code."},
    {"setstream", kFlag,
     "Configures the GUI to allow the user to configure the patch stream, but to not actually "
     "perform a patch."},
    {"launchtargetonexit", kFlag, "Sets the GUI to launch the specified target on exit."},
    {"uninstall", kFlag, "Starts the GUI in 'uninstall' mode."},
    {"no-desktop-shortcut", kFlag,
     "Prevents automatic creation of the desktop shortcut following installation."},
    {nullptr, 0, nullptr},
};

bool ProcessCommandLine(int argc, const char* const* argv) {
  // Makes relative data paths resolve against the application folder; a failure is ignored.
  static_cast<void>(MakeApplicationFolderCurrent());  // Relative data paths still fail visibly.
  InitialiseDNTranslators();

  CommandLineParser parser;
  parser.SetOptions(CommandLineOptionTable);
  // What the parser could not use simply has no effect.
  static_cast<void>(parser.Parse(argc, argv));

  DorvaneRunOptions& options = GetRunOptions();
  options.escalationStage = ParseInt32(parser.GetValue("escalationstage", CXString()));
  if (parser.HasOption("target")) {
    // Converted from Windows form; set only when given, so a handed-over line without it keeps the
    // earlier target.
    options.targetPath = CXFileSystem::FromWindowsPath(parser.GetValue("target", CXString()));
  }
  // These four are set on every call, so a handed-over line without a flag clears it.
  options.startImmediately = parser.HasOption("start");
  options.selfDeleteOnExit = parser.HasOption("selfdeleteonexit");
  options.streamSetupOnly = parser.HasOption("setstream");
  options.launchTargetOnExit = parser.HasOption("launchtargetonexit");

  // ExitProcess does not return: the settings save, locale, desktop-shortcut and uninstall options
  // below never take effect on this path.
  if (parser.HasOption("checkforpatch")) {
    ::ExitProcess(static_cast<UINT>(RunSilentPatchCheck(parser)));
  }

  // Saved before the GUI starts; without a target there is nowhere to load from or save to.
  if (parser.HasOption("settings") && options.targetPath.IsNotEmpty()) {
    const CXString bundleId = GetPatchConfigString(ReadPatchConfig(), "application-bundle-id");
    DorvanePatchSettings settings;
    settings.Load(bundleId, options.targetPath);
    ApplySettingsOverride(settings, parser.GetValue("settings", CXString()));
    static_cast<void>(settings.Save(bundleId, options.targetPath));  // Reports nothing.
  }
  // Upper-cased, so "gb" becomes "GB"; a line without the option, a handed-over one included, sets
  // "US".
  options.localeCode = parser.HasOption("locale")
                           ? CXString::MakeUpper(parser.GetValue("locale", CXString()))
                           : CXString("US");
  // Only ever turned off: a later line without the option leaves an earlier false in place.
  if (parser.HasOption("no-desktop-shortcut")) {
    options.desktopShortcutWanted = false;
  }
  if (parser.HasOption("uninstall")) {
    options.uninstallMode = true;
  }
  return true;
}

// Parses into a local parser only, changing neither the current folder nor the run options.
bool CommandLineAsksForSilentCheck(int argc, const char* const* argv) {
  CommandLineParser parser;
  parser.SetOptions(CommandLineOptionTable);
  static_cast<void>(parser.Parse(argc, argv));
  return parser.HasOption("checkforpatch");
}

bool ProcessHandedOverCommandLine(int argc, const char* const* argv) {
  CommandLineParser parser;
  parser.SetOptions(CommandLineOptionTable);
  static_cast<void>(parser.Parse(argc, argv));
  // A second start never runs the silent check here, nor changes this copy's escalation
  // stage, self-delete flag or saved settings: such a line is refused, and the second start
  // then runs on its own.
  if (parser.HasOption("checkforpatch") || parser.HasOption("escalationstage") ||
      parser.HasOption("selfdeleteonexit") || parser.HasOption("settings")) {
    return false;
  }
  DorvaneRunOptions& options = GetRunOptions();
  // Kept because ProcessCommandLine overwrites both from the line, and a line accepted here never
  // carries those options.
  const int32_t escalationStage = options.escalationStage;
  const bool selfDeleteOnExit = options.selfDeleteOnExit;
  // On this path ProcessCommandLine returns true, since the silent check was refused above.
  const bool accepted = ProcessCommandLine(argc, argv);
  options.escalationStage = escalationStage;
  options.selfDeleteOnExit = selfDeleteOnExit;
  return accepted;
}
