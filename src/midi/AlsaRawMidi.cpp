// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/AlsaRawMidi.h"

#include <cerrno>
#include <cstdarg>

#include "core/link/SerialPort.h"
#include "midi/MidiErrorText.h"

namespace s9::midi {

namespace {

// While bytes wait in the driver, the port looks again this often: the
// driver's descriptors say when there is room, not when the bytes have gone.
// Two milliseconds is about six bytes on the wire.
constexpr int64_t kUnsentPollMs = 2;

// ALSA prints its own complaints on stderr; the program says what went wrong
// in its own words.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AlsaRawMidi::~AlsaRawMidi() {
  Close();
}

// Opens both directions of the device together, so the two handles are either both set or both
// null. Calling it on an open line changes nothing and keeps a failure already recorded.
void AlsaRawMidi::Open() {
  if (in_ != nullptr) {
    return;
  }
  // Set before the open so that this attempt's messages are silenced too. The handler applies to
  // the whole process, not to this line alone.
  snd_lib_error_set_handler(Quiet);
  // Otherwise a failure from an earlier opening would be reported for the new one.
  failure_.reset();
  // Non-blocking mode makes reads and writes return -EAGAIN at once instead of waiting, which Note
  // relies on.
  const int error = snd_rawmidi_open(&in_, &out_, device_.c_str(), SND_RAWMIDI_NONBLOCK);
  if (error < 0) {
    in_ = out_ = nullptr;
    // ALSA returns negated errno values, so the sign is turned back: -16 is passed on as 16.
    throw PortError(DescribeMidiDeviceOpenError(device_, -error, snd_strerror(error)));
  }
  snd_rawmidi_params_t* params = nullptr;
  snd_rawmidi_params_alloca(&params);
  // Unsent subtracts the free room from this size; 0 marks it as unknown.
  outBufferSize_ = snd_rawmidi_params_current(out_, params) == 0
                       ? snd_rawmidi_params_get_buffer_size(params)
                       : 0;
}

// Nulling each handle makes a second call harmless. The recorded failure stays readable until the
// next Open.
void AlsaRawMidi::Close() {
  if (out_ != nullptr) {
    snd_rawmidi_close(out_);
    out_ = nullptr;
  }
  if (in_ != nullptr) {
    snd_rawmidi_close(in_);
    in_ = nullptr;
  }
}

// Keeps the first real error only. A full or empty buffer (-EAGAIN) and an interrupting signal
// (-EINTR) are normal and leave the line usable.
void AlsaRawMidi::Note(long result) {
  if (result < 0 && result != -EAGAIN && result != -EINTR && !failure_) {
    failure_ = DescribeLostMidiLine(device_);
  }
}

// The driver may take only part: of 10 bytes offered it may accept 4, and the caller must offer
// the other 6 again. Both a full buffer and an error give 0; Failure tells them apart.
std::size_t AlsaRawMidi::Write(std::span<const uint8_t> bytes) {
  if (out_ == nullptr || bytes.empty()) {
    return 0;
  }
  const ssize_t n = snd_rawmidi_write(out_, bytes.data(), bytes.size());
  Note(n);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// For output, the driver's "avail" is free room, so a 4096-byte buffer with 4000 free has 96 bytes
// waiting. An unknown size or a failed query counts as nothing waiting.
std::size_t AlsaRawMidi::Unsent() {
  if (out_ == nullptr || outBufferSize_ == 0) {
    return 0;
  }
  snd_rawmidi_status_t* status = nullptr;
  snd_rawmidi_status_alloca(&status);
  if (snd_rawmidi_status(out_, status) != 0) {
    return 0;
  }
  const std::size_t room = snd_rawmidi_status_get_avail(status);
  // The comparison keeps the unsigned subtraction from wrapping to a huge count.
  return room < outBufferSize_ ? outBufferSize_ - room : 0;
}

// Discards the waiting bytes at once, where a drain would wait for them to go out.
void AlsaRawMidi::DropUnsent() {
  if (out_ != nullptr) {
    snd_rawmidi_drop(out_);
  }
}

std::size_t AlsaRawMidi::Read(std::span<uint8_t> buffer) {
  if (in_ == nullptr || buffer.empty()) {
    return 0;
  }
  const ssize_t n = snd_rawmidi_read(in_, buffer.data(), buffer.size());
  Note(n);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Covers the input side only; progress of the output is followed through UnsentPollMs.
std::vector<int> AlsaRawMidi::WakeDescriptors() {
  std::vector<int> fds;
  if (in_ == nullptr) {
    return fds;
  }
  std::vector<pollfd> polls(static_cast<std::size_t>(snd_rawmidi_poll_descriptors_count(in_)));
  const int n =
      snd_rawmidi_poll_descriptors(in_, polls.data(), static_cast<unsigned>(polls.size()));
  // A negative count from a failed call runs this loop zero times.
  for (int i = 0; i < n; ++i) {
    fds.push_back(polls[static_cast<std::size_t>(i)].fd);
  }
  return fds;
}

std::optional<int64_t> AlsaRawMidi::UnsentPollMs() {
  return kUnsentPollMs;
}

// Walks cards, their devices and the subdevices of each, building names that the AlsaRawMidi
// constructor accepts.
std::vector<MidiLineInfo> ListAlsaRawMidi() {
  snd_lib_error_set_handler(Quiet);
  std::vector<MidiLineInfo> lines;
  // -1 asks for the first card, and ALSA sets it to -1 again after the last; devices below work
  // the same way.
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    const std::string cardName = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, cardName.c_str(), 0) < 0) {
      // One card that cannot be opened does not hide the others.
      continue;
    }
    char* longName = nullptr;
    const std::string cardLabel =
        snd_card_get_name(card, &longName) == 0 && longName ? longName : cardName;
    // ALSA allocated the name; cardLabel already holds its own copy.
    free(longName);
    int device = -1;
    while (snd_ctl_rawmidi_next_device(ctl, &device) == 0 && device >= 0) {
      snd_rawmidi_info_t* info = nullptr;
      snd_rawmidi_info_alloca(&info);
      snd_rawmidi_info_set_device(info, static_cast<unsigned>(device));
      // A line needs both directions; count the subdevices each has.
      unsigned subdevices[2] = {0, 0};
      const snd_rawmidi_stream_t streams[2] = {SND_RAWMIDI_STREAM_INPUT, SND_RAWMIDI_STREAM_OUTPUT};
      for (int s = 0; s < 2; ++s) {
        // The same info record serves every query, so stream and subdevice must be set before each
        // one. A direction the device lacks fails here and keeps its count of 0.
        snd_rawmidi_info_set_stream(info, streams[s]);
        snd_rawmidi_info_set_subdevice(info, 0);
        if (snd_ctl_rawmidi_info(ctl, info) == 0) {
          subdevices[s] = snd_rawmidi_info_get_subdevices_count(info);
        }
      }
      // Two inputs and one output make one line; a device with one direction makes none.
      const unsigned both = std::min(subdevices[0], subdevices[1]);
      for (unsigned sub = 0; sub < both; ++sub) {
        snd_rawmidi_info_set_subdevice(info, sub);
        std::string subName;
        if (snd_ctl_rawmidi_info(ctl, info) == 0) {
          subName = snd_rawmidi_info_get_subdevice_name(info);
          if (subName.empty()) {
            subName = snd_rawmidi_info_get_name(info);
          }
        }
        std::string line = cardName + "," + std::to_string(device);
        // A lone subdevice is left out of the name: "hw:1,0", but "hw:1,0,1" for the second of
        // several.
        if (both > 1) {
          line += "," + std::to_string(sub);
        }
        lines.push_back(
            {line, cardLabel + (subName.empty() ? "" : ", " + subName) + " (" + line + ")"});
      }
    }
    snd_ctl_close(ctl);
  }
  return lines;
}

}  // namespace s9::midi
