// SPDX-License-Identifier: GPL-3.0-or-later
// Sending a .wav or .aki file to the sampler as a sample: the file is
// imported, the catalog gives the sample number, then function 5, the dump
// header and one 122-byte packet per handshake go out, a lone EEX closes the
// dump, and with renaming on, a fresh catalog finds the new sample (listed by
// its number as "%02d") and a full sample header gives it its name and
// parameters. Function 6 ends the exchange on every way out.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/formats/SoundFiles.h"
#include "core/link/Machine.h"
#include "core/link/Protocol.h"
#include "core/sample/SampParms.h"

namespace s9 {

class Machine;

// How files are sent: the user's options, or a restore's own.
struct SendOptions {
  bool useRightChannel = true;  // the right channel of a stereo file, else the left
  // The average of both channels of a stereo file instead of one of them;
  // useRightChannel then does not matter.
  bool mixChannels = false;
  bool sendAs12Bits = false;  // 12-bit words, not 14
  // Every file resampled to this rate before it goes: half the rate is half
  // the sampler's memory and half the transfer time. 0 sends each file at its
  // own rate (a rate above what the sampler holds is still brought down).
  int sendRate = 0;
  bool autoRename = true;  // name a sample on the sampler once it has arrived

  bool operator==(const SendOptions&) const = default;
};

// A packet that is not acknowledged goes out this many times at most.
constexpr int kPacketTransmissions = 3;

// A sample that a send which did not end well left on the sampler. Once the
// sampler has taken the dump header it keeps what arrives of the dump, cut
// short or empty, under the dump's number and lists it by that number written
// as "%02d"; there is no message that deletes a sample, so the user must.
struct PartialSample {
  int number = -1;
  std::string name;      // how the sampler lists it: the number as "%02d"
  std::string replaced;  // the sample of the file's name the dump went over; empty for a new number
  // Words it holds: its own header's length when that could be read and is
  // below the dump's, else the words the sampler acknowledged.
  uint64_t words = 0;
  uint32_t length = 0;  // the words of the whole sample
  // The catalog listed it after the failure; false when the catalog could not
  // be read then, so the sampler may or may not hold it.
  bool confirmed = false;

  bool operator==(const PartialSample&) const = default;
};

// One file's send, across its attempts: the caller keeps one for each file
// and passes it to the first attempt and to every retry.
struct SampleSendAttempt {
  // In: what the file's name says it holds, when the caller has worked it out
  // (FileKindOf); nothing: worked out here.
  std::optional<FileKind> kind;
  // In: the sample number to send to, chosen by the caller; the number is then
  // not looked up by the file's sample name. (A restore gives each sample of
  // a backup a number of its own, also when two have the same name.) A
  // partial sample left by an earlier attempt still wins.
  std::optional<int> number;
  // In, with `number`: the sampler's samples as the caller knows them (what an
  // earlier send returned in `listedAfter`); the catalog is then not read
  // again before the dump.
  std::optional<std::vector<NamedIndex>> listed;
  // Out: the sampler's samples as the catalog listed them after the dump,
  // with the sample that arrived under the name it was given; nothing when
  // the send did not read the catalog then.
  std::optional<std::vector<NamedIndex>> listedAfter;
  // In: the partial sample an earlier attempt at the same file left. While
  // the catalog still lists it under its number's name, the send goes to that
  // number again, so a retry replaces its own leftover instead of adding one
  // more. Out: the partial sample this call left; nothing once the sample
  // went whole to that number, or the sampler kept nothing there; unchanged
  // when the call did not get as far as the dump (the earlier one is still
  // there).
  std::optional<PartialSample> partial;
  // Out: in a few words what happened when the call returns false, e.g.
  // "only 120 of 1000 sample words arrived"; empty after a success.
  std::string failure;
  // Out: the call failed before anything went to the sampler (another command
  // held the line, or the file was not accepted).
  bool refused = false;
};

// True only when the whole sample arrived (and, with renaming on, was named).
// A packet that was not delivered, a stop request, a refused file or a line
// that went quiet all give false. A dump that has begun is closed with EEX on
// every way out, and function 6 ends the exchange; a sample that did not
// arrive whole is never renamed. When the sampler took the dump and it did not
// end well, a fresh catalog shows what was left, which is logged (in
// DescribePartialSample's words) and returned in `attempt.partial`.
bool PutSample(Machine& machine, const std::filesystem::path& path, SampleSendAttempt& attempt,
               const SendOptions& options = {});
// The same for a single attempt; `failure` as SampleSendAttempt::failure.
bool PutSample(Machine& machine, const std::filesystem::path& path, std::string* failure = nullptr,
               const SendOptions& options = {});

// One sentence (first letter capital, no full stop) that names the sample,
// its number, what it holds and what the user can do about it, e.g.
// Partial sample 3 "03" (120 of 1000 words, without its name) is left on the sampler: delete it
// there or, for a sample that holds no word, Empty sample 3 "03" (0 of 1000 words, without its
// name) is left on the sampler: delete it there
std::string DescribePartialSample(const PartialSample& partial);

// The dump header for a dump of the record as sample `number`.
std::array<uint8_t, kDumpHeaderLength> SampParmsToDumpHeader(int number, const SampParms& parms);

// 0 for ACK; -1 for anything else, already logged.
int WaitHandshake(Machine& machine, int block);

// What the sampler answered to each transmission of a packet that it did not
// acknowledge.
struct PacketAnswers {
  int refused = 0;  // NAK, ASD or PSD
  int silent = 0;   // no handshake before the line's timeout
  int garbled = 0;  // something that is no handshake
  int Total() const { return refused + silent + garbled; }
};

// Sends one packet, up to three times while it is not acknowledged, but never
// again once the user has asked to stop. True when the packet was NOT delivered.
// `answers`, when given, counts what came instead of each ACK.
// `whileOnLine` runs once, after the first transmission and before the wait for
// its handshake: the time the packet takes on the line is the time to get the
// next one ready.
bool SendPacketWithRetry(Machine& machine, std::span<const uint8_t, kDataPacketLength> packet,
                         int block, const std::function<void()>& whileOnLine = {},
                         PacketAnswers* answers = nullptr);

// Puts the number into `header` and sends its 129 bytes.
void SendSampleHeader(Machine& machine, int number,
                      std::array<uint8_t, kSampleHeaderLength>& header);

}  // namespace s9
