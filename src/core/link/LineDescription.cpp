// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/LineDescription.h"

#include <charconv>

#include "core/link/Machine.h"

namespace s9 {

namespace {

// Turns the text of a line into a LineDescription and back, and puts its kind and channel in force
// on a Machine. ParseLineText tries the virtual name, then the MIDI prefixes, and takes whatever
// remains for a serial device. Typed channels and rates share one strict parser, which yields a
// number only when the whole text is one within the limits.
std::optional<int> WholeNumberIn(std::string_view text, int lowest, int highest) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // "9600x" stops short of end, "+5" and " 5" match no number, and a value too large for int sets
  // ec.
  if (text.empty() || ec != std::errc() || ptr != end || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

uint8_t LineDescription::ExclusiveChannelByte() const {
  if (!IsMidi() || channel < kFirstExclusiveChannel || channel > kLastExclusiveChannel) {
    return 0;
  }
  // Channels 1..16 become 0..15; one out of range has already left as 0, so the cast cannot wrap.
  return static_cast<uint8_t>(channel - kFirstExclusiveChannel);
}

bool IsMidiLineName(std::string_view text) {
  return text.starts_with(kAlsaLinePrefix) || text.starts_with(kJackLinePrefix);
}

bool IsCompleteMidiLineName(std::string_view text) {
  const std::size_t prefix = text.starts_with(kAlsaLinePrefix)   ? kAlsaLinePrefix.size()
                             : text.starts_with(kJackLinePrefix) ? kJackLinePrefix.size()
                                                                 : 0;
  return prefix > 0 && text.size() > prefix;
}

std::optional<std::string> JackClientOf(std::string_view line) {
  if (!line.starts_with(kJackLinePrefix) || line.size() == kJackLinePrefix.size()) {
    return std::nullopt;
  }
  return std::string(line.substr(kJackLinePrefix.size()));
}

std::string JackLineName(std::string_view client) {
  return std::string(kJackLinePrefix) + std::string(client);
}

std::optional<int> ParseExclusiveChannel(std::string_view text) {
  return WholeNumberIn(text, kFirstExclusiveChannel, kLastExclusiveChannel);
}

std::optional<int> ParseBaud(std::string_view text) {
  return WholeNumberIn(text, kLowestBaud, kHighestBaud);
}

std::optional<LineDescription> ParseLineText(std::string_view text, int channel) {
  if (text.empty()) {
    return std::nullopt;
  }
  if (text == kVirtualLineName) {
    return LineDescription::Virtual();
  }
  if (IsMidiLineName(text)) {
    // Without this check a bare "hw:" would become a MIDI line with no port behind its prefix.
    if (!IsCompleteMidiLineName(text)) {
      return std::nullopt;
    }
    const bool inRange = channel >= kFirstExclusiveChannel && channel <= kLastExclusiveChannel;
    return LineDescription::Midi(std::string(text), inRange ? channel : kDefaultExclusiveChannel);
  }
  return LineDescription::Device(std::string(text));
}

std::string LineText(const LineDescription& line) {
  return line.IsVirtual() ? std::string(kVirtualLineName) : line.device;
}

std::string_view LineKindWord(LineKind kind) {
  switch (kind) {
    case LineKind::kMidi:
      return "midi";
    case LineKind::kVirtual:
      return "virtual";
    // Serial shares the return after the switch, which also covers a value outside the enum.
    case LineKind::kSerial:
      break;
  }
  return "serial";
}

std::string_view LineOption(LineKind kind) {
  switch (kind) {
    case LineKind::kMidi:
      return "--midi";
    case LineKind::kVirtual:
      return "--virtual";
    case LineKind::kSerial:
      break;
  }
  return "--port";
}

void UseLine(Machine& machine, const LineDescription& line) {
  // Both settings are written for every kind, so going from MIDI to serial also puts the channel
  // byte back to 0.
  machine.SetMidiLine(line.IsMidi());
  machine.SetExclusiveChannel(line.ExclusiveChannelByte());
}

}  // namespace s9
