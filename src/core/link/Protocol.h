// SPDX-License-Identifier: GPL-3.0-or-later
// Framing bytes, function codes and fixed message lengths of the link to an
// Akai S900/S950. The computer always starts an exchange; the sampler answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace s9 {

// Akai exclusive message: F0 47 <channel> <function> 40 <body> F7.
constexpr uint8_t BEX = 0xF0;
constexpr uint8_t EEX = 0xF7;
constexpr uint8_t kAkaiId = 0x47;
// The builders write channel 0, the form kept in files; the link puts the
// connection's own channel (Machine::ExclusiveChannel) in its place as a
// message leaves.
constexpr uint8_t kExclusiveChannel = 0x00;
constexpr std::size_t kExclusiveChannelOffset = 2;
// Exclusive channels 0..15, shown to the user as 1..16.
constexpr uint8_t kExclusiveChannels = 16;
constexpr uint8_t kModelS900 = 0x40;

// Sample-dump messages: F0 7E <kind> ...
constexpr uint8_t kNonRealTime = 0x7E;

enum FunctionCode : uint8_t {
  kFuncRequestSettings = 1,
  kFuncRequestProgram = 2,
  kFuncRequestCatalog = 3,
  kFuncRequestSampleHeader = 4,
  kFuncSampleTransferStart = 5,  // before a sample's data moves, either way
  kFuncSampleTransferEnd = 6,    // after a sample transfer, success or not
  kFuncOverallSettings = 8,
  kFuncProgram = 9,
  kFuncSampleHeader = 0x0A,
  kFuncCatalog = 0x0B,
};

enum HandshakeCode : uint8_t {
  ACK = 0x7F,
  NAK = 0x7E,
  ASD = 0x7D,  // abort sample dump
  PSD = 0x7C,  // pause sample dump
};

constexpr std::size_t kRequestLength = 8;
constexpr std::size_t kDumpRequestLength = 6;
constexpr std::size_t kDumpHeaderLength = 19;
constexpr std::size_t kPacketDataBytes = 120;
constexpr std::size_t kDataPacketLength = kPacketDataBytes + 2;  // block number, data, checksum
constexpr std::size_t kHandshakeLength = 4;
constexpr std::size_t kSampleHeaderLength = 129;
constexpr std::size_t kOverallSettingsLength = 89;

// Writes F0 47 00 <function> 40, the start of every Akai exclusive message.
inline void PutExclusiveHeader(uint8_t function, uint8_t* msg) {
  msg[0] = BEX;
  msg[1] = kAkaiId;
  msg[kExclusiveChannelOffset] = kExclusiveChannel;
  msg[3] = function;
  msg[4] = kModelS900;
}

// Exclusive records carry a checksum over everything from this offset up to the
// byte before the checksum, which stands just before EEX.
constexpr std::size_t kChecksumStart = 7;

}  // namespace s9
