// SPDX-License-Identifier: GPL-3.0-or-later
// The one factory of the link's port: a line description (core/link/
// LineDescription.h) made into the port the window and the command line talk
// through. A serial device becomes a QtSerialPort, a MIDI line a QtMidiPort
// over ALSA raw MIDI or JACK (MidiPortFactory.h), the virtual S950 a
// SimulatedPort on a sampler in this process.
//
// Nothing is opened here: a device or MIDI line opens at the port's first use,
// and each use after a failure tries again, with a text that names the
// problem and the remedy. The port is not configured either; the Machine does
// that at the line's rate (LineDescription::LineBaud).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/link/LineDescription.h"
#include "core/link/SerialPort.h"
#include "core/sim/SimulatedPort.h"
#include "qt/QtSerialPort.h"

namespace s9 {

class VirtualSampler;

// What a port is made with beyond its line's description.
struct LinePortContext {
  // The virtual S950: the sampler the port talks to, which must outlive it,
  // and how its line behaves.
  VirtualSampler* sampler = nullptr;
  SimulatedPort::Options simulated{};
  // A serial device: where the port logs what the user should know of the
  // device it opened (an adapter that holds received bytes back).
  PortNotice notice;
  // A serial port whose device is chosen later and may change: asked at each
  // open (the window's one serial port opens whichever device the user has
  // chosen). When empty, the description's device.
  std::function<std::optional<QString>()> device;
};

// The port of `line`. Throws PortError at once for a MIDI line whose name
// names no line at all, and std::invalid_argument for the virtual S950
// without a sampler.
std::unique_ptr<SerialPort> MakeLinePort(const LineDescription& line,
                                         const LinePortContext& context = {});

}  // namespace s9
