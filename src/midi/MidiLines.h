// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI lines: the sampler's MIDI ports reached through an ALSA raw MIDI device
// or a JACK MIDI client. The sampler speaks the same bytes there as on its
// RS-232 port, at the fixed MIDI rate, so a MIDI line is one more kind of
// serial line to the link.
//
// A line is named by the text the user gives on the command line and the
// window remembers:
//   hw:CARD,DEVICE[,SUBDEVICE]  an ALSA raw MIDI port (a USB MIDI interface)
//   jack:CLIENT                 a JACK client: its first MIDI output feeds our
//                               input, our output feeds its first MIDI input
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace s9::midi {

// Bits per second on a MIDI cable; with a start and a stop bit, 3,125 bytes a
// second. A MIDI line runs at this rate and no other.
constexpr int kMidiBaud = 31250;

// The prefixes that name a MIDI line.
constexpr std::string_view kAlsaPrefix = "hw:";
constexpr std::string_view kJackPrefix = "jack:";

// A line that can be opened now.
struct MidiLineInfo {
  std::string line;   // the exact text to give, e.g. "hw:1,0,0" or "jack:s9link-sim"
  std::string label;  // for a list, e.g. "UM-ONE, UM-ONE MIDI 1 (hw:1,0,0)"
};

// True when the text names a MIDI line (either prefix) rather than a serial
// device; it may still be malformed or name nothing.
bool IsMidiLineName(std::string_view text);

// The ALSA raw MIDI ports with both an input and an output, then the JACK
// clients with a MIDI output and a MIDI input port (only when a JACK server
// runs; s9link's own client is left out). Never throws and never starts a JACK
// server; a backend that cannot be asked adds nothing.
std::vector<MidiLineInfo> ListMidiLines();

}  // namespace s9::midi
