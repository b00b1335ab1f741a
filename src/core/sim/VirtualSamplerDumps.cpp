// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual sampler's sample dumps in both directions: a sample sent to the
// computer packet by packet as the ACKs come, and one received from it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "core/codec/S9utils.h"
#include "core/sample/DumpHeader.h"
#include "core/sim/VirtualSampler.h"
#include "core/sim/VirtualSamplerLayout.h"

namespace s9 {

namespace {

using vsampler::kNsPerSecond;
using vsampler::kPacketChecksumOffset;

uint16_t EffectiveBits(uint16_t bits) {
  return bits >= 1 && bits <= VirtualSampler::kMaxBits ? bits : VirtualSampler::kNativeBits;
}

// Wire bytes per word: the word's bits, seven to a byte.
std::size_t RawBytesPerWord(uint16_t bits) {
  return (bits + 6u) / 7u;
}

std::size_t WordsPerPacket(uint16_t bits) {
  return kPacketDataBytes / RawBytesPerWord(bits);
}

// A word goes on the line as offset binary (2^(b-1) stands for zero), most
// significant bits first, seven to a byte and left-aligned: the last byte
// carries the remaining bits in its upper part.
void PackWord(int16_t word, uint16_t bits, uint8_t* out) {
  const uint32_t mask = (1u << bits) - 1u;
  const uint32_t u = static_cast<uint32_t>(word + (1 << (bits - 1))) & mask;
  const std::size_t r = RawBytesPerWord(bits);
  for (std::size_t j = 1; j <= r; ++j) {
    const int shift = static_cast<int>(bits) - 7 * static_cast<int>(j);
    const uint32_t part = shift >= 0 ? u >> shift : u << -shift;
    out[j - 1] = static_cast<uint8_t>(part & 0x7F);
  }
}

int16_t UnpackWord(const uint8_t* in, uint16_t bits) {
  uint32_t u = 0;
  const std::size_t r = RawBytesPerWord(bits);
  for (std::size_t j = 1; j <= r; ++j) {
    const int shift = static_cast<int>(bits) - 7 * static_cast<int>(j);
    const uint32_t part = in[j - 1] & 0x7Fu;
    u |= shift >= 0 ? part << shift : part >> -shift;
  }
  return static_cast<int16_t>(static_cast<int32_t>(u) - (1 << (bits - 1)));
}

std::string NumberName(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

}  // namespace

// --- Sample dump to the computer -------------------------------------------------

namespace {

std::vector<uint8_t> BuildDumpHeader(int number, const SampParms& p) {
  std::vector<uint8_t> h(kDumpHeaderLength, 0);
  h[0] = BEX;
  h[1] = kNonRealTime;
  h[dumpheader::kKind] = dumpheader::kKindDumpHeader;
  h[dumpheader::kNumber] = number & 0x7F;
  h[dumpheader::kNumber + 1] = (number >> 7) & 0x7F;
  h[dumpheader::kBits] = static_cast<uint8_t>(EffectiveBits(p.bitsPerWord));
  Encode21(p.period, &h[dumpheader::kPeriod]);
  Encode21(p.length, &h[dumpheader::kLength]);
  Encode21(p.loopLength > p.end ? 0 : p.end - p.loopLength, &h[dumpheader::kLoopStart]);
  Encode21(p.end, &h[dumpheader::kLoopEnd]);
  h[dumpheader::kLoopType] = WrittenLoopMode(p.loopingMode).dumpLoopType;
  return h;
}

}  // namespace

void VirtualSampler::HandleDumpRequest(int number) {
  AbandonDumps();
  const Sample* sample = FindSample(number);
  if (sample == nullptr || Fire(FaultKind::kNoReply, kFaultDumpRequest)) {
    return;
  }
  const std::size_t w = WordsPerPacket(EffectiveBits(sample->parms.bitsPerWord));
  const uint64_t packets = (uint64_t{sample->parms.length} + w - 1) / w;
  dumpOut_ = DumpOut{number, -1, static_cast<int>(std::min<uint64_t>(packets, INT32_MAX))};
  std::vector<uint8_t> header = BuildDumpHeader(number, sample->parms);
  if (Fire(FaultKind::kWrongFirstByte, kFaultDumpRequest)) {
    header[0] = kWrongFirstByteValue;
  }
  Send(header);
}

void VirtualSampler::SendDumpHeader() {
  Send(BuildDumpHeader(dumpOut_->number, samples_.at(dumpOut_->number).parms));
}

void VirtualSampler::SendPacket(int k) {
  const Sample& sample = samples_.at(dumpOut_->number);
  const uint16_t bits = EffectiveBits(sample.parms.bitsPerWord);
  const std::size_t r = RawBytesPerWord(bits);
  const std::size_t w = WordsPerPacket(bits);
  std::vector<uint8_t> packet(kDataPacketLength, 0);
  packet[0] = static_cast<uint8_t>(k & 0x7F);
  for (std::size_t i = 0; i < w; ++i) {
    // Words past the end of the sample fill the last packet with silence.
    const uint64_t index = static_cast<uint64_t>(k) * w + i;
    const int16_t word = index < sample.parms.length && index < sample.words.size()
                             ? sample.words[static_cast<std::size_t>(index)]
                             : 0;
    PackWord(word, bits, &packet[1 + i * r]);
  }
  packet[kPacketChecksumOffset] = XorChecksum(packet.data(), 1, kPacketChecksumOffset);
  if (Fire(FaultKind::kBadChecksum, k)) {
    packet[kPacketChecksumOffset] ^= 0x01;
  }
  dumpOut_->sent = k;
  Send(packet);
}

void VirtualSampler::HandleHandshake(uint8_t code) {
  if (dumpOut_) {
    // A sample swapped out from under a running dump ends it.
    if (!samples_.contains(dumpOut_->number)) {
      dumpOut_.reset();
      return;
    }
    switch (code) {
      case ACK:
        // The first ACK acknowledges the dump header, each later one the
        // packet before it; the ACK after the last packet ends the dump.
        if (dumpOut_->sent + 1 < dumpOut_->packetCount) {
          SendPacket(dumpOut_->sent + 1);
        } else {
          dumpOut_.reset();
        }
        break;
      case NAK:
        if (dumpOut_->sent < 0) {
          SendDumpHeader();
        } else {
          SendPacket(dumpOut_->sent);
        }
        break;
      case ASD:
        dumpOut_.reset();
        break;
      default:
        // PSD: the dump waits for the next handshake.
        break;
    }
    return;
  }
  if (dumpIn_ && code == ASD) {
    AbandonDumps();
  }
}

// --- Sample dump from the computer -----------------------------------------------

// The dump goes to the sample of the number in its header when there is one
// (the computer found a sample of the same name and replaces it); otherwise to
// the lowest free number. Either way the sample is then listed under that
// number written as "%02d", which is how the computer finds it to name it.
void VirtualSampler::HandleDumpHeader(const std::vector<uint8_t>& msg) {
  AbandonDumps();
  if (Fire(FaultKind::kNoAck, kFaultDumpHeader)) {
    return;
  }
  const int requested = msg[dumpheader::kNumber] | (msg[dumpheader::kNumber + 1] << 7);
  const uint16_t bits = msg[dumpheader::kBits];
  const int number = samples_.contains(requested) ? requested : NextFreeSampleNumber();
  // With not one word of memory free there is no room for the sample at all.
  if (bits < 1 || bits > kMaxBits || number < 0 || FreeWordsForDumpIn(number) == 0 ||
      Fire(FaultKind::kNakDumpHeader, 0)) {
    SendHandshake(NAK);
    return;
  }
  DumpIn d;
  d.number = number;
  d.bits = bits;
  d.period = Decode21(&msg[dumpheader::kPeriod]);
  d.length = Decode21(&msg[dumpheader::kLength]);
  d.loopStart = Decode21(&msg[dumpheader::kLoopStart]);
  d.loopEnd = Decode21(&msg[dumpheader::kLoopEnd]);
  d.loopType = msg[dumpheader::kLoopType];
  // The sampler makes the sample as it takes the header: from here on it
  // holds one of that number, named with it, whatever becomes of the dump
  // (a sample it replaces is gone).
  samples_[number] = Sample{ParmsOfDumpIn(d, 0), {}};
  dumpIn_ = std::move(d);
  SendHandshake(ACK);
}

void VirtualSampler::HandlePacket(const std::vector<uint8_t>& packet) {
  if (!Heard(packet)) {
    return;
  }
  DumpIn& d = *dumpIn_;
  const int k = d.packets;
  if (Fire(FaultKind::kNoAck, k)) {
    return;
  }
  // The block number is not checked: a repeated packet is simply the next one.
  const uint8_t sum = XorChecksum(packet.data(), 1, kPacketChecksumOffset);
  if (sum != packet[kPacketChecksumOffset] || Fire(FaultKind::kNakPacket, k)) {
    SendHandshake(NAK);
    return;
  }
  const std::size_t r = RawBytesPerWord(d.bits);
  const std::size_t w = WordsPerPacket(d.bits);
  // The words go straight into the sample, as into the sampler's memory.
  Sample& sample = samples_[d.number];
  // A packet that does not fit whole into the memory left is refused whole,
  // each time it comes again: the computer gives up, and the words before it
  // stay.
  const std::size_t adds = std::min<std::size_t>(w, d.length - sample.words.size());
  if (sample.words.size() + adds > FreeWordsForDumpIn(d.number)) {
    SendHandshake(NAK);
    return;
  }
  for (std::size_t i = 0; i < adds; ++i) {
    sample.words.push_back(UnpackWord(&packet[1 + i * r], d.bits));
  }
  sample.parms = ParmsOfDumpIn(d, static_cast<uint32_t>(sample.words.size()));
  ++d.packets;
  SendHandshake(ACK);
  if (Silenced()) {
    // The sampler hangs from here on; what it took is in its memory.
    AbandonDumps();
  }
}

uint64_t VirtualSampler::FreeWordsForDumpIn(int number) const {
  const Sample* replaced = FindSample(number);
  const uint64_t used = WordsInUse() - (replaced != nullptr ? replaced->words.size() : 0);
  return used >= memoryWords_ ? 0 : memoryWords_ - used;
}

void VirtualSampler::HandleDumpEnd() {
  const uint8_t eex[] = {EEX};
  if (!Heard(eex)) {
    return;
  }
  AbandonDumps();
}

SampParms VirtualSampler::ParmsOfDumpIn(const DumpIn& d, uint32_t length) {
  SampParms p;
  CopyName(NumberName(d.number), p.name);
  p.length = length;
  p.bitsPerWord = d.bits;
  p.period = d.period;
  if (d.period != 0) {
    p.frequency = static_cast<uint16_t>(
        std::min<long>(UINT16_MAX, std::lround(kNsPerSecond / static_cast<double>(d.period))));
  }
  p.pitch = kDefaultPitch;
  p.start = 0;
  // The loop ends at the end point; a loop end outside the sample (or 0, as
  // in a header that describes no loop) leaves the sample whole and unlooped.
  const bool loopInside = d.loopEnd > 0 && d.loopEnd < length;
  p.end = loopInside ? d.loopEnd : (length > 0 ? length - 1 : 0);
  p.loopLength = loopInside && d.loopStart <= d.loopEnd ? d.loopEnd - d.loopStart : 0;
  // The dump header tells an alternating loop from the rest; a forward loop
  // of no length is a one-shot sample.
  p.loopingMode = LoopModeOfDumpLoopType(d.loopType, p.loopLength > 0);
  return p;
}

}  // namespace s9
