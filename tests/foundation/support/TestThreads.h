// TestThreads.h - running test code on a thread of its own, with a time-out
// so that a hang fails one test instead of the whole run.
#pragma once

#include <functional>

// Runs body on a new thread and waits up to 60 s for it. The thread's
// small-object cache is released before it ends. False on time-out (the
// thread is then left running).
bool RunOnThread(const std::function<void()>& body);
