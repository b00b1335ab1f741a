// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/ProgramTransfer.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/LineTiming.h"
#include "core/link/Machine.h"
#include "core/program/PrgFile.h"
#include "core/program/Program.h"

namespace s9 {

namespace {

// The programs' progress as the front-ends show it for any transfer, the
// item being the programs as a whole.
constexpr std::string_view kProgramsItem = "programs";

void Dot(std::string& progress, Frontend& fe) {
  progress += '.';
  fe.LogLine(progress);
}

// The progress indication goes away however the transfer ends.
struct EndOfTransfer {
  Frontend& fe;
  ~EndOfTransfer() { fe.TransferEnded(); }
};

}  // namespace

int GetProgram(Machine& machine, int number) {
  std::string why;
  return GetProgram(machine, number, why);
}

int GetProgram(Machine& machine, int number, std::string& why) {
  Frontend& fe = machine.frontend();
  const auto fail = [&](std::string line) {
    fe.LogLine(line);
    why = std::move(line);
    return -1;
  };
  try {
    if (!machine.SendRequest(static_cast<uint8_t>(number), kFuncRequestProgram, true)) {
      return fail("transmit timeout!");
    }
    const int r = machine.receive(0);
    if (r == kReceiveSilent) {
      return fail("receive timeout!");
    }
    if (r != 0) {
      // The receive has said why in the log already.
      why = machine.ReceiveFailure().empty() ? "no whole program came from the sampler."
                                             : machine.ReceiveFailure();
      return -1;
    }
    const std::span<const uint8_t> msg = machine.Received();
    const std::size_t length = msg.size();
    if (length < kMinProgramMessageLength) {
      return fail("insufficient bytes received: " + std::to_string(length));
    }
    if (msg[3] != kFuncProgram || msg[4] != kModelS900) {
      return fail("invalid programs header! (1)");
    }
    // The stored program carries the number it was asked for; byte 5 lies
    // outside the checksum.
    machine.PatchReceived(kProgramNumberOffset, static_cast<uint8_t>(number));
    if (msg[length - 1] != EEX) {
      return fail("expected EEX, got: " + std::to_string(msg[length - 1]));
    }
    if (XorChecksum(msg.data(), kChecksumStart, length - 2) != msg[length - 2]) {
      return fail("bad checksum for program " + std::to_string(number) + "!");
    }
    const int keygroups = ProgramKeygroupCount(msg);
    fe.LogLine("program " + std::to_string(number) + " has " + std::to_string(keygroups) +
               (keygroups == 1 ? " keygroup..." : " keygroups..."));
    return static_cast<int>(length);
  } catch (const std::exception& e) {
    fe.LogLine(e.what());
    why = e.what();
    return -100;
  }
}

namespace {

// Receiving the programs into a .prg file, step by step; each step that
// fails says why in the log and in `out.why`, and gives the code.
class ProgramsReceiver {
 public:
  ProgramsReceiver(Machine& machine, const std::filesystem::path& path, ExistingFile existing,
                   ProgramsTransfer& out)
      : machine_(machine),
        fe_(machine.frontend()),
        path_(path),
        replacement_(path, existing),
        out_(out) {}

  ProgramsTransfer& Run() {
    const EndOfTransfer endOfTransfer{fe_};
    try {
      if (!OpenFile()) {
        out_.refused = true;
        out_.result = kGetProgramsNoFile;
      } else if (!ReadCatalog()) {
        Fail(kGetProgramsFailed);
      } else if (out_.programs.empty()) {
        Fail(kGetProgramsNone);
      } else if (const int code = ReceiveAll(); code != 0) {
        Fail(code);
      } else if (!Finish()) {
        Fail(kGetProgramsFinish);
      } else {
        out_.result = static_cast<int>(out_.programs.size());
      }
    } catch (const std::exception& e) {
      fe_.LogLine(e.what());
      out_.why = e.what();
      Fail(kGetProgramsException);
    }
    return out_;
  }

 private:
  void Say(std::string line) {
    fe_.LogLine(line);
    out_.why = std::move(line);
  }

  // Closes and removes the temporary file; the code is what GetPrograms gives.
  void Fail(int code) {
    file_.Close();
    if (file_.Error()) {
      Say(DescribeFileError(file_.Error(), replacement_.TempPath(), FileStep::kWrite));
    }
    replacement_.Discard();
    out_.result = code;
  }

  // The programs are received into a file beside the target, which takes its
  // place in one step only once it is complete (through a link, the link's
  // file; never a device, pipe or folder).
  bool OpenFile() {
    if (const std::error_code ec = replacement_.Prepare()) {
      out_.why = ec == std::errc::file_exists
                     ? "File already exists, delete or move it first!\n(\"" + path_.string() + "\")"
                     : DescribeFileError(ec, path_, FileStep::kReplace);
      fe_.ShowMessage(out_.why);
      return false;
    }
    if (!replacement_.Create(file_)) {
      Say(DescribeFileError(file_.Error(), replacement_.TempPath(), FileStep::kCreate));
      return false;
    }
    return true;
  }

  bool ReadCatalog() {
    Catalog catalog;
    const int code = machine_.GetCatalog(false, false, catalog);
    if (code == 0) {
      out_.programs = std::move(catalog.programs);
      return true;
    }
    if (code >= kCatalogBadLength && code <= kCatalogNotSent) {
      machine_.LogCatalogError(code);
      if (machine_.StopRequested()) {
        out_.why = kReceiveStoppedLine;
      } else {
        out_.why = CatalogErrorText(code);
        out_.why.front() =
            static_cast<char>(std::tolower(static_cast<unsigned char>(out_.why.front())));
      }
    } else {
      Say("catalog error!");
    }
    return false;
  }

  // Every program of the catalog, in its order. 0, or the code.
  int ReceiveAll() {
    const int count = static_cast<int>(out_.programs.size());
    fe_.LogLine("reading " + std::to_string(count) + " programs from S950/S900...");
    if (!writer_.WriteMagic()) {
      return kGetProgramsMagicWrite;
    }
    if (!writer_.WriteCount(static_cast<uint32_t>(count))) {
      return kGetProgramsCountWrite;
    }
    std::string progress;
    // Program messages differ in length with their keygroups.
    fe_.TransferStarted(kProgramsItem, 0);
    for (int i = 0; i < count; ++i) {
      const int length =
          GetProgram(machine_, out_.programs[static_cast<std::size_t>(i)].index, out_.why);
      if (length == -1) {
        return kGetProgramsFailed;
      }
      if (length < static_cast<int>(kMinProgramMessageLength)) {
        return kGetProgramsShort;
      }
      if (!writer_.WriteLength(static_cast<uint32_t>(length))) {
        return kGetProgramsLengthWrite;
      }
      if (!writer_.WriteMessage(
              std::span(machine_.Received().data(), static_cast<std::size_t>(length)))) {
        return kGetProgramsMessageWrite;
      }
      out_.transferred = i + 1;
      Dot(progress, fe_);
      fe_.TransferProgress(static_cast<std::size_t>(i) + 1, static_cast<std::size_t>(count));
    }
    return 0;
  }

  // Only a complete file takes the place of what was at the path, in one
  // step, so a failure never leaves half of either.
  bool Finish() {
    if (!writer_.WriteTrailer() || !file_.Close()) {
      return false;
    }
    if (const std::error_code ec = replacement_.Commit()) {
      fe_.LogLine("unable to rename temporary file: \"" + replacement_.TempPath().string() + "\"");
      fe_.LogLine("to: \"" + path_.string() + "\"");
      Say(DescribeFileError(ec, path_, FileStep::kReplace));
      return false;
    }
    return true;
  }

  Machine& machine_;
  Frontend& fe_;
  const std::filesystem::path& path_;
  FileReplacement replacement_;
  RandomAccessFile file_;
  PrgWriter writer_{file_};
  ProgramsTransfer& out_;
};

}  // namespace

ProgramsTransfer ReceiveProgramsFile(Machine& machine, const std::filesystem::path& path,
                                     ExistingFile existing) {
  ProgramsTransfer out;
  ProgramsReceiver(machine, path, existing, out).Run();
  return out;
}

int GetPrograms(Machine& machine, const std::filesystem::path& path, ExistingFile existing) {
  return ReceiveProgramsFile(machine, path, existing).result;
}

namespace {

// What is wrong with a program message that a sampler would not take whole:
// the checks the receiver of a program makes, and a body that is pure 7-bit
// data (a stray 0xF7 would end the message early on the sampler's side and
// leave the rest to be read as garbage). Empty when it is sound.
std::string ProgramMessageFault(std::span<const uint8_t> msg) {
  switch (CheckProgramMessage(msg)) {
    case ProgramMessageCheck::kOk:
      break;
    case ProgramMessageCheck::kTooShort:
      return "too short";
    case ProgramMessageCheck::kNotProgram:
      return "not a program message";
    case ProgramMessageCheck::kNoEex:
      return "no EEX at its end";
    case ProgramMessageCheck::kBadChecksum:
      return "bad checksum";
  }
  for (std::size_t i = 1; i + 1 < msg.size(); ++i) {
    if (msg[i] > 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", msg[i]);
      return std::string("byte ") + hex + " inside the message at offset " + std::to_string(i);
    }
  }
  const int keygroups = ProgramKeygroupCount(msg);
  if (keygroups < 1 || keygroups > static_cast<int>(kMaxKeygroups) ||
      msg.size() != ProgramMessageLength(static_cast<std::size_t>(keygroups))) {
    return "its length does not match its " + std::to_string(keygroups) + " keygroups";
  }
  return {};
}

}  // namespace

int ReadPrgForSending(
    ByteSource& file, Frontend& fe,
    const std::function<bool(int index, int count, std::span<const uint8_t>)>& send) {
  std::string why;
  return ReadPrgForSending(file, fe, send, why);
}

int ReadPrgForSending(
    ByteSource& file, Frontend& fe,
    const std::function<bool(int index, int count, std::span<const uint8_t>)>& send,
    std::string& why) {
  const auto refuse = [&](std::string line) {
    fe.LogLine(line);
    why = std::move(line);
    return -1;
  };
  const char* const kCorrupt = "file is corrupt or not the right kind...";
  const uint64_t size = file.Size();
  uint32_t value = 0;
  if (size < kPrgTrailerLength || !file.ReadU32(size - kPrgTrailerLength, value)) {
    return refuse(kCorrupt);
  }
  if (value != size) {
    return refuse("file is either corrupt or not a valid .prg file!");
  }
  if (!file.ReadU32(0, value)) {
    return refuse(kCorrupt);
  }
  if (value != kPrgMagic) {
    return refuse("file is not a .prg programs file for the S950/S900!");
  }
  uint32_t count = 0;
  if (!file.ReadU32(4, count)) {
    return refuse(kCorrupt);
  }
  if (count == 0) {
    return refuse("no programs in file!");
  }
  // Programs are sent as numbers 0..N-1 in a 7-bit byte, and the sampler
  // holds no more than this many.
  if (count > static_cast<uint32_t>(kCatalogRows)) {
    return refuse("too many programs in file: " + std::to_string(count) +
                  " (the sampler holds at most " + std::to_string(kCatalogRows) + ")!");
  }
  std::vector<uint8_t> buffer(kMaxProgramMessageLength);
  // Two passes: every entry is checked before the first byte goes out, so a
  // damaged file never leaves the sampler with half of its programs.
  for (const bool sending : {false, true}) {
    if (sending) {
      fe.LogLine("sending " + std::to_string(count) + " programs to S950/S900...");
    }
    uint64_t pos = kPrgHeaderLength;
    for (uint32_t i = 0; i < count; ++i) {
      const std::string index = std::to_string(i);
      uint32_t length = 0;
      if (!file.ReadU32(pos, length)) {
        return refuse(kCorrupt);
      }
      if (length > kMaxProgramMessageLength) {
        return refuse("error, progSize > bufSize at index: " + index);
      }
      // A program message is never shorter than one keygroup's; a shorter
      // entry (zero included) means the file is damaged from here on.
      if (length < kMinProgramMessageLength || !file.ReadAt(pos + 4, buffer.data(), length)) {
        return refuse("file is corrupt... (index=" + index + ")");
      }
      const std::span<uint8_t> message(buffer.data(), length);
      if (message[0] != BEX) {
        return refuse("buffer does not contain BEX! (index=" + index + ")");
      }
      if (message[length - 1] != EEX) {
        return refuse("buffer does not contain EEX! (index=" + index + ")");
      }
      if (!sending) {
        if (const std::string fault = ProgramMessageFault(message); !fault.empty()) {
          return refuse("program at index " + index + " is damaged (" + fault +
                        "); nothing was sent.");
        }
      } else {
        // Byte 5 lies outside the checksum.
        message[kProgramNumberOffset] = static_cast<uint8_t>(i);
        if (!send(static_cast<int>(i), static_cast<int>(count), message)) {
          return -1;
        }
      }
      pos += 4 + static_cast<uint64_t>(length);
    }
  }
  return static_cast<int>(count);
}

namespace {

// Sends one checked program message of a .prg file as program `index`;
// false after saying why. `left` becomes `index` once the programs before it
// have left the transmit queue.
bool SendOneProgram(Machine& machine, int index, std::span<const uint8_t> message, int& left,
                    std::string& why) {
  Frontend& fe = machine.frontend();
  fe.ProcessEvents();
  // The sampler sends no acknowledgement, so this pause is the only pacing.
  machine.DelayMs(kStoreDelayMs);
  // The previous program leaves the queue first, so that a stop request
  // made meanwhile is seen before the next one goes out.
  const bool drained = machine.WaitTxCom(machine.TimeoutSeconds(), 0) == 0;
  if (drained) {
    left = index;
  }
  if (machine.StopRequested()) {
    why = "user aborted transmit!";
    fe.LogLine(why);
    return false;
  }
  if (!drained || !machine.TransmitBlock(static_cast<int>(message.size()), message.data(), false)) {
    why = "transmit error!";
    fe.LogLine(why);
    return false;
  }
  return true;
}

// The programs a .prg file holds, numbered as they are sent; none when the
// file cannot be read so far (the send then says why).
std::vector<NamedIndex> ProgramsOfPrg(ByteSource& file) {
  std::vector<PrgEntryName> names;
  std::vector<NamedIndex> programs;
  if (ReadNamesInPrgFile(&file, names) == 0) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      programs.push_back({names[i].name, static_cast<int>(i)});
    }
  }
  return programs;
}

}  // namespace

namespace {

// Sends the programs of an open .prg file once they are all checked, and
// waits until the last has left the transmit queue. The number sent, or -1
// after saying why; `sending` tells whether anything went to the sampler.
int SendEachProgram(Machine& machine, ByteSource& file, ProgramsTransfer& out, bool& sending) {
  Frontend& fe = machine.frontend();
  try {
    machine.port().FlushOut();
    std::string progress;
    fe.TransferStarted(kProgramsItem, 0);
    const int sent = ReadPrgForSending(
        file, fe,
        [&](int index, int count, std::span<const uint8_t> message) {
          sending = true;
          if (!SendOneProgram(machine, index, message, out.transferred, out.why)) {
            return false;
          }
          Dot(progress, fe);
          fe.TransferProgress(static_cast<std::size_t>(index) + 1, static_cast<std::size_t>(count));
          return true;
        },
        out.why);
    // The sampler sends no acknowledgement: the programs have arrived only
    // once the last byte has left the transmit queue.
    if (sent >= 0 && machine.DrainTransmit() != 0) {
      out.why = "transmit error!";
      fe.LogLine(out.why);
      return -1;
    }
    return sent;
  } catch (const std::exception& e) {
    fe.LogLine("exception thrown while sending programs!");
    fe.LogLine(e.what());
    out.why = e.what();
    return -1;
  }
}

}  // namespace

ProgramsTransfer SendPrgPrograms(Machine& machine, const std::filesystem::path& path) {
  ProgramsTransfer out;
  out.result = -1;
  Frontend& fe = machine.frontend();
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    out.refused = true;
    return out;
  }
  RandomAccessFile file;
  if (!file.Open(path, RandomAccessFile::Mode::kRead)) {
    out.why = "can't open file to read: \"" + path.string() + "\"";
    fe.LogLine(out.why);
    out.refused = true;
    return out;
  }
  out.programs = ProgramsOfPrg(file);
  bool sending = false;
  int sent = -1;
  {
    const EndOfTransfer endOfTransfer{fe};
    sent = SendEachProgram(machine, file, out, sending);
  }
  file.Close();
  if (sent < 0) {
    // Refused by the checks of the file: nothing went to the sampler.
    out.refused = !sending;
    fe.LogLine("unable to write programs...");
    return out;
  }
  // The last programs have left the queue only now.
  out.transferred = sent;
  out.result = sent;
  fe.LogLine(std::to_string(sent) + " programs successfully sent!");
  return out;
}

bool SendPrgFile(Machine& machine, const std::filesystem::path& path) {
  return SendPrgPrograms(machine, path).result >= 0;
}

}  // namespace s9
