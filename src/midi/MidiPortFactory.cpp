// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiPortFactory.h"

#include <optional>
#include <string>

#include "core/link/LineDescription.h"
#include "midi/AlsaRawMidi.h"
#include "midi/JackMidi.h"
#include "midi/MidiErrorText.h"
#include "midi/QtMidiPort.h"

namespace s9::midi {

std::unique_ptr<SerialPort> MakeMidiPort(std::string_view line) {
  if (std::optional<std::string> client = JackClientOf(line)) {
    JackMidiOptions options;
    // Only the peer is set; the other options keep their defaults, so the client asks for the name
    // s9link and paces its output.
    options.peer = std::move(client);
    return std::make_unique<QtMidiPort>(std::make_unique<JackMidi>(std::move(options)));
  }
  if (IsCompleteMidiLineName(line)) {
    return std::make_unique<QtMidiPort>(std::make_unique<AlsaRawMidi>(std::string(line)));
  }
  // Reached when the text is neither a JACK client's line nor a complete MIDI line name.
  throw PortError(DescribeNoMidiLine(line));
}

}  // namespace s9::midi
