#pragma once

#include <string>

namespace profile {

// The folder of the running program (from /proc/self/exe), empty when unknown.
std::string ProgramDir();

// A library of the folder the plug-in shares with the host's own runtime,
// found from the running program's folder so that any install prefix works:
// as installed (bin/devhost, lib/igntc/NAME), else as in a build tree
// (bin/devhost, lib/NAME). The installed place when neither exists, so the
// error names it. Lexically normal: /usr/lib/igntc/NAME.
std::string PrivateLibraryPath(const std::string& name);

// The plug-in a host loads when none is named: PrivateLibraryPath of
// libigntc.so.
std::string DefaultPluginPath();

}  // namespace profile
