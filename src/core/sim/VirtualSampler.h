// SPDX-License-Identifier: GPL-3.0-or-later
// A virtual Akai S950: the sampler's side of every message the link uses,
// as a byte-stream state machine. Bytes from the computer go in through
// Receive(); replies collect in an output queue that a port drains. It holds
// samples (every header field and the words), programs (their messages) and
// the overall settings, and can be told to commit faults (Fault.h).
//
// What it answers:
//   function 1  request settings   -> the 89-byte settings message (function 8)
//   function 2  request program P  -> the program message of P (function 9);
//                                     silence when there is no program P
//   function 3  request catalog    -> the catalog (function 11)
//   function 4  request header N   -> the 129-byte sample header (function 10);
//                                     silence when there is no sample N
//   functions 5, 6                 -> accepted, no reply
//   function 8  settings           -> stored, no reply; from then on the
//                                     sampler's port runs at the message's rate
//   function 9  program            -> stored under the number in byte 5, no reply
//   function 10 sample header      -> written into sample N, no reply
//   dump request                   -> dump header, then one packet per ACK
//   dump header from the computer  -> ACK, then ACK (or NAK) per packet; a
//                                     lone EEX stores the sample
//
// It has an exclusive channel (the settings' "Midi Tx Chan Akai Exclusive").
// On its MIDI ports, which several devices may share, it answers only Akai
// exclusive messages on that channel: one on another
// channel is for another device and goes unanswered, so the computer sees a
// timeout. Its RS-232 port has one computer at the other end, which sends on
// channel 0 whatever the sampler is set to; there every channel reaches it.
// The sample dump messages (F0 7E) carry no channel.
//
// Its sample memory holds a fixed number of words (MemoryWords). A dump from
// the computer fills it packet by packet: a packet that no longer fits is
// refused with NAK, as often as it is sent again, and a dump header is
// refused when not one word is free. The sampler makes the sample (named
// with its number, of no words yet) when it acknowledges the dump header,
// and the words that arrive are in it however the dump ends: closed by its
// EEX, abandoned by the computer (ASD, or another message before the EEX),
// or with the sampler fallen silent in the middle of it. A dump cut short
// right after its header leaves a sample of no words.
//
// A request the machine cannot serve (a program or sample it does not hold) is
// left unanswered: it has nothing to send, and a short or empty message would
// pass for a reply. The computer then reports a timeout, which is also what it
// sees when the sampler is not there at all. Input that makes no sense is dropped
// without a reply; nothing the computer sends can make the state grow without
// bound.
//
// The machine packs and unpacks the words of a dump with its own code
// (VirtualSamplerDumps.cpp), not with the core's word layout in
// core/sample/SampleWords: the two are kept apart on purpose. Tests that run
// the core's receive and send against this machine then check the core
// against an independent reading of the wire format; were both to share one
// packing, a mistake in it would pass unnoticed on both sides.
//
// The class's code is split by role: VirtualSampler.cpp (contents, output,
// parser, dispatch), VirtualSamplerMessages.cpp, VirtualSamplerDumps.cpp,
// VirtualSamplerFaults.cpp and DemoSounds.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/link/Protocol.h"
#include "core/program/Program.h"
#include "core/sample/SampParms.h"
#include "core/settings/OverallSettings.h"
#include "core/sim/Fault.h"

namespace s9 {

enum class MessageDirection { kFromComputer, kToComputer };

// The sampler's port that the computer is connected to.
enum class SamplerPort { kRs232, kMidi };

class VirtualSampler {
 public:
  // Sample and program numbers run from 0 to 99 (the computer lists a received
  // sample by its number written as "%02d").
  static constexpr int kMaxSamples = 100;
  static constexpr int kMaxPrograms = 100;
  // Replies that the computer does not read pile up here at most; beyond it
  // the sampler drops them, as a sampler whose transmitter is blocked would.
  static constexpr std::size_t kOutputCapacity = 64 * 1024;
  // The longest message the sampler collects: a program of 32 keygroups.
  static constexpr std::size_t kMaxMessageLength = kMaxProgramMessageLength;
  // The S900/S950 samples with 12 bits; dumps of 1 to 16 bits are accepted.
  static constexpr uint16_t kNativeBits = 12;
  static constexpr uint16_t kMaxBits = 16;
  // Pitch of a sample received in a dump before the computer names it: key 60.
  static constexpr uint16_t kDefaultPitch = 60 * 16;
  static constexpr uint32_t kInitialBaud = 38400;
  // The S950's standard sample memory, 750 KB of 12-bit words.
  static constexpr uint32_t kDefaultMemoryWords = 750 * 1024 * 8 / 12;

  struct Sample {
    SampParms parms;
    // Signed, right-aligned words: -2^(b-1) .. 2^(b-1) - 1 for b bits per word.
    std::vector<int16_t> words;
  };

  // Every message that crosses the line, whole: a request, a reply, a data
  // packet, a handshake, the lone EEX, or a run of bytes the sampler dropped.
  using Observer = std::function<void(MessageDirection, std::span<const uint8_t>)>;

  // An empty machine: no samples, no programs, default settings at 38400 baud.
  VirtualSampler();
  // A machine holding three 12-bit samples (one-shot, looping, alternating)
  // and two programs that play them.
  static VirtualSampler WithDemoContent();

  // --- The line -------------------------------------------------------------
  void Receive(const uint8_t* bytes, std::size_t n);
  // The line from the computer has been quiet for longer than a packet's
  // bytes are ever apart (kLineQuietNs beyond a byte's time): a data packet
  // begun and not finished is dropped, so that the computer's resend is read
  // from its first byte. The computer pauses at least 25 ms before a resend;
  // the bytes of one packet come back to back, at most a late MIDI period
  // apart.
  void LineQuiet();
  static constexpr int64_t kLineQuietNs = 20'000'000;
  void Receive(std::span<const uint8_t> bytes) { Receive(bytes.data(), bytes.size()); }
  // Takes bytes up to and including one that changes the sampler's baud rate
  // (the end of a function 8 message with a new rate) and returns how many it
  // took; all of them when the rate stays. What follows such a message is on
  // the line at the new rate (LineRate.h).
  std::size_t ReceiveUntilBaudChange(std::span<const uint8_t> bytes);
  std::size_t OutputSize() const { return output_.size(); }
  // Moves up to `max` reply bytes into `out`; returns how many.
  std::size_t ReadOutput(uint8_t* out, std::size_t max);
  // All reply bytes waiting.
  std::vector<uint8_t> TakeOutput();

  // --- Samples --------------------------------------------------------------
  // Stores a sample under the lowest free number and returns that number, or
  // -1 when all numbers are taken. `length` becomes the number of words; a
  // `bitsPerWord` of 0 becomes 12 and a `period` of 0 is derived from
  // `frequency`. Every other field is kept as given.
  int AddSample(SampParms parms, std::vector<int16_t> words);
  // The same under a given number, replacing what was there. False when the
  // number is out of range.
  bool SetSample(int number, SampParms parms, std::vector<int16_t> words);
  const Sample* FindSample(int number) const;
  const std::map<int, Sample>& Samples() const { return samples_; }

  // --- Programs -------------------------------------------------------------
  // Stores a program under its number, replacing what was there. False when
  // the number is out of range or the keygroups are not 1 to 32.
  bool SetProgram(int number, const ProgramHeader& header, const std::vector<Keygroup>& keygroups);
  // Stores a program message under the number in its byte 5, as a function 9
  // message from the computer does. False (nothing stored) when the message
  // fails the program checks, its length does not match its keygroup count,
  // or the number is out of range.
  bool StoreProgramMessage(std::span<const uint8_t> msg);
  const std::vector<uint8_t>* FindProgramMessage(int number) const;
  const std::map<int, std::vector<uint8_t>>& ProgramMessages() const { return programs_; }

  // --- Overall settings -----------------------------------------------------
  OverallSettings Settings() const;
  // Writes the fields into the held message; the bytes the record does not
  // cover stay as they were.
  void SetSettings(const OverallSettings& settings);
  // The whole settings message as the sampler sends it, and a way to restore
  // one (a saved state); the bytes are taken as they are.
  const std::array<uint8_t, kOverallSettingsLength>& SettingsMessage() const { return settings_; }
  void SetSettingsMessage(std::span<const uint8_t, kOverallSettingsLength> msg);
  // The rate the sampler's RS-232 port runs at: the baud rate of its settings.
  uint32_t Baud() const;
  // Sets that rate, as the user does on the front panel (MIDI menu 5).
  void SetBaud(uint32_t baud);
  // The exclusive channel (0..15) of the sampler's settings: on MIDI the one
  // channel it answers.
  uint8_t ExclusiveChannel() const;
  // The port the computer talks to; RS-232 unless set.
  SamplerPort Port() const { return port_; }
  void SetPort(SamplerPort port) { port_ = port; }

  // --- Sample memory ----------------------------------------------------------
  // How many sample words the memory holds, and how many the samples take.
  // Samples stored through AddSample and SetSample are not refused; only a
  // dump from the computer must fit.
  uint64_t MemoryWords() const { return memoryWords_; }
  void SetMemoryWords(uint64_t words) { memoryWords_ = words; }
  uint64_t WordsInUse() const;

  // --- Faults and observation ---------------------------------------------
  void AddFault(const Fault& fault);
  void ClearFaults();
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  // A sample dump is running in either direction.
  bool DumpInProgress() const { return dumpIn_.has_value() || dumpOut_.has_value(); }

 private:
  struct ArmedFault {
    Fault fault;
    int left;  // firings left; unused when fault.times is 0
  };

  // A sample coming in from the computer.
  struct DumpIn {
    int number = 0;
    uint16_t bits = kNativeBits;
    uint32_t period = 0;
    uint32_t length = 0;  // words the dump header announced
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t loopType = 0;
    int packets = 0;  // packets accepted so far; their words are in the sample
  };

  // A sample going out to the computer.
  struct DumpOut {
    int number = 0;
    int sent = -1;  // the last packet sent; -1 while the dump header awaits its ACK
    int packetCount = 0;
  };

  // Parser.
  void TakeByte(uint8_t b);
  void StartMessage();
  void TakePacketByte(uint8_t b);
  void FinishMessage();
  void FlushDropped();
  void Drop(uint8_t b);
  bool FixedLengthReached() const;

  // Dispatch of whole units from the computer.
  bool Heard(std::span<const uint8_t> unit);  // observer, silence; true to act on it
  void HandleMessage(const std::vector<uint8_t>& msg);
  void HandleExclusive(const std::vector<uint8_t>& msg);
  void HandleHandshake(uint8_t code);
  void HandleDumpRequest(int number);
  void HandleDumpHeader(const std::vector<uint8_t>& msg);
  void HandlePacket(const std::vector<uint8_t>& packet);
  void HandleDumpEnd();
  void HandleSampleHeader(const std::vector<uint8_t>& msg);
  void HandleSettings(const std::vector<uint8_t>& msg);
  // Ends the dumps that are running; the sample a dump in made stays, with
  // the words that arrived.
  void AbandonDumps();
  // The fields of the sample a dump in makes, named with its number, once
  // `length` words arrived.
  static SampParms ParmsOfDumpIn(const DumpIn& d, uint32_t length);
  // Words free for the dump coming in; the sample it replaces counts as free.
  uint64_t FreeWordsForDumpIn(int number) const;
  // A kSilenceAfter fault has struck: the sampler hears nothing any more.
  bool Silenced() const;

  // Replies.
  void ReplyCatalog();
  void ReplySettings();
  void ReplyProgram(int number);
  void ReplySampleHeader(int number);
  void SendDumpHeader();
  void SendPacket(int k);
  void SendHandshake(uint8_t code);
  // Sends a reply to `request` (a function code or kFaultDumpRequest), spoiling
  // its first byte when a kWrongFirstByte fault fires.
  void Reply(int request, std::vector<uint8_t> bytes);
  void Send(std::span<const uint8_t> bytes);
  // Queues `bytes` with other gear's realtime and channel bytes mixed in, as
  // a kRealtimeBytes fault does; none of the channel bytes inside an
  // exclusive message.
  void InterleaveRealtimeBytes(std::span<const uint8_t> bytes, bool outsideExclusive);

  bool Fire(FaultKind kind, int target);
  // The byte count of a kDupBytes or kDropBytes fault armed for packet
  // `target` with firings left, or 0.
  int FaultBytes(FaultKind kind, int target) const;
  int NextFreeSampleNumber() const;

  std::map<int, Sample> samples_;
  std::map<int, std::vector<uint8_t>> programs_;
  std::array<uint8_t, kOverallSettingsLength> settings_{};
  uint64_t memoryWords_ = kDefaultMemoryWords;
  SamplerPort port_ = SamplerPort::kRs232;

  // Parser state: the message being collected (from its BEX), the data packet
  // being collected while a dump comes in, and bytes that belong to nothing.
  std::vector<uint8_t> msg_;
  bool inMessage_ = false;
  bool skipping_ = false;  // an over-long message: drop bytes up to its EEX
  std::vector<uint8_t> packet_;
  int dropLeft_ = 0;  // bytes a kDropBytes fault still loses
  std::vector<uint8_t> dropped_;

  std::optional<DumpIn> dumpIn_;
  std::optional<DumpOut> dumpOut_;

  std::deque<uint8_t> output_;
  // The bytes sent so far left off inside an exclusive message (a dump runs
  // from its header to the final EEX as one).
  bool sendingExclusive_ = false;
  std::vector<ArmedFault> faults_;
  long messagesHeard_ = 0;
  Observer observer_;
};

}  // namespace s9
