/*
 * Works out library paths from the location of the running program, and touches the disk only to
 * read that link and test which file exists.
 */
#include "installed_paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace profile {

std::string ProgramDir() {
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the length it returns.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return "";
  }
  const std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

std::string PrivateLibraryPath(const std::string& name) {
  const std::filesystem::path program_dir = ProgramDir();
  // IGNTC_PLUGIN_DIR_FROM_BIN: the install's plug-in folder relative to its
  // program folder, "../lib/igntc" (or "../lib/<multiarch>/igntc").
  const std::filesystem::path installed =
      (program_dir / IGNTC_PLUGIN_DIR_FROM_BIN / name).lexically_normal();
  const std::filesystem::path build_tree = (program_dir / "../lib" / name).lexically_normal();
  // The build tree is used only when the installed file is missing and the build tree's exists.
  if (access(installed.c_str(), F_OK) != 0 && access(build_tree.c_str(), F_OK) == 0) {
    return build_tree;
  }
  return installed;
}

std::string DefaultPluginPath() { return PrivateLibraryPath("libigntc.so"); }

}  // namespace profile
