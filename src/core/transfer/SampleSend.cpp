// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/transfer/SampleSend.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Import.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/TransferEstimate.h"
#include "core/sample/DumpHeader.h"
#include "core/sound/Conversion.h"
#include "core/sound/PrepareSample.h"

namespace s9 {

namespace {

std::string TwoDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

// Why a file was refused, for a headline that names the file already: the
// reader's line with "it" in place of the file's name ("\"a.wav\" ends after
// ..." becomes "it ends after ...", "libsndfile cannot read \"a.flac\" (...)"
// "libsndfile cannot read it (...)").
std::string RefusalOf(const std::filesystem::path& path, std::string line) {
  const std::string quoted = "\"" + path.filename().string() + "\"";
  const std::string file = "File " + quoted;
  if (line.starts_with(file)) {
    return line.replace(0, file.size(), "it");
  }
  if (const std::size_t at = line.find(quoted); at != std::string::npos) {
    line.replace(at, quoted.size(), "it");
  }
  return line;
}

// The last handshake was the sampler's refusal (NAK, ASD or PSD) rather than
// a line that went quiet or a garbled reply.
bool LastAnswerRefused(const Machine& machine) {
  if (machine.Received().size() != kHandshakeLength) {
    return false;
  }
  const uint8_t code = machine.Received()[2];
  return code == NAK || code == ASD || code == PSD;
}

// What to try after a packet the sampler refused at every transmission.
constexpr char kRefusedPacketHint[] =
    "check the cable and try again at a lower baud rate; if it refuses the same block again, "
    "its memory may be full: delete samples on the sampler or send a shorter file";

// "once", "twice", "three times", ...
std::string Times(int count) {
  static constexpr const char* kWords[] = {"no times",    "once",       "twice",     "three times",
                                           "four times",  "five times", "six times", "seven times",
                                           "eight times", "nine times", "ten times"};
  return count >= 0 && count < static_cast<int>(std::size(kWords))
             ? kWords[count]
             : std::to_string(count) + " times";
}

// What the sampler answered to the transmissions of a packet it did not
// take, e.g. "the sampler refused block 41 three times".
std::string DescribeAnswers(int block, const PacketAnswers& answers) {
  const std::string b = "block " + std::to_string(block);
  if (answers.refused > 0 && answers.silent == 0 && answers.garbled == 0) {
    return "the sampler refused " + b + " " + Times(answers.refused);
  }
  if (answers.silent > 0 && answers.refused == 0 && answers.garbled == 0) {
    return "the sampler did not answer " + b + " (" + Times(answers.silent) + ")";
  }
  std::vector<std::string> parts;
  if (answers.refused > 0) {
    parts.push_back("refused it " + Times(answers.refused));
  }
  if (answers.silent > 0) {
    parts.push_back("did not answer " + Times(answers.silent));
  }
  if (answers.garbled > 0) {
    parts.push_back("answered it with no handshake " + Times(answers.garbled));
  }
  std::string text = "the sampler did not take " + b + ": it ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

// How far a dump got, for the report of what a send that did not end well
// left on the sampler.
struct DumpProgress {
  int number = -1;
  std::string replaced;  // the sample of the file's name that the dump goes over
  bool began = false;    // the sampler took the dump header
  uint64_t wordsSent = 0;
  uint32_t length = 0;
  SampleKind kind = SampleKind::kWav;  // a .aki file's words go as they are
  std::vector<NamedIndex> before;      // the catalog just before the dump
};

// The catalog lists the sample by that name, under that number if it can.
std::optional<int> ListedAs(const std::vector<NamedIndex>& samples, const std::string& name,
                            int number) {
  std::optional<int> found;
  for (const NamedIndex& entry : samples) {
    if (entry.name == name && (!found || entry.index == number)) {
      found = entry.index;
    }
  }
  return found;
}

// What the sampler holds of a dump that it took and that did not end well:
// nothing, or a sample listed by its number. The catalog says which, and the
// sample's own header how many words it holds. A stop request that ended the
// send does not cut these two short exchanges (it stays set for the caller);
// a line that no longer answers leaves the sample unconfirmed.
std::optional<PartialSample> LeftOnSampler(Machine& machine, const DumpProgress& dump) {
  PartialSample partial;
  partial.number = dump.number;
  partial.name = TwoDigits(dump.number);
  partial.replaced = dump.replaced;
  partial.words = dump.wordsSent;
  partial.length = dump.length;
  // The requests below must not be stopped: they ask what the stopped dump left.
  const StopRequestSetAside stop(machine);
  std::optional<PartialSample> left = partial;
  try {
    Catalog catalog;
    if (machine.GetCatalog(false, true, catalog) == 0) {
      // A sample that was there before the dump, under another number, is
      // the user's own (one may well be named "05"), not what the dump left.
      std::vector<NamedIndex> candidates;
      for (const NamedIndex& entry : catalog.samples) {
        const bool heldBefore =
            entry.index != dump.number &&
            std::any_of(dump.before.begin(), dump.before.end(), [&](const NamedIndex& old) {
              return old.index == entry.index && old.name == entry.name;
            });
        if (!heldBefore) {
          candidates.push_back(entry);
        }
      }
      const std::optional<int> index = ListedAs(candidates, partial.name, dump.number);
      if (!index) {
        left.reset();  // the sampler kept nothing of it
      } else {
        left->number = *index;
        left->confirmed = true;
        if (machine.LoadSampParmsToTempArray(*index) == 0) {
          SampParms held;
          SampParmsFromArray(
              ConstSampleHeaderMessage(machine.Received().data(), kSampleHeaderLength), held);
          // A sampler may give a sample cut short the length its dump header
          // announced: below that, its header says what it holds; otherwise
          // only the words it acknowledged are known to be there.
          if (held.length < dump.length) {
            left->words = held.length;
          }
        }
      }
    }
  } catch (const std::exception&) {
    // The line has failed (and said so already): the sample stays unconfirmed.
  }
  return left;
}

// Why a step of a send failed, for the batch's report, and whether anything
// had gone to the sampler by then.
struct SendFailure {
  std::string why;
  bool refused = false;  // the file was not accepted: nothing went to the sampler
};

// The file read, checked and brought to what the sampler takes. False, with
// the reason, for a file that is not accepted or a stop.
bool ReadAndPrepare(Machine& machine, const std::filesystem::path& path, FileKind kind,
                    const SendOptions& options, std::vector<uint8_t>& buffer,
                    ImportedSample& imported, SendFailure& failure) {
  Frontend& fe = machine.frontend();
  std::string refusal;
  const auto notAccepted = [&] {
    // The reader's line (a message on several lines on one).
    std::replace(refusal.begin(), refusal.end(), '\n', ' ');
    failure.why = "the file was not accepted: " + RefusalOf(path, refusal);
    failure.refused = true;
    return false;
  };
  if (!ReadSampleFile(path, kind, buffer, fe, &refusal) ||
      !CheckSampleFileExtension(path, kind, fe, &refusal)) {
    return notAccepted();
  }
  const std::string derivedName = SampleNameFromFileName(path.filename().string(), fe);
  fe.LogDetail("rs232 baud-rate: " + std::to_string(machine.Baud()));
  const int targetBits = TargetBits(options.sendAs12Bits);
  const SendShape shape{options.mixChannels, options.useRightChannel, options.sendRate};
  if (!ImportSampleFile(buffer, path, kind, derivedName, targetBits, options.autoRename, imported,
                        fe, machine.StopFlag(), &refusal) ||
      !PrepareSample(imported, buffer, shape, fe, machine.StopFlag(), &refusal)) {
    if (machine.StopRequested()) {
      failure.why = "stopped by the user before anything was sent";
      return false;
    }
    return notAccepted();
  }
  return true;
}

// The number the sample goes to: the caller's, the one its name has on the
// sampler, or the next free one; the one an earlier attempt at the file left
// wins while the catalog still lists it there. Nothing when the catalog could
// not be read.
std::optional<int> ChooseNumber(Machine& machine, const std::string& name,
                                const SampleSendAttempt& attempt,
                                const std::optional<PartialSample>& earlier, DumpProgress& dump) {
  Frontend& fe = machine.frontend();
  const std::optional<int>& requested = attempt.number;
  int number = -1;
  Catalog catalog;
  if (requested && attempt.listed) {
    // The caller knows what the sampler holds (what the send before this one
    // read after its dump): no catalog is read again.
    catalog.samples = *attempt.listed;
    number = *requested;
  } else if (requested) {
    if (machine.FindSampleInCatalog(name, &catalog) == kSampleSearchNoCatalog) {
      fe.LogLine("catalog search error for: \"" + name + "\"");
      fe.LogLine("check RS232 connection and/or baud-rate: " + std::to_string(machine.Baud()));
      return std::nullopt;
    }
    number = *requested;
  } else {
    number = machine.GetSampleIndex(name, &catalog);
    if (number < 0) {
      return std::nullopt;
    }
  }
  // The catalog that has just been read.
  const std::vector<NamedIndex>& listed = catalog.samples;
  const auto at = std::find_if(listed.begin(), listed.end(),
                               [number](const NamedIndex& entry) { return entry.index == number; });
  if (at != listed.end()) {
    dump.replaced = at->name;
  }
  if (earlier && ListedAs(listed, earlier->name, earlier->number) == earlier->number) {
    // What an earlier attempt at this file left is replaced, not joined by
    // one more partial sample under the next free number.
    number = earlier->number;
    dump.replaced = earlier->replaced;
    fe.LogLine("sending to sample " + std::to_string(number) + " \"" + earlier->name +
               "\" again, which an earlier attempt left");
  }
  dump.number = number;
  dump.before = listed;
  return number;
}

// Function 5 and the dump header, and the sampler's answer to it. False when
// it did not take it; `dump.began` says whether it may have.
bool SendDumpHeader(Machine& machine, const SampParms& parms, DumpProgress& dump,
                    std::string& why) {
  Frontend& fe = machine.frontend();
  const std::array<uint8_t, kDumpHeaderLength> dumpHeader =
      SampParmsToDumpHeader(dump.number, parms);
  why = "the sampler did not take the start of the sample";
  if (!machine.SendRequest(0, kFuncSampleTransferStart, true)) {
    return false;
  }
  machine.DelayMs(kLeadDelayMs);
  if (!machine.TransmitBlock(static_cast<int>(dumpHeader.size()), dumpHeader.data(), false)) {
    return false;
  }
  if (WaitHandshake(machine, 0) < 0) {
    if (!machine.StopRequested() && LastAnswerRefused(machine)) {
      // The header is well formed: a sampler that refuses it has no room for
      // a sample of that length.
      fe.LogLine("the sampler refused the sample before its first word: its memory may be full. " +
                 std::string(kSmallerSampleHint));
      why =
          "the sampler refused the sample before its first word: its memory may be full: a "
          "lower send rate or a shorter file would fit";
      return false;
    }
    // No answer, a garbled one or a stop leaves it open whether the sampler
    // took the header (and holds an empty sample now): the catalog will tell.
    dump.began = true;
    return false;
  }
  dump.began = true;
  return true;
}

// The packet `k` was not delivered: the log and `why` say how far the sample
// got and what the sampler answered.
void ReportUndelivered(Machine& machine, int k, uint32_t length, const PacketAnswers& answers,
                       std::string& why) {
  Frontend& fe = machine.frontend();
  const uint64_t sent = static_cast<uint64_t>(k) * kWordsPerPacket;
  const std::string counts = std::to_string(sent) + " of " + std::to_string(length);
  if (machine.StopRequested()) {
    fe.LogLine("user aborted transmit!");
    why = "stopped by the user after " + counts + " sample words";
  } else {
    fe.LogLine("sent " + counts + " sample words!");
    why = "only " + counts + " sample words arrived";
  }
  if (sent < length) {
    fe.LogLine("sample length was truncated!");
  }
  if (machine.StopRequested() || answers.Total() == 0) {
    return;
  }
  // What the sampler answered, then what to try. A packet refused at every
  // transmission is what a noisy line gives, and also what a full memory
  // gives (the sampler takes packets until the words no longer fit, then
  // refuses that one each time): the two look alike on the line, so both are
  // named.
  const std::string answered = DescribeAnswers(k, answers);
  if (answers.refused == answers.Total()) {
    const std::string answer = answered + ": " + kRefusedPacketHint;
    fe.LogLine(answer + ".");
    why += "; " + answer;
  } else {
    fe.LogLine(answered + ": check the cable and try again (a lower baud rate is more robust).");
    why += "; " + answered;
  }
}

// Every packet of the sample, then the EEX that closes the dump, also after a
// failure, so the sampler is not left waiting for packets. True when every
// packet was delivered.
bool SendPackets(Machine& machine, const std::filesystem::path& path, SampleConverter& converter,
                 const SampParms& parms, DumpProgress& dump, std::string& why) {
  Frontend& fe = machine.frontend();
  const int bits = parms.bitsPerWord;
  const std::size_t totalPackets =
      (static_cast<std::size_t>(converter.WordCount()) + kWordsPerPacket - 1) / kWordsPerPacket;
  const int progressEvery = PacketsPerProgressDot(parms.length);
  std::string progress;
  bool failed = false;
  fe.TransferStarted(path.filename().string(), kDataPacketLength);
  // Two packets: the one on the line and the next, built while the first
  // crosses the line, so that it leaves the moment the handshake is in.
  std::array<std::array<uint8_t, kDataPacketLength>, 2> packets{};
  const auto build = [&](int k) {
    auto& packet = packets[static_cast<std::size_t>(k) % 2];
    packet[0] = static_cast<uint8_t>(k & 0x7F);
    uint8_t checksum = 0;
    for (std::size_t i = 0; i < kWordsPerPacket; ++i) {
      PackWord(converter.NextWord(), bits, &packet[1 + 2 * i], checksum);
    }
    packet[kDataPacketLength - 1] = checksum;
  };
  int k = 0;
  bool nextBuilt = !converter.AtEnd();
  if (nextBuilt) {
    build(0);
  }
  // Made once: a function object made per packet would allocate per packet.
  const std::function<void()> whilePacketOnLine = [&] {
    nextBuilt = !converter.AtEnd();
    if (nextBuilt) {
      build(k + 1);
    }
    fe.ProcessEvents();
  };
  for (; nextBuilt; ++k) {
    nextBuilt = false;
    // A stop request ends the send between packets or during a handshake
    // wait. A packet is never sent again after it: the sampler may have taken
    // it already, and a second copy would shift the rest of the sample.
    PacketAnswers answers;
    const bool undelivered = machine.StopRequested() ||
                             SendPacketWithRetry(machine, packets[static_cast<std::size_t>(k) % 2],
                                                 k, whilePacketOnLine, &answers);
    if (undelivered) {
      failed = true;
      ReportUndelivered(machine, k, parms.length, answers, why);
      break;
    }
    dump.wordsSent =
        std::min<uint64_t>((static_cast<uint64_t>(k) + 1) * kWordsPerPacket, parms.length);
    if (k % progressEvery == 0) {
      progress += '.';
      fe.LogLine(progress);
    }
    fe.TransferProgress(static_cast<std::size_t>(k) + 1, totalPackets);
  }
  if (dump.kind != SampleKind::kAki) {
    converter.LogStatistics(fe);
  }
  const uint8_t eex = EEX;
  return machine.TransmitBlock(1, &eex, false) && !failed;
}

// With renaming on, the sample the sampler lists by its number gets its name
// and parameters from a full sample header.
bool NameSample(Machine& machine, SampParms& parms, int number, const SendOptions& options,
                std::string& why, std::optional<std::vector<NamedIndex>>& listedAfter) {
  Frontend& fe = machine.frontend();
  if (!options.autoRename) {
    fe.LogLine("sample written ok!");
    return true;
  }
  why = "the sample arrived, but could not be given its name";
  // The sampler lists a sample it has just received under its number.
  const std::string numberText = TwoDigits(number);
  Catalog after;
  int found = machine.FindSampleInCatalog(numberText, &after);
  if (found == kSampleSearchNoCatalog) {
    fe.LogLine("catalog search error for: \"" + numberText + "\"");
    return false;
  }
  if (found == kSampleSearchNoSamples) {
    found = 0;
  } else if (found < 0) {
    fe.LogLine("index string \"" + numberText + "\" not found!");
    return false;
  }
  if (parms.length % 2 != 0) {
    ++parms.length;
  }
  std::array<uint8_t, kSampleHeaderLength> header{};
  SampParmsToArray(parms, found, header);
  SendSampleHeader(machine, found, header);
  fe.LogLine("sample written ok! (index=" + std::to_string(found) + ")");
  // What the sampler now holds, the new sample under the name it was given:
  // the next send of a batch needs no catalog of its own.
  const std::string name(NameText(parms.name));
  const auto renamed = std::find_if(after.samples.begin(), after.samples.end(),
                                    [found](const NamedIndex& e) { return e.index == found; });
  if (renamed != after.samples.end()) {
    renamed->name = name;
  } else {
    after.samples.push_back({name, found});
  }
  listedAfter = std::move(after.samples);
  return true;
}

// The body of PutSample between the busy guard and the closing request, step
// by step. On failure `failure` says in a few words what went wrong, for the
// batch's report. `earlier` is what an earlier attempt at the file left;
// `dump` follows the dump as it goes.
bool SendFile(Machine& machine, const std::filesystem::path& path, FileKind kind,
              SendFailure& failure, SampleSendAttempt& attempt,
              const std::optional<PartialSample>& earlier, DumpProgress& dump,
              const SendOptions& options) {
  Frontend& fe = machine.frontend();
  fe.ClearPanes();
  std::vector<uint8_t> buffer;
  ImportedSample imported;
  if (!ReadAndPrepare(machine, path, kind, options, buffer, imported, failure)) {
    return false;
  }
  SampParms& parms = imported.parms;
  std::string& why = failure.why;
  why = "the sampler's catalog could not be read";
  const std::optional<int> number =
      ChooseNumber(machine, std::string(NameText(parms.name)), attempt, earlier, dump);
  if (!number) {
    return false;
  }
  dump.length = parms.length;
  dump.kind = imported.source.kind;
  PrintSampParms(parms, false, fe);

  SampleConverter converter(imported.Words(buffer), imported.source, parms,
                            TargetBits(options.sendAs12Bits));
  if (dump.kind != SampleKind::kAki) {
    converter.ChooseChannel(options.useRightChannel, fe);
    // The scan lets the window run and stops at Escape, saying so.
    if (!converter.Scan(fe, machine.StopFlag())) {
      why = "stopped by the user before anything was sent";
      return false;
    }
    converter.LogScale(fe);
  }
  if (!SendDumpHeader(machine, parms, dump, why) ||
      !SendPackets(machine, path, converter, parms, dump, why) ||
      !NameSample(machine, parms, *number, options, why, attempt.listedAfter)) {
    return false;
  }
  why.clear();
  return true;
}

}  // namespace

std::array<uint8_t, kDumpHeaderLength> SampParmsToDumpHeader(int number, const SampParms& parms) {
  std::array<uint8_t, kDumpHeaderLength> h{};
  h[0] = BEX;
  h[1] = kNonRealTime;
  h[dumpheader::kKind] = dumpheader::kKindDumpHeader;
  h[dumpheader::kNumber] = number & 0x7F;
  h[dumpheader::kNumber + 1] = (number >> 7) & 0x7F;
  h[dumpheader::kBits] = parms.bitsPerWord & 0x7F;
  Encode21(parms.period, &h[dumpheader::kPeriod]);
  Encode21(parms.length, &h[dumpheader::kLength]);
  Encode21(parms.loopLength > parms.end ? 0 : parms.end - parms.loopLength,
           &h[dumpheader::kLoopStart]);
  Encode21(parms.end, &h[dumpheader::kLoopEnd]);
  h[dumpheader::kLoopType] = WrittenLoopMode(parms.loopingMode).dumpLoopType;
  return h;
}

int WaitHandshake(Machine& machine, int block) {
  Frontend& fe = machine.frontend();
  const int r = machine.receive(0);
  const auto b = [block] { return std::to_string(block); };
  if (r == kReceiveSilent) {
    fe.LogLine("timeout receiving acknowledge (ACK) at data-block " + b());
    return -1;
  }
  if (r != 0) {
    return -1;
  }
  if (machine.Received().size() != kHandshakeLength) {
    fe.LogLine("bad acknowledge, wrong size! (block=" + b() +
               ", size=" + std::to_string(machine.Received().size()) + ")");
    return -1;
  }
  const uint8_t code = machine.Received()[2];
  switch (code) {
    case ACK:
      return 0;
    case NAK:
      fe.LogLine("packet \"not-acknowledge\" (NAK) received! memory full? (block=" + b() + ")");
      return -1;
    case ASD:
      fe.LogLine("packet \"abort sample dump\" (ASD) received! memory full? (block=" + b() + ")");
      return -1;
    case PSD:
      fe.LogLine("packet \"pause sample dump\" (PSD) received! memory full? (block=" + b() + ")");
      return -1;
    default:
      fe.LogLine("bad acknowledge, unknown code! (block=" + b() + ", code=" + std::to_string(code) +
                 ")");
      return -1;
  }
}

bool SendPacketWithRetry(Machine& machine, std::span<const uint8_t, kDataPacketLength> packet,
                         int block, const std::function<void()>& whileOnLine,
                         PacketAnswers* answers) {
  PacketAnswers ignored;
  PacketAnswers& counted = answers != nullptr ? *answers : ignored;
  for (int attempt = 1; attempt <= kPacketTransmissions; ++attempt) {
    if (!machine.TransmitBlock(static_cast<int>(kDataPacketLength), packet.data(), false)) {
      return true;
    }
    if (attempt == 1 && whileOnLine) {
      whileOnLine();
    }
    if (WaitHandshake(machine, block) == 0) {
      return false;
    }
    if (machine.StopRequested()) {
      return true;
    }
    if (LastAnswerRefused(machine)) {
      ++counted.refused;
    } else if (machine.Received().size() == 0) {
      ++counted.silent;
    } else {
      ++counted.garbled;
    }
    // Whatever is still on its way belongs to the failed attempt.
    machine.port().FlushOut();
    machine.port().FlushIn();
    if (attempt == 1) {
      machine.frontend().LogLine("retrying " + std::to_string(kPacketTransmissions) + " times...");
    }
    machine.DelayMs(kLeadDelayMs);
  }
  return true;
}

void SendSampleHeader(Machine& machine, int number, std::array<uint8_t, kSampleHeaderLength>& h) {
  h[5] = number & 0x7F;
  h[6] = (number >> 7) & 0x7F;
  machine.TransmitBlock(static_cast<int>(h.size()), h.data(), true);
}

bool PutSample(Machine& machine, const std::filesystem::path& path, SampleSendAttempt& attempt,
               const SendOptions& options) {
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    attempt.failure = "another command was talking to the sampler";
    attempt.refused = true;
    return false;
  }
  Frontend& fe = machine.frontend();
  const std::optional<PartialSample> earlier = attempt.partial;
  DumpProgress dump;
  bool result = false;
  SendFailure failure;
  std::string& why = failure.why;
  try {
    // The file's extension is read once, here or by the caller.
    const FileKind kind = attempt.kind.value_or(FileKindOf(path));
    attempt.listedAfter.reset();
    result = SendFile(machine, path, kind, failure, attempt, earlier, dump, options);
  } catch (const std::exception& e) {
    fe.LogLine("unable to process file: \"" + path.string() + "\"");
    fe.LogLine(e.what());
    why = e.what();
    result = false;
  }
  attempt.refused = !result && failure.refused;
  // A stop request that ended a wait before the packets (the catalog, the
  // dump header's handshake) is the reason, whatever step it cut short.
  if (!result && machine.StopRequested() && !why.starts_with("stopped by the user")) {
    why = "stopped by the user";
  }
  attempt.failure = why;
  const bool wentToEarlier = earlier && dump.number == earlier->number;
  if (!result && dump.began) {
    // Still inside the exchange that function 6 closes, as the renaming is.
    std::optional<PartialSample> left = LeftOnSampler(machine, dump);
    if (left) {
      fe.LogLine(DescribePartialSample(*left) + ".");
      attempt.partial = std::move(left);
    } else if (wentToEarlier) {
      attempt.partial.reset();
    }
  } else if (result && wentToEarlier) {
    attempt.partial.reset();
  }
  fe.TransferEnded();
  // The sampler sees 5 and 6 around every dump, and a lone 6 when none began.
  try {
    machine.SendRequest(0, kFuncSampleTransferEnd, true);
  } catch (const std::exception& e) {
    fe.LogLine(e.what());
  }
  return result;
}

bool PutSample(Machine& machine, const std::filesystem::path& path, std::string* failure,
               const SendOptions& options) {
  SampleSendAttempt attempt;
  const bool sent = PutSample(machine, path, attempt, options);
  if (failure != nullptr) {
    *failure = std::move(attempt.failure);
  }
  return sent;
}

std::string DescribePartialSample(const PartialSample& partial) {
  const std::string sample =
      "sample " + std::to_string(partial.number) + " \"" + partial.name + "\"";
  // All the words may have arrived, and only the name not; or none of them.
  const bool whole = partial.words >= partial.length;
  const bool empty = partial.words == 0 && !whole;
  const std::string counts = std::to_string(partial.words) + " of " +
                             std::to_string(partial.length) + " words" +
                             (partial.confirmed ? "" : " sent") + ", without its name)";
  const std::string what =
      whole   ? sample + " (all " + std::to_string(partial.length) + " words, without its name)"
      : empty ? "empty " + sample + " (" + counts
              : "partial " + sample + " (" + counts;
  const std::string instead =
      partial.replaced.empty() ? "" : " in place of \"" + partial.replaced + "\"";
  const std::string todo = whole ? "rename or delete it there" : "delete it there";
  if (!partial.confirmed) {
    const std::string article = whole ? "" : empty ? "an " : "a ";
    return "The sampler may hold " + article + what + instead +
           ": look for it in its catalog and " + todo;
  }
  std::string text = what + " is left on the sampler" + instead + ": " + todo;
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace s9
