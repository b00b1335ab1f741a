// SPDX-License-Identifier: GPL-3.0-or-later
// The version of s9link and the licence it comes under, as the --version of
// every program shows them.
#pragma once

#include <string>
#include <string_view>

namespace s9 {

// The version set in one place, project(s9link VERSION ...) in the top
// CMakeLists.txt.
const char* Version();

// What --version prints: the program's name and the version on the first
// line, then the licence.
std::string VersionText(std::string_view program);

}  // namespace s9
