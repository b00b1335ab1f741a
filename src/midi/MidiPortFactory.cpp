// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiPortFactory.h"

#include <string>

#include "midi/AlsaRawMidi.h"
#include "midi/JackMidi.h"
#include "midi/MidiErrorText.h"
#include "midi/MidiLines.h"
#include "midi/QtMidiPort.h"

namespace s9::midi {

std::unique_ptr<SerialPort> MakeMidiPort(std::string_view line) {
  if (line.starts_with(kAlsaPrefix) && line.size() > kAlsaPrefix.size()) {
    return std::make_unique<QtMidiPort>(std::make_unique<AlsaRawMidi>(std::string(line)));
  }
  if (line.starts_with(kJackPrefix) && line.size() > kJackPrefix.size()) {
    JackMidiOptions options;
    options.peer = std::string(line.substr(kJackPrefix.size()));
    return std::make_unique<QtMidiPort>(std::make_unique<JackMidi>(std::move(options)));
  }
  throw PortError(DescribeNoMidiLine(line));
}

}  // namespace s9::midi
