// SPDX-License-Identifier: GPL-3.0-or-later
// Faults that a VirtualSampler can be told to commit, so that every failure
// path of the link can be driven without a misbehaving sampler at hand.
//
// Text form, as tests and `s9link-sim --fault` take it (fields separated by
// colons; K and N are decimal numbers):
//
//   nak-packet:K[:N]        answer data packet K of a dump from the computer
//                           with NAK instead of ACK (the packet is dropped)
//   nak-dump-header[:N]     answer the computer's dump header with NAK
//   no-ack:K[:N]            no handshake at all for packet K of a dump from
//                           the computer; K = "header" for its dump header
//   no-reply:F[:N]          no reply to the request with function code F
//                           (decimal), or F = "dump" for the dump request
//   bad-checksum:K[:N]      a wrong checksum in packet K of a dump the sampler
//                           sends
//   wrong-first-byte:F[:N]  the reply to function F (or "dump") starts with
//                           0x41 instead of its first byte
//   short-program-reply[:N] the reply to a program request is cut to 224 bytes
//                           (223 bytes of the message and EEX)
//   silence-after:N         after N messages from the computer (requests,
//                           headers, data packets, handshakes and the lone EEX
//                           each count as one) the sampler hangs: it takes no
//                           notice of anything more. A sample it was taking
//                           stays, with the words that arrived (none when
//                           only its dump header did).
//   dup-bytes:K:N           the N bytes after packet K's block number (of a
//                           dump from the computer) arrive twice, as a late
//                           MIDI period read again does; once
//   drop-bytes:K:N          the N bytes after packet K's block number are
//                           lost on the line; once
//   realtime-bytes[:N]      what other gear on a MIDI line adds: active
//                           sensing and clock bytes before and in the middle of
//                           every message the sampler sends (inside its dump
//                           too), and a channel message in front of those that
//                           start outside an exclusive message. Each message
//                           sent counts as one firing. Only a MIDI line, which
//                           drops such bytes, gets the sampler's bytes intact.
//
// Packets count from 0 within each dump, in full (packet 130 is 130, not its
// block number 2). N says how often the fault fires (default 1; 0 = every
// time). A fault that fires on packet K of one dump fires again on packet K of
// the next dump while it has firings left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace s9 {

enum class FaultKind {
  kNakPacket,
  kNakDumpHeader,
  kNoAck,
  kNoReply,
  kBadChecksum,
  kWrongFirstByte,
  kShortProgramReply,
  kSilenceAfter,
  kRealtimeBytes,
  kDupBytes,
  kDropBytes,
};

// `target` of a kNoReply or kWrongFirstByte fault for the dump request (the
// other targets are exclusive function codes, 0..127).
constexpr int kFaultDumpRequest = 0x100;
// `target` of a kNoAck fault for the dump header (the others are packet numbers).
constexpr int kFaultDumpHeader = -1;
// The first byte of a reply spoiled by kWrongFirstByte.
constexpr uint8_t kWrongFirstByteValue = 0x41;
// Length of a reply cut by kShortProgramReply: one byte short of the shortest
// program message.
constexpr std::size_t kShortProgramReplyLength = 224;

struct Fault {
  FaultKind kind = FaultKind::kNoReply;
  // Packet number (kNakPacket, kNoAck, kBadChecksum), function code or
  // kFaultDumpRequest (kNoReply, kWrongFirstByte), message count
  // (kSilenceAfter); unused otherwise.
  int target = 0;
  // How often the fault fires; 0 = every time. kSilenceAfter ignores it.
  int times = 1;
  // How many bytes kDupBytes and kDropBytes repeat or lose; unused otherwise.
  int bytes = 0;

  bool operator==(const Fault&) const = default;
};

// The fault a text names, or nothing when the text is not one of the forms above.
std::optional<Fault> ParseFault(std::string_view text);
// The text form of a fault; ParseFault reads it back to the same fault.
std::string FormatFault(const Fault& fault);

}  // namespace s9
