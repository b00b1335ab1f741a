// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sim/LineRate.h"

#include <algorithm>

#include "core/sim/VirtualSampler.h"

namespace s9 {

namespace {

// An 8N1 frame in bit slots of the sender: the start bit (low), eight data
// bits from the least significant, then the stop bit; the line rests high
// before and after it.
constexpr int64_t kStartSlot = 0;
constexpr int64_t kDataBits = 8;
constexpr int64_t kStopSlot = kDataBits + 1;

bool LineHigh(uint8_t byte, int64_t slot) {
  if (slot == kStartSlot) {
    return false;
  }
  if (slot < kStartSlot || slot >= kStopSlot) {
    return true;
  }
  return ((byte >> (slot - 1)) & 1) != 0;
}

// The first slot at or after `slot` in which the line goes from high to low,
// or -1 when it stays high from there on. A receiver that has just read a
// frame (or seen a false start) waits for the line to be high first.
int64_t NextFallingSlot(uint8_t byte, int64_t slot) {
  while (slot < kStopSlot && !LineHigh(byte, slot)) {
    ++slot;
  }
  for (++slot; slot < kStopSlot; ++slot) {
    if (!LineHigh(byte, slot)) {
      return slot;
    }
  }
  return -1;
}

void ReadOneByte(uint8_t byte, int64_t senderBaud, int64_t receiverBaud,
                 std::vector<uint8_t>& out) {
  // Time in units in which a sender's bit lasts 2 * receiverBaud and a
  // receiver's bit 2 * senderBaud: whole numbers for every pair of rates, and
  // the middle of a receiver's bit falls on an odd multiple of senderBaud.
  const int64_t senderBit = 2 * receiverBaud;
  const int64_t receiverBit = 2 * senderBaud;
  const auto highAt = [&](int64_t t) { return LineHigh(byte, t / senderBit); };

  int64_t edge = 0;  // the falling edge that starts a frame
  for (;;) {
    const auto bitAt = [&](int64_t k) { return highAt(edge + k * receiverBit + senderBaud); };
    int64_t resume = edge + senderBaud;
    if (!bitAt(kStartSlot)) {
      uint8_t value = 0;
      for (int64_t i = 0; i < kDataBits; ++i) {
        if (bitAt(1 + i)) {
          value = static_cast<uint8_t>(value | (1u << i));
        }
      }
      // A stop bit read low is a framing error: the receiver drops the byte.
      if (bitAt(kStopSlot)) {
        out.push_back(value);
      }
      resume = edge + kStopSlot * receiverBit + senderBaud;
    }
    const int64_t next = NextFallingSlot(byte, resume / senderBit);
    if (next < 0) {
      return;
    }
    edge = next * senderBit;
  }
}

}  // namespace

void ReadAtRate(std::span<const uint8_t> bytes, int senderBaud, int receiverBaud,
                std::vector<uint8_t>& out) {
  if (senderBaud == receiverBaud) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return;
  }
  if (senderBaud <= 0 || receiverBaud <= 0) {
    return;  // one end is not set up: nothing is read
  }
  for (const uint8_t b : bytes) {
    ReadOneByte(b, senderBaud, receiverBaud, out);
  }
}

std::vector<uint8_t> ReadAtRate(std::span<const uint8_t> bytes, int senderBaud, int receiverBaud) {
  std::vector<uint8_t> out;
  ReadAtRate(bytes, senderBaud, receiverBaud, out);
  return out;
}

void SendToSampler(VirtualSampler& sampler, std::span<const uint8_t> bytes, int computerBaud) {
  std::vector<uint8_t> read;
  std::vector<std::size_t> origin;  // the byte sent that each byte read came from
  while (!bytes.empty()) {
    const int samplerBaud = static_cast<int>(sampler.Baud());
    if (samplerBaud == computerBaud) {
      // Whole messages go in at once, up to one that changes the rate.
      bytes = bytes.subspan(sampler.ReceiveUntilBaudChange(bytes));
      continue;
    }
    read.clear();
    origin.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      ReadAtRate(bytes.subspan(i, 1), computerBaud, samplerBaud, read);
      origin.resize(read.size(), i);
    }
    const std::size_t taken = sampler.ReceiveUntilBaudChange(read);
    if (taken == read.size()) {
      return;
    }
    // Should the garbage ever form a function 8 message, the bytes sent after
    // it meet the new rate.
    bytes = bytes.subspan(origin[taken - 1] + 1);
  }
}

std::vector<uint8_t> TakeFromSampler(VirtualSampler& sampler, std::size_t max, int computerBaud) {
  std::vector<uint8_t> sent(std::min(max, sampler.OutputSize()));
  sent.resize(sampler.ReadOutput(sent.data(), sent.size()));
  return ReadAtRate(sent, static_cast<int>(sampler.Baud()), computerBaud);
}

}  // namespace s9
