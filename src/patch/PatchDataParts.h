// PatchDataParts.h - joining the numbered part files "patch-%d.bin" of the installation data.
//
// The join runs on the patch task's thread; only the prompt for a missing part runs on the
// main thread, queued on the global CXWorkerHost, through the prompt set at start-up with
// SetPatchDataPartPromptHook (the window library's file dialog).
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>

class CXStream;

// Receives the share of the set done before each part: place / part count (the count is 1
// until part 0 has been read). Called on the joining thread.
using JoinProgressCallback = std::function<void(float fraction)>;
// Answers true once the caller has been cancelled. Called on the joining thread, also while
// a prompt is open, every kPromptWaitSliceMilliseconds.
using PatchDataCancelCheck = std::function<bool()>;
// Asks for a part: the chosen path for the part at place (from 0), or empty for "no
// answer". Runs on the main thread.
using PatchDataPartPromptHook = std::function<CXString(const CXString& folder, int32_t place)>;

// How often a thread waiting for the prompt looks at its cancel check.
inline constexpr int32_t kPromptWaitSliceMilliseconds = 50;

// Joins the payloads of patch-1.bin, patch-2.bin ... into outputPath (created or emptied).
// Each part is looked for in folder, then at the root of every mounted volume, then asked
// for; a part the user picks by hand makes its folder the new folder, which the caller sees.
// Every part must carry expectedId. False when the output does not open or fails, when the
// prompt gets no answer, or when cancelled; the output keeps the parts appended so far.
// Blocks: for the copies, and while the prompt is open on the main thread (which must be
// turning its loop, unless this is the main thread); a cancel ends that wait.
bool JoinPatchDataParts(CXStringArgument outputPath,
                        CXString& folder,
                        CXStringArgument expectedId,
                        const JoinProgressCallback& progress,
                        const PatchDataCancelCheck& isCancelled = {});

// Appends the payload of the part file at path to output when it is the valid part for
// place: magic "Dorv", version 0, identifier expectedId, index place, and at place 0 any
// count (stored in count), elsewhere the count given. False for anything else; a payload
// that fails while it is copied (short, unreadable, output refused it, cancelled) is cut
// back out of output, which then stands where it stood before the call.
bool AppendPatchDataPart(CXStream* output,
                         CXStringArgument path,
                         CXStringArgument expectedId,
                         uint32_t place,
                         uint32_t& count,
                         const PatchDataCancelCheck& isCancelled = {});

// The job of the main thread: asks for the part at place through the prompt (the program's
// is an open-file dialog for "*.bin" in folder, titled with "$please_insert_disc" and
// place + 1). result is the chosen path, or empty when the user cancelled or no prompt is
// set. Main thread only.
void PromptForPatchDataPart(CXString& result, const CXString& folder, int32_t place);

// Sets the prompt of PromptForPatchDataPart; an empty function leaves no prompt.
// Any thread.
void SetPatchDataPartPromptHook(PatchDataPartPromptHook hook);
