// DorvaneTask_ApplyFilePatchesRun.cpp - the installation steps of a patch run, after the
// start signal.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "io/CXLocalisation.h"

void DorvaneTask_ApplyFilePatches::RunInstallation() {
  // Target checks, download, operations and finalisation are not in this build yet: the
  // run ends failed, never claiming an installation it did not make.
  AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> installation steps not available");
  SetFailureTexts(LookupLocalisedString("$dorvane_task_patch_not_viable"), CXString());
  SetState(DorvaneTaskState::Failed, 1.0f, CXString());
  AppendFailureRecord();
}
