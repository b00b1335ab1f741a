// SPDX-License-Identifier: GPL-3.0-or-later
// Faults the virtual sampler commits on purpose: which armed fault fires, a
// reply withheld or spoiled, and other gear's bytes mixed into its output.
#include <cstdint>
#include <utility>

#include "core/sim/VirtualSampler.h"

namespace s9 {

namespace {

// Bytes a kRealtimeBytes fault adds, as a MIDI merge box or interface would.
constexpr uint8_t kTimingClock = 0xF8;
constexpr uint8_t kActiveSensing = 0xFE;
constexpr uint8_t kNoteOn = 0x90;  // channel 1
constexpr uint8_t kMiddleC = 60;
constexpr uint8_t kSomeVelocity = 64;

bool FaultHasTarget(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNakPacket:
    case FaultKind::kNoAck:
    case FaultKind::kNoReply:
    case FaultKind::kBadChecksum:
    case FaultKind::kWrongFirstByte:
    case FaultKind::kSilenceAfter:
    case FaultKind::kDupBytes:
    case FaultKind::kDropBytes:
      return true;
    case FaultKind::kNakDumpHeader:
    case FaultKind::kShortProgramReply:
    case FaultKind::kRealtimeBytes:
      return false;
  }
  return false;
}

}  // namespace

void VirtualSampler::AddFault(const Fault& fault) {
  faults_.push_back({fault, fault.times});
}

void VirtualSampler::ClearFaults() {
  faults_.clear();
}

int VirtualSampler::FaultBytes(FaultKind kind, int target) const {
  for (const ArmedFault& a : faults_) {
    if (a.fault.kind == kind && a.fault.target == target && (a.fault.times == 0 || a.left > 0)) {
      return a.fault.bytes;
    }
  }
  return 0;
}

bool VirtualSampler::Fire(FaultKind kind, int target) {
  for (ArmedFault& a : faults_) {
    if (a.fault.kind != kind || (FaultHasTarget(kind) && a.fault.target != target)) {
      continue;
    }
    if (a.fault.times == 0) {
      return true;
    }
    if (a.left > 0) {
      --a.left;
      return true;
    }
  }
  return false;
}

void VirtualSampler::Reply(int request, std::vector<uint8_t> bytes) {
  if (Fire(FaultKind::kNoReply, request)) {
    return;
  }
  if (!bytes.empty() && Fire(FaultKind::kWrongFirstByte, request)) {
    bytes[0] = kWrongFirstByteValue;
  }
  Send(bytes);
}

void VirtualSampler::InterleaveRealtimeBytes(std::span<const uint8_t> bytes,
                                             bool outsideExclusive) {
  // Other gear on a MIDI line: active sensing and a clock byte anywhere, and
  // a note on and (by running status) off between messages. Inside an
  // exclusive message, such as between the blocks of a dump, a channel
  // message would cut the message short on a real line, so none goes there.
  output_.insert(output_.end(), {kActiveSensing, kTimingClock});
  if (outsideExclusive) {
    output_.insert(output_.end(), {kNoteOn, kMiddleC, kSomeVelocity, kMiddleC, 0x00});
  }
  const std::size_t half = bytes.size() / 2;
  output_.insert(output_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half));
  output_.push_back(kTimingClock);
  output_.insert(output_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end());
}

}  // namespace s9
