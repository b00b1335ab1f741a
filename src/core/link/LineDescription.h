// SPDX-License-Identifier: GPL-3.0-or-later
// The line to the sampler, as the user names it: a serial device at a rate,
// with or without hardware flow control; a MIDI line with the sampler's
// exclusive channel; or the virtual S950 inside the program. The window's port
// chooser, the command line's options and the simulator all describe a line
// so, and one factory (midi/LinePort.h) turns a description into the port.
//
// A MIDI line is named by the text the user gives and the window remembers:
//   hw:CARD,DEVICE[,SUBDEVICE]  an ALSA raw MIDI port (a USB MIDI interface)
//   jack:CLIENT                 a JACK client
// It runs at MIDI's one rate, without flow control. The sampler speaks the
// same bytes there as on its RS-232 port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/link/BaudRates.h"

namespace s9 {

class Machine;

// Bits per second on a MIDI cable; with a start and a stop bit, 3,125 bytes a
// second. A MIDI line runs at this rate and no other.
constexpr int kMidiBaud = 31250;

// The prefixes that name a MIDI line.
constexpr std::string_view kAlsaLinePrefix = "hw:";
constexpr std::string_view kJackLinePrefix = "jack:";

// The exclusive channels a sampler can be set to, as the user counts them
// (the sampler's MIDI menu); a MIDI line starts on the sampler's own default.
constexpr int kFirstExclusiveChannel = 1;
constexpr int kLastExclusiveChannel = 16;
constexpr int kDefaultExclusiveChannel = kFirstExclusiveChannel;

// How the window keeps the choice of the virtual S950 with its settings (also
// the untranslated caption of its entry in the port chooser).
constexpr std::string_view kVirtualLineName = "Virtual S950 (built-in)";

enum class LineKind { kSerial, kMidi, kVirtual };

struct LineDescription {
  LineKind kind = LineKind::kSerial;
  // The serial device's path, or the MIDI line's name; empty for the virtual
  // S950, and for a serial line when none was given (its first use then says
  // so).
  std::string device;
  // A serial line (and the virtual S950, which stands in for one): the rate
  // the sampler is set to, and RTS/CTS below kHardwareFlowControlBaud too.
  // The window keeps both in its own controls and leaves them as they are here.
  int baud = kDefaultBaud;
  bool rtscts = false;
  // A MIDI line: the sampler's exclusive channel, kFirstExclusiveChannel..
  // kLastExclusiveChannel.
  int channel = kDefaultExclusiveChannel;

  static LineDescription Virtual() { return Of(LineKind::kVirtual, {}); }
  static LineDescription Device(std::string path) { return Of(LineKind::kSerial, std::move(path)); }
  static LineDescription Midi(std::string line, int channel = kDefaultExclusiveChannel) {
    LineDescription midi = Of(LineKind::kMidi, std::move(line));
    midi.channel = channel;
    return midi;
  }

  bool IsVirtual() const { return kind == LineKind::kVirtual; }
  bool IsMidi() const { return kind == LineKind::kMidi; }
  bool IsSerial() const { return kind == LineKind::kSerial; }
  // The rate the line runs at: MIDI's on a MIDI line.
  int LineBaud() const { return IsMidi() ? kMidiBaud : baud; }
  // The channel byte (0..15) the exclusive messages carry: the sampler's on a
  // MIDI line, 0 on RS-232 (where the sampler takes every channel).
  uint8_t ExclusiveChannelByte() const;

  bool operator==(const LineDescription&) const = default;

 private:
  static LineDescription Of(LineKind kind, std::string device) {
    LineDescription line;
    line.kind = kind;
    line.device = std::move(device);
    return line;
  }
};

// True when the text names a MIDI line (either prefix) rather than a serial
// device; it may still be incomplete or name nothing.
bool IsMidiLineName(std::string_view text);
// A MIDI line name with something after its prefix: one that can be opened,
// or said not to be there.
bool IsCompleteMidiLineName(std::string_view text);
// The JACK client a "jack:CLIENT" line names; nothing for any other text.
std::optional<std::string> JackClientOf(std::string_view line);
// The line that reaches a JACK client: "jack:CLIENT".
std::string JackLineName(std::string_view client);

// An exclusive channel as the user writes it: "1".."16"; nothing otherwise.
std::optional<int> ParseExclusiveChannel(std::string_view text);
// A rate as the user writes it, kLowestBaud..kHighestBaud; nothing otherwise.
std::optional<int> ParseBaud(std::string_view text);

// The description of a line the user typed or the settings kept: the virtual
// S950's name, a MIDI line (complete, on `channel`, or the default channel when
// `channel` is out of range) or a serial device. Nothing for an empty text and
// for a MIDI prefix alone. Whether the device is there is not looked at.
std::optional<LineDescription> ParseLineText(std::string_view text,
                                             int channel = kDefaultExclusiveChannel);
// The text ParseLineText reads back: the device path, the MIDI line's name (its
// channel is kept beside it), or kVirtualLineName.
std::string LineText(const LineDescription& line);

// The word for the kind in a listing: "serial", "midi" or "virtual".
std::string_view LineKindWord(LineKind kind);
// The command-line option that chooses a line of that kind: "--port", "--midi"
// or "--virtual".
std::string_view LineOption(LineKind kind);

// Puts the line's kind and channel in force on the link: the exclusive
// messages carry its channel, and a MIDI line's rate is not moved by a rate
// in the overall settings.
void UseLine(Machine& machine, const LineDescription& line);

}  // namespace s9
