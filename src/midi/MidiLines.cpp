// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiLines.h"

#include "midi/AlsaRawMidi.h"
#include "midi/JackMidi.h"

namespace s9::midi {

bool IsMidiLineName(std::string_view text) {
  return text.starts_with(kAlsaPrefix) || text.starts_with(kJackPrefix);
}

std::vector<MidiLineInfo> ListMidiLines() {
  std::vector<MidiLineInfo> lines = ListAlsaRawMidi();
  for (const std::string& client : ListJackMidiClients()) {
    const std::string line = std::string(kJackPrefix) + client;
    lines.push_back({line, "JACK client " + client + " (" + line + ")"});
  }
  return lines;
}

}  // namespace s9::midi
