// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI line through an ALSA raw MIDI device (a USB MIDI interface's port),
// opened non-blocking: bytes go in and out exactly as the driver has them.
#pragma once

#include <alsa/asoundlib.h>

#include <string>
#include <vector>

#include "midi/MidiLineInfo.h"
#include "midi/MidiTransport.h"

namespace s9::midi {

class AlsaRawMidi final : public MidiTransport {
 public:
  // `device` as ALSA names it: hw:CARD,DEVICE[,SUBDEVICE].
  explicit AlsaRawMidi(std::string device) : device_(std::move(device)) {}
  ~AlsaRawMidi() override;
  AlsaRawMidi(const AlsaRawMidi&) = delete;
  AlsaRawMidi& operator=(const AlsaRawMidi&) = delete;

  void Open() override;
  void Close() override;
  bool IsOpen() const override { return in_ != nullptr; }
  std::string Name() const override { return device_; }

  std::size_t Write(std::span<const uint8_t> bytes) override;
  std::size_t Unsent() override;
  void DropUnsent() override;
  std::size_t Read(std::span<uint8_t> buffer) override;

  std::vector<int> WakeDescriptors() override;
  std::optional<int64_t> UnsentPollMs() override;
  std::optional<std::string> Failure() override { return failure_; }

 private:
  // Records a driver error other than "try again" as the line's failure.
  void Note(long result);

  std::string device_;
  snd_rawmidi_t* in_ = nullptr;
  snd_rawmidi_t* out_ = nullptr;
  std::size_t outBufferSize_ = 0;
  std::optional<std::string> failure_;
};

// The raw MIDI ports that can both send and receive, as lines and labels.
std::vector<MidiLineInfo> ListAlsaRawMidi();

}  // namespace s9::midi
