// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual sampler's line: what it holds, the output queue, the byte
// parser and the dispatch of whole messages to their handlers.
#include "core/sim/VirtualSampler.h"

#include <algorithm>
#include <utility>

#include "core/codec/S9utils.h"
#include "core/sample/DumpHeader.h"
#include "core/sim/VirtualSamplerLayout.h"

namespace s9 {

namespace {

using vsampler::kNsPerSecond;
using vsampler::kPacketChecksumOffset;
using vsampler::kSettingsChecksumOffset;

// The settings message holds the baud rate in tens, as a 16-bit word.
constexpr std::size_t kSettingsBaudOffset = 79;
constexpr uint32_t kSettingsBaudUnit = 10;

// Dropped bytes are reported in runs of at most this many.
constexpr std::size_t kDroppedRun = 256;

}  // namespace

// --- Construction and contents ------------------------------------------------

VirtualSampler::VirtualSampler() {
  OverallSettings rec;
  LoadDefaults(rec, kInitialBaud);
  ToArray(rec, settings_);
}

int VirtualSampler::NextFreeSampleNumber() const {
  for (int n = 0; n < kMaxSamples; ++n) {
    if (!samples_.contains(n)) {
      return n;
    }
  }
  return -1;
}

int VirtualSampler::AddSample(SampParms parms, std::vector<int16_t> words) {
  const int number = NextFreeSampleNumber();
  if (number >= 0) {
    SetSample(number, std::move(parms), std::move(words));
  }
  return number;
}

bool VirtualSampler::SetSample(int number, SampParms parms, std::vector<int16_t> words) {
  if (number < 0 || number >= kMaxSamples) {
    return false;
  }
  parms.length = static_cast<uint32_t>(words.size());
  if (parms.bitsPerWord == 0) {
    parms.bitsPerWord = kNativeBits;
  }
  if (parms.period == 0 && parms.frequency != 0) {
    parms.period = static_cast<uint32_t>(kNsPerSecond / parms.frequency);
  }
  samples_[number] = Sample{parms, std::move(words)};
  return true;
}

const VirtualSampler::Sample* VirtualSampler::FindSample(int number) const {
  const auto it = samples_.find(number);
  return it == samples_.end() ? nullptr : &it->second;
}

bool VirtualSampler::SetProgram(int number, const ProgramHeader& header,
                                const std::vector<Keygroup>& keygroups) {
  if (number < 0 || number >= kMaxPrograms || keygroups.empty() ||
      keygroups.size() > kMaxKeygroups) {
    return false;
  }
  std::vector<uint8_t> msg(ProgramMessageLength(keygroups.size()));
  if (BuildProgramMessage(header, keygroups, number, msg) < 0) {
    return false;
  }
  programs_[number] = std::move(msg);
  return true;
}

bool VirtualSampler::StoreProgramMessage(std::span<const uint8_t> msg) {
  if (CheckProgramMessage(msg) != ProgramMessageCheck::kOk) {
    return false;
  }
  const int keygroups = ProgramKeygroupCount(msg);
  const int number = msg[kProgramNumberOffset];
  if (keygroups < 1 || keygroups > static_cast<int>(kMaxKeygroups) ||
      msg.size() != ProgramMessageLength(keygroups) || number >= kMaxPrograms) {
    return false;
  }
  programs_[number].assign(msg.begin(), msg.end());
  return true;
}

const std::vector<uint8_t>* VirtualSampler::FindProgramMessage(int number) const {
  const auto it = programs_.find(number);
  return it == programs_.end() ? nullptr : &it->second;
}

OverallSettings VirtualSampler::Settings() const {
  OverallSettings rec;
  FromArray(settings_, rec);
  return rec;
}

void VirtualSampler::SetSettings(const OverallSettings& settings) {
  ToArray(settings, settings_);
}

void VirtualSampler::SetSettingsMessage(std::span<const uint8_t, kOverallSettingsLength> msg) {
  std::copy(msg.begin(), msg.end(), settings_.begin());
}

uint32_t VirtualSampler::Baud() const {
  return Decode16(&settings_[kSettingsBaudOffset]) * kSettingsBaudUnit;
}

uint8_t VirtualSampler::ExclusiveChannel() const {
  return Settings().exclusiveChannel;
}

uint64_t VirtualSampler::WordsInUse() const {
  uint64_t words = 0;
  for (const auto& [number, sample] : samples_) {
    words += sample.words.size();
  }
  return words;
}

void VirtualSampler::SetBaud(uint32_t baud) {
  // Only the rate changes; the rest of the message stays as it was.
  Encode16(static_cast<uint16_t>(baud / kSettingsBaudUnit), &settings_[kSettingsBaudOffset]);
  SetXorChecksum(kChecksumStart, kSettingsChecksumOffset, settings_.data());
}

// --- Output -------------------------------------------------------------------

std::size_t VirtualSampler::ReadOutput(uint8_t* out, std::size_t max) {
  const std::size_t n = std::min(max, output_.size());
  std::copy_n(output_.begin(), n, out);
  output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::vector<uint8_t> VirtualSampler::TakeOutput() {
  std::vector<uint8_t> out(output_.begin(), output_.end());
  output_.clear();
  return out;
}

void VirtualSampler::Send(std::span<const uint8_t> bytes) {
  if (output_.size() + bytes.size() > kOutputCapacity) {
    return;
  }
  if (observer_) {
    observer_(MessageDirection::kToComputer, bytes);
  }
  const bool outsideExclusive = !sendingExclusive_;
  for (const uint8_t b : bytes) {
    if (b == BEX || b == EEX) {
      sendingExclusive_ = b == BEX;
    }
  }
  if (bytes.empty() || !Fire(FaultKind::kRealtimeBytes, 0)) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    return;
  }
  InterleaveRealtimeBytes(bytes, outsideExclusive);
}

void VirtualSampler::SendHandshake(uint8_t code) {
  const uint8_t msg[kHandshakeLength] = {BEX, kNonRealTime, code, EEX};
  Send(msg);
}

// --- Parser -------------------------------------------------------------------
//
// Outside a message the sampler waits for BEX. A message runs to its EEX,
// except the dump header, which has none and ends after its 19 bytes. While a
// dump comes in from the computer, bytes below 0x80 outside a message are data
// packets of 122 bytes (a quiet line drops one left unfinished, LineQuiet) and
// a lone EEX ends the dump. A BEX inside a message
// starts a new one (the first was cut off); a message longer than the longest
// program message is dropped up to its EEX.

void VirtualSampler::Receive(const uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    TakeByte(bytes[i]);
  }
  FlushDropped();
}

std::size_t VirtualSampler::ReceiveUntilBaudChange(std::span<const uint8_t> bytes) {
  const uint32_t before = Baud();
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    TakeByte(bytes[taken++]);
    if (Baud() != before) {
      break;
    }
  }
  FlushDropped();
  return taken;
}

void VirtualSampler::TakeByte(uint8_t b) {
  if (inMessage_) {
    if (b == BEX) {
      for (uint8_t x : msg_) {
        Drop(x);
      }
      StartMessage();
      return;
    }
    msg_.push_back(b);
    if (b == EEX || FixedLengthReached()) {
      FinishMessage();
    } else if (msg_.size() >= kMaxMessageLength) {
      for (uint8_t x : msg_) {
        Drop(x);
      }
      msg_.clear();
      inMessage_ = false;
      skipping_ = true;
    }
    return;
  }
  if (skipping_) {
    if (b == BEX) {
      skipping_ = false;
      StartMessage();
      return;
    }
    Drop(b);
    skipping_ = b != EEX;
    return;
  }
  if (dumpIn_) {
    if (b < 0x80) {
      TakePacketByte(b);
      return;
    }
    // A status byte cuts a packet short; what came of it is lost.
    for (uint8_t x : packet_) {
      Drop(x);
    }
    packet_.clear();
    if (b == EEX) {
      FlushDropped();
      HandleDumpEnd();
      return;
    }
  }
  if (b == BEX) {
    StartMessage();
    return;
  }
  Drop(b);
}

void VirtualSampler::TakePacketByte(uint8_t b) {
  const int k = dumpIn_->packets;
  if (dropLeft_ > 0) {
    --dropLeft_;
    return;
  }
  if (packet_.size() == 1 && Fire(FaultKind::kDropBytes, k)) {
    dropLeft_ = FaultBytes(FaultKind::kDropBytes, k) - 1;
    return;
  }
  if (packet_.empty()) {
    FlushDropped();
  }
  packet_.push_back(b);
  const int dup = FaultBytes(FaultKind::kDupBytes, k);
  if (dup > 0 && packet_.size() == static_cast<std::size_t>(1 + dup) &&
      Fire(FaultKind::kDupBytes, k)) {
    const std::vector<uint8_t> again(packet_.begin() + 1, packet_.end());
    for (const uint8_t x : again) {
      TakePacketByte(x);
    }
    return;
  }
  if (packet_.size() == kDataPacketLength) {
    std::vector<uint8_t> packet = std::move(packet_);
    packet_.clear();
    HandlePacket(packet);
  }
}

// Packets carry no BEX, so only a pause tells where one begins: the computer
// sends a packet's bytes back to back and sends it again only after it has
// waited for the answer. Bytes of a packet left unfinished when the line goes
// quiet (some were lost, or a packet came in longer than it should have and
// its last bytes are over) are dropped, and the resend is read from its start.
void VirtualSampler::LineQuiet() {
  for (const uint8_t x : packet_) {
    Drop(x);
  }
  packet_.clear();
  FlushDropped();
}

void VirtualSampler::StartMessage() {
  FlushDropped();
  msg_.clear();
  msg_.push_back(BEX);
  inMessage_ = true;
}

bool VirtualSampler::FixedLengthReached() const {
  return msg_.size() == kDumpHeaderLength && msg_[1] == kNonRealTime &&
         msg_[dumpheader::kKind] == dumpheader::kKindDumpHeader;
}

void VirtualSampler::FinishMessage() {
  inMessage_ = false;
  std::vector<uint8_t> msg = std::move(msg_);
  msg_.clear();
  HandleMessage(msg);
}

void VirtualSampler::Drop(uint8_t b) {
  dropped_.push_back(b);
  if (dropped_.size() >= kDroppedRun) {
    FlushDropped();
  }
}

void VirtualSampler::FlushDropped() {
  if (!dropped_.empty() && observer_) {
    observer_(MessageDirection::kFromComputer, dropped_);
  }
  dropped_.clear();
}

// --- Dispatch -----------------------------------------------------------------

bool VirtualSampler::Heard(std::span<const uint8_t> unit) {
  if (observer_) {
    observer_(MessageDirection::kFromComputer, unit);
  }
  const bool silencedBefore = Silenced();
  ++messagesHeard_;
  if (silencedBefore) {
    // A sampler that hangs in the middle of a dump keeps the words it took.
    AbandonDumps();
    return false;
  }
  return true;
}

bool VirtualSampler::Silenced() const {
  for (const ArmedFault& a : faults_) {
    if (a.fault.kind == FaultKind::kSilenceAfter && messagesHeard_ >= a.fault.target) {
      return true;
    }
  }
  return false;
}

void VirtualSampler::HandleMessage(const std::vector<uint8_t>& msg) {
  if (!Heard(msg)) {
    return;
  }
  if (msg.size() > 4 && msg[1] == kAkaiId) {
    // On MIDI a message on another exclusive channel is for another device.
    if (port_ == SamplerPort::kRs232 || msg[kExclusiveChannelOffset] == ExclusiveChannel()) {
      HandleExclusive(msg);
    }
    return;
  }
  if (msg.size() < 4 || msg[1] != kNonRealTime) {
    return;
  }
  if (msg.size() == kHandshakeLength && msg[3] == EEX) {
    HandleHandshake(msg[2]);
  } else if (msg.size() == kDumpRequestLength &&
             msg[dumpheader::kKind] == dumpheader::kKindDumpRequest && msg[5] == EEX) {
    // The computer sends the number's low 8 bits, then bits 8 to 15.
    HandleDumpRequest(msg[3] | (msg[4] << 8));
  } else if (msg.size() == kDumpHeaderLength &&
             msg[dumpheader::kKind] == dumpheader::kKindDumpHeader) {
    HandleDumpHeader(msg);
  }
}

void VirtualSampler::AbandonDumps() {
  dumpIn_.reset();
  dumpOut_.reset();
  packet_.clear();
  dropLeft_ = 0;
}

}  // namespace s9
