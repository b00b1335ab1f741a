// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI line that a backend found, as the lists show it. Each backend lists
// its own lines; MidiLines.h gathers them.
#pragma once

#include <string>

namespace s9::midi {

struct MidiLineInfo {
  std::string line;   // the exact text to give, e.g. "hw:1,0,0" or "jack:s9link-sim"
  std::string label;  // for a list, e.g. "UM-ONE, UM-ONE MIDI 1 (hw:1,0,0)"
};

}  // namespace s9::midi
