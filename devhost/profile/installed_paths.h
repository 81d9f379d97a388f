#pragma once

#include <string>

namespace profile {

// The folder of the running program (from /proc/self/exe), empty when unknown.
std::string ProgramDir();

// The plug-in a host loads when none is named, found from the running
// program's folder so that any install prefix works: as installed
// (bin/devhost, lib/igntc/libigntc.so), else as in a build tree
// (bin/devhost, lib/libigntc.so). The installed place when neither exists, so
// the error names it. Lexically normal: /usr/lib/igntc/libigntc.so.
std::string DefaultPluginPath();

}  // namespace profile
