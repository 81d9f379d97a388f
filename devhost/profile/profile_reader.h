#pragma once

#include <string>

#include "device_profile.h"

namespace profile {

// A profile from its JSON text: strict JSON (no comments, no duplicate keys,
// nothing after the value), no unknown keys, every field inside the record and
// every name it refers to defined. Throws ProfileError naming the place.
DeviceProfile ParseProfile(const std::string& json_text);

// The same from a file; the error names the file.
DeviceProfile LoadProfile(const std::string& path);

// Where a host finds the profile of a device type: beside the plug-in, named
// after the type (lib/igntc/libigntc.so, "igntc": lib/igntc/igntc.json).
std::string ProfilePathBeside(const std::string& plugin_path, const std::string& device_type);

}  // namespace profile
