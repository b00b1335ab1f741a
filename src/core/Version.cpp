// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Version.h"

// Set on this file alone by src/core/CMakeLists.txt, so that a new version
// rebuilds one file.
#ifndef S9_VERSION
#error "S9_VERSION comes from the project's version in CMake"
#endif

namespace s9 {

const char* Version() {
  return S9_VERSION;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " + Version() +
         "\n"
         "License GPL-3.0-or-later: <https://gnu.org/licenses/gpl.html>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace s9
