// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/LinePort.h"

#include <QString>
#include <optional>
#include <stdexcept>

#include "core/sim/VirtualSampler.h"
#include "midi/MidiPortFactory.h"

namespace s9 {

std::unique_ptr<SerialPort> MakeLinePort(const LineDescription& line,
                                         const LinePortContext& context) {
  switch (line.kind) {
    case LineKind::kVirtual:
      if (context.sampler == nullptr) {
        throw std::invalid_argument("the virtual S950's port needs its sampler");
      }
      return std::make_unique<SimulatedPort>(*context.sampler, context.simulated);
    case LineKind::kMidi:
      return midi::MakeMidiPort(line.device);
    case LineKind::kSerial:
      break;
  }
  // Without a device only what works on files alone runs; should it reach
  // for the line, it is told that no port was given.
  const std::optional<QString> device =
      line.device.empty() ? std::nullopt
                          : std::optional<QString>(QString::fromStdString(line.device));
  auto port = context.device ? std::make_unique<QtSerialPort>(context.device)
                             : std::make_unique<QtSerialPort>([device] { return device; });
  port->SetNotice(context.notice);
  return port;
}

}  // namespace s9
