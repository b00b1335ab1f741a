// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI lines: the sampler's MIDI ports reached through an ALSA raw MIDI device
// or a JACK MIDI client. The sampler speaks the same bytes there as on its
// RS-232 port, at the fixed MIDI rate, so a MIDI line is one more kind of
// serial line to the link. How a line is named is the line description's
// (core/link/LineDescription.h); this lists the lines the backends can open.
//
// The backends do not include this header: it asks each of them.
#pragma once

#include <string_view>
#include <vector>

#include "core/link/LineDescription.h"
#include "midi/MidiLineInfo.h"

namespace s9::midi {

using ::s9::IsMidiLineName;
using ::s9::kMidiBaud;
constexpr std::string_view kAlsaPrefix = kAlsaLinePrefix;
constexpr std::string_view kJackPrefix = kJackLinePrefix;

// The ALSA raw MIDI ports with both an input and an output, then the JACK
// clients with a MIDI output and a MIDI input port (only when a JACK server
// runs; s9link's own client is left out). Never throws and never starts a JACK
// server; a backend that cannot be asked adds nothing.
std::vector<MidiLineInfo> ListMidiLines();

}  // namespace s9::midi
