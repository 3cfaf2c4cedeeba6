// CXApplicationFolder.h - the folder that holds the program, where its data folder lives.
//
// Stateless; any thread. The program makes this folder current at start-up, before reading
// its configuration, so relative paths into "data" resolve against it.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

// The executable's folder, or the folder above a development build-output folder, without
// a trailing '/' unless it is a root. Empty when the executable's path cannot be read.
CXString GetApplicationFolder();
// The application folder of an executable at this path: its folder, less the trailing
// components of the first build-output tail that ends it (ASCII case ignored; the tail is
// matched as bytes, so "xbuild/msvs/Debug" matches "build/msvs/Debug").
CXString GetApplicationFolderOf(CXStringArgument executablePath);
// <application folder>/data/<name>: the program's pictures, certificates and configuration.
CXString GetDataFilePath(CXStringArgument name);
// Makes GetApplicationFolder the current folder; the code of CXFileSystem::SetCurrentFolder.
[[nodiscard]] CXResult MakeApplicationFolderCurrent();
