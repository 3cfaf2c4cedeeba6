// CXFramework.h - start-up and shut-down of the framework, around everything the program does.
//
// Both run on the thread that becomes, and stays, the main thread, before
// anything else of the framework is used and after the windows are gone.
#pragma once

// Seeds the random generator, makes the safe-pointer lock and, once per
// process start-up, adopts the calling thread as the thread "main" with its
// task host and message post task, and makes the registered global objects
// (among them the holder that readies the data-node conversions, for every
// program that links them). A second call only reseeds.
void InitialiseFramework();

// Waits for the worker pool's ungrouped work, unmakes the global objects,
// removes the post task, deletes the worker pool, runs the main thread's exit
// handlers and removes the thread registry. The global locks, the release
// table, the small-object pool, the random generator and the time state stay
// for the static destructors that run after it.
// Blocks: until the ungrouped work has finished and the workers have stopped.
void ShutDownFramework();

// Enters and at once leaves the shut-down barrier lock, so that the caller
// goes on only when no thread holds it.
// Blocks: while another thread passes the barrier.
void PassShutDownBarrier();
