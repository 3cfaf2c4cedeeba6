// ApplyDiffFromStream.h - applies a binary diff stream to a source, writing the result.
//
// The diff format: records with no header or terminator, each a command byte and
// big-endian u32 lengths. 0x00 replace: skip, count, then count bytes (the source moves on
// by skip, the bytes go to the result); 0x01 copy: count (count source bytes go to the
// result). Threads: the caller's; it takes no lock.
#pragma once

#include "foundation/CXResult.h"

#include <functional>

class CXStream;
class CXString;

// Applies the records from the diff's position up to its GetSize: the source is read front
// to back from its position, the output written from its position. errorText is emptied,
// and on failure holds one line saying what failed. afterRecord, when given, runs after
// each record that succeeded (progress reports read the diff's position there). stopped,
// when given, is asked after every piece (16 KiB) a record copies, so also inside a single
// record of gigabytes; true ends the application with Cancelled.
//
// Returns OK, or: the failing copy's result (the short stream's failure, Failed when it
// recorded none) for a copy record the source cannot feed or literal bytes the diff lacks,
// or an output that refuses them; BadData for an unknown command byte; the diff's own
// failure after a record that left one; Cancelled when stopped answered true. A skip past
// the source's end shows only at the next copy from the source. On failure the output keeps
// what was written; nothing is closed.
[[nodiscard]] CXResult ApplyDiffFromStream(CXStream* source,
                                           CXStream* output,
                                           CXStream* diff,
                                           CXString& errorText,
                                           const std::function<void()>& afterRecord = {},
                                           const std::function<bool()>& stopped = {});
