// DorvaneElevation.h - gaining administrator rights by starting the program again through
// the shell's "runas" verb, from a copy outside the target when the running program must not
// stay where it is.
//
// Threads: the GUI thread.
#pragma once

#include "foundation/CXStringArgument.h"

class UIElement;

// Before the Patch page's task: true when this instance must not run it (it relaunched
// itself, or showed a message that ends the application); false when the task runs here.
// usesLocatedData: the installation data is reached through a URL.
bool RelaunchElevatedIfNeeded(UIElement* owner, CXStringArgument target, bool usesLocatedData);
