// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a MIDI line as the link's port, for the window and the command line.
// The port's waits run on the Qt event loop (EventLoopSleeper, a socket
// notifier on the backend's wake-up descriptor), as QtSerialPort's do.
#pragma once

#include <memory>
#include <string_view>

#include "core/link/SerialPort.h"

namespace s9::midi {

// A port on the named line (see MidiLines.h). The line is opened at the port's
// first use, as a serial device is, and each use after a failure tries again.
// Throws PortError at once when the text is no MIDI line name at all; opening
// throws PortError with a text that names the problem and the remedy (no such
// device, device busy, no JACK server, no such client, permission).
//
// Configure accepts only kMidiBaud: the MIDI rate is fixed, and the link's
// timeouts and time estimates read the rate the Machine configured. Flow
// control and RTS are ignored: a MIDI cable has no such lines.
std::unique_ptr<SerialPort> MakeMidiPort(std::string_view line);

}  // namespace s9::midi
