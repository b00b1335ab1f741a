// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/JackMidi.h"

#include <jack/midiport.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>

#include "core/link/LineDescription.h"
#include "core/link/SerialPort.h"
#include "midi/MidiErrorText.h"

namespace s9::midi {

namespace {

// Room for received bytes: far more than arrives between two looks of the
// owner, which reads them whenever the descriptor wakes it.
constexpr std::size_t kReceiveRingBytes = 1 << 16;
// Room for bytes to send: the port's transmit queue lives here.
constexpr std::size_t kSendRingBytes = 2 * kPortQueueSize;
// A new connection is part of the server's graph from a period after the one
// in which it was made; bytes sent before then would go nowhere. Opening
// waits this many periods, or at most kGraphWaitMs.
constexpr uint64_t kPeriodsBeforeUse = 2;
constexpr int kGraphWaitMs = 1000;
// The name libjack uses for the short-lived client that lists the others.
constexpr const char* kListingClient = "s9link-list";

void Quiet(const char*) {}

// One period's port buffers. Every call here only reads or writes the
// buffers in the server's shared memory: no lock, no allocation.
class JackPeriodBuffers final : public PeriodBuffers {
 public:
  JackPeriodBuffers(void* in, void* out) : in_(in), out_(out) {}
  uint32_t InEventCount() override { return jack_midi_get_event_count(in_); }
  std::span<const uint8_t> InEvent(uint32_t index) override {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in_, index) != 0) {
      return {};
    }
    return {event.buffer, event.size};
  }
  void ClearOut() override { jack_midi_clear_buffer(out_); }
  bool WriteOut(uint32_t frame, std::span<const uint8_t> bytes) override {
    return jack_midi_event_write(out_, frame, bytes.data(), bytes.size()) == 0;
  }

 private:
  void* in_;
  void* out_;
};

// jack_get_ports takes a regular expression: a client name is matched as text.
std::string PortPattern(const std::string& client) {
  std::string pattern = "^";
  for (const char c : client) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
      pattern += '\\';
    }
    pattern += c;
  }
  return pattern + ":";
}

// s9link's own clients: the link's ("s9link", or "s9link-01" and on when
// several run) and the one that lists the others. The simulator is no part of
// it: it is the line a user tries first.
bool IsOwnClient(const std::string& name) {
  if (name == "s9link" || name == kListingClient) {
    return true;
  }
  if (name.starts_with("s9link-") && name.size() > 7) {
    return std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

std::set<std::string> ClientsWithPorts(jack_client_t* client, unsigned long flags) {
  std::set<std::string> names;
  if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
    for (const char** p = ports; *p != nullptr; ++p) {
      const std::string_view port(*p);
      names.insert(std::string(port.substr(0, port.find(':'))));
    }
    jack_free(ports);
  }
  return names;
}

// The first MIDI port of `client` with the flags, or empty.
std::string FirstPort(jack_client_t* self, const std::string& client, unsigned long flags) {
  std::string name;
  if (const char** ports =
          jack_get_ports(self, PortPattern(client).c_str(), JACK_DEFAULT_MIDI_TYPE, flags)) {
    if (ports[0] != nullptr) {
      name = ports[0];
    }
    jack_free(ports);
  }
  return name;
}

// Whether a client of that name runs on the server, asked through a client
// of its own.
bool IsClientName(const std::string& name) {
  jack_status_t status{};
  jack_client_t* probe = jack_client_open(kListingClient, JackNoStartServer, &status);
  if (probe == nullptr) {
    return false;
  }
  char* uuid = jack_get_uuid_for_client_name(probe, name.c_str());
  const bool found = uuid != nullptr;
  jack_free(uuid);
  jack_client_close(probe);
  return found;
}

}  // namespace

void SilenceJackMessages() {
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
}

JackMidi::JackMidi(JackMidiOptions options) : options_(std::move(options)) {}

JackMidi::~JackMidi() {
  Close();
}

std::string JackMidi::Name() const {
  return JackLineName(options_.peer.value_or(options_.clientName));
}

void JackMidi::Open() {
  if (client_ != nullptr) {
    return;
  }
  SilenceJackMessages();
  jack_status_t status{};
  const int flags = JackNoStartServer | (options_.exactName ? JackUseExactName : 0);
  client_ =
      jack_client_open(options_.clientName.c_str(), static_cast<jack_options_t>(flags), &status);
  if (client_ == nullptr) {
    if ((status & JackServerFailed) != 0) {
      throw PortError(DescribeNoJackServer(Name()));
    }
    // The server answers a name in use with JackServerError alone (it logs
    // "already exists"), when the name must be the one asked for.
    if ((status & JackNameNotUnique) != 0 ||
        (options_.exactName && IsClientName(options_.clientName))) {
      throw PortError(DescribeJackClientNameTaken(options_.clientName));
    }
    throw PortError(DescribeJackServerRefused(Name()));
  }
  try {
    in_ = jack_port_register(client_, options_.inPort.c_str(), JACK_DEFAULT_MIDI_TYPE,
                             JackPortIsInput, 0);
    out_ = jack_port_register(client_, options_.outPort.c_str(), JACK_DEFAULT_MIDI_TYPE,
                              JackPortIsOutput, 0);
    const double framesPerByte =
        options_.pace ? jack_get_sample_rate(client_) * double{kLineBitsPerByte} / kMidiBaud : 0;
    handOver_ = std::make_unique<PeriodHandOver>(kReceiveRingBytes, kSendRingBytes, framesPerByte);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (in_ == nullptr || out_ == nullptr || !handOver_->Usable() || wakeFd_ < 0) {
      throw PortError(DescribeMidiOpenFailure(Name(), "its MIDI ports could not be made"));
    }
    handOver_->LockMemory();
    lastSendPeriod_ = 0;
    shutdown_ = false;
    jack_set_process_callback(client_, &JackMidi::OnProcess, this);
    jack_on_info_shutdown(client_, &JackMidi::OnShutdown, this);
    if (jack_activate(client_) != 0) {
      throw PortError(DescribeMidiOpenFailure(Name(), "the JACK server would not run the client"));
    }
    if (options_.peer) {
      ConnectPeer();
    }
  } catch (...) {
    Close();
    throw;
  }
}

void JackMidi::ConnectPeer() {
  const std::string& peer = *options_.peer;
  const std::string theirOut = FirstPort(client_, peer, JackPortIsOutput);
  const std::string theirIn = FirstPort(client_, peer, JackPortIsInput);
  if (peer == jack_get_client_name(client_) || theirOut.empty() || theirIn.empty()) {
    throw PortError(DescribeNoSuchJackClient(peer));
  }
  // The two connections make a loop, and the server runs the one made last
  // as feedback: its reader runs first in each cycle and reads what the
  // writer left in the cycle before. A reader there reads a late writer's
  // old buffer once more (a period's bytes twice), so our output goes first:
  // the peer is run after us in each cycle, also when we are late, and reads
  // each of our periods once. Its replies reach us a period later.
  if (jack_connect(client_, jack_port_name(out_), theirIn.c_str()) != 0 ||
      jack_connect(client_, theirOut.c_str(), jack_port_name(in_)) != 0) {
    throw PortError(DescribeMidiOpenFailure(Name(), "its ports could not be connected"));
  }
  WaitForPeriod(periods_.load() + kPeriodsBeforeUse);
}

void JackMidi::WaitForPeriod(uint64_t period) {
  // Sleeps on the wake-up descriptor, which the process callback signals at
  // every period while asked to.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraphWaitMs);
  signalPeriods_ = true;
  while (periods_.load() < period && !shutdown_) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd p{wakeFd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
    Acknowledge();
  }
  signalPeriods_ = false;
}

void JackMidi::Close() {
  if (client_ != nullptr) {
    // Bytes put in the output buffer in one period may reach the other client
    // only in the next: the link and the sampler feed each other, and JACK
    // runs one of the two connections of such a loop a period late. Closing
    // at once would cut off the last message sent (the end of a dump after
    // Ctrl+C, say), so the client lives on until those periods have run.
    if (const uint64_t sent = lastSendPeriod_.load(); sent > 0) {
      WaitForPeriod(sent + kPeriodsBeforeUse);
    }
    // Deactivating waits for the process callback to finish its period, so
    // nothing touches the ring buffers after this.
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
  }
  in_ = out_ = nullptr;
  handOver_.reset();
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

std::size_t JackMidi::Write(std::span<const uint8_t> bytes) {
  return handOver_ ? handOver_->Write(bytes) : 0;
}

std::size_t JackMidi::Unsent() {
  return handOver_ ? handOver_->Unsent() : 0;
}

void JackMidi::DropUnsent() {
  if (handOver_) {
    handOver_->DropUnsent();
  }
}

std::size_t JackMidi::Read(std::span<uint8_t> buffer) {
  return handOver_ ? handOver_->Read(buffer) : 0;
}

std::vector<int> JackMidi::WakeDescriptors() {
  return wakeFd_ >= 0 ? std::vector<int>{wakeFd_} : std::vector<int>{};
}

void JackMidi::Acknowledge() {
  uint64_t count = 0;
  if (wakeFd_ >= 0 && ::read(wakeFd_, &count, sizeof count) < 0) {
    // EAGAIN: nothing was signalled since the last look.
  }
}

std::optional<std::string> JackMidi::Failure() {
  if (client_ == nullptr) {
    return std::nullopt;
  }
  if (shutdown_) {
    return DescribeJackServerStopped(Name());
  }
  if (const uint64_t lost = handOver_->LostBytes(); lost > 0) {
    return DescribeMidiBytesLost(Name(), lost);
  }
  // The client at the other end went away (or was disconnected by hand):
  // nothing said on the line reaches anyone.
  if (options_.peer && (jack_port_connected(in_) == 0 || jack_port_connected(out_) == 0)) {
    return DescribeJackPeerGone(*options_.peer);
  }
  return std::nullopt;
}

uint32_t JackMidi::PeriodFrames() const {
  return client_ != nullptr ? jack_get_buffer_size(client_) : 0;
}

uint32_t JackMidi::SampleRate() const {
  return client_ != nullptr ? jack_get_sample_rate(client_) : 0;
}

int JackMidi::OnProcess(jack_nframes_t frames, void* self) {
  static_cast<JackMidi*>(self)->Process(frames);
  return 0;
}

void JackMidi::OnShutdown(jack_status_t, const char*, void* self) {
  auto* midi = static_cast<JackMidi*>(self);
  midi->shutdown_ = true;
  midi->Signal();
}

void JackMidi::Signal() {
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is saturated: the owner has a wake-up waiting anyway.
  }
}

void JackMidi::Process(jack_nframes_t frames) {
  JackPeriodBuffers buffers(jack_port_get_buffer(in_, frames), jack_port_get_buffer(out_, frames));
  const PeriodHandOver::Moved moved =
      handOver_->Process(jack_last_frame_time(client_), frames, buffers);
  handOver_->Finished(jack_last_frame_time(client_));
  if (moved.sent) {
    lastSendPeriod_.store(periods_.load() + 1);
  }
  ++periods_;
  if (moved.received || moved.sent || signalPeriods_) {
    Signal();
  }
}

std::vector<std::string> ListJackMidiClients() {
  SilenceJackMessages();
  jack_status_t status{};
  jack_client_t* client = jack_client_open(kListingClient, JackNoStartServer, &status);
  if (client == nullptr) {
    return {};
  }
  const std::set<std::string> outputs = ClientsWithPorts(client, JackPortIsOutput);
  const std::set<std::string> inputs = ClientsWithPorts(client, JackPortIsInput);
  std::vector<std::string> names;
  for (const std::string& name : outputs) {
    if (inputs.contains(name) && !IsOwnClient(name) && name != jack_get_client_name(client)) {
      names.push_back(name);
    }
  }
  jack_client_close(client);
  return names;
}

}  // namespace s9::midi
