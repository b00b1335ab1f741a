// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiLines.h"

#include <string>

#include "midi/AlsaRawMidi.h"
#include "midi/JackMidi.h"

namespace s9::midi {

std::vector<MidiLineInfo> ListMidiLines() {
  std::vector<MidiLineInfo> lines = ListAlsaRawMidi();
  for (const std::string& client : ListJackMidiClients()) {
    // JACK clients follow the ALSA lines already in the list; s9link-sim gets the label "JACK
    // client s9link-sim (jack:s9link-sim)".
    const std::string line = JackLineName(client);
    lines.push_back({line, "JACK client " + client + " (" + line + ")"});
  }
  return lines;
}

}  // namespace s9::midi
