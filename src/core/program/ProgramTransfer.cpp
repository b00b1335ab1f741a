// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/ProgramTransfer.h"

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
  Frontend& fe = machine.frontend();
  try {
    if (!machine.SendRequest(static_cast<uint8_t>(number), kFuncRequestProgram, true)) {
      fe.LogLine("transmit timeout!");
      return -1;
    }
    const int r = machine.receive(0);
    if (r == kReceiveSilent) {
      fe.LogLine("receive timeout!");
    }
    if (r != 0) {
      return -1;
    }
    const std::span<const uint8_t> msg = machine.Received();
    const std::size_t length = msg.size();
    if (length < kMinProgramMessageLength) {
      fe.LogLine("insufficient bytes received: " + std::to_string(length));
      return -1;
    }
    if (msg[3] != kFuncProgram || msg[4] != kModelS900) {
      fe.LogLine("invalid programs header! (1)");
      return -1;
    }
    // The stored program carries the number it was asked for; byte 5 lies
    // outside the checksum.
    machine.PatchReceived(kProgramNumberOffset, static_cast<uint8_t>(number));
    if (msg[length - 1] != EEX) {
      fe.LogLine("expected EEX, got: " + std::to_string(msg[length - 1]));
      return -1;
    }
    if (XorChecksum(msg.data(), kChecksumStart, length - 2) != msg[length - 2]) {
      fe.LogLine("bad checksum for program " + std::to_string(number) + "!");
      return -1;
    }
    const int keygroups = ProgramKeygroupCount(msg);
    fe.LogLine("program " + std::to_string(number) + " has " + std::to_string(keygroups) +
               (keygroups == 1 ? " keygroup..." : " keygroups..."));
    return static_cast<int>(length);
  } catch (const std::exception& e) {
    fe.LogLine(e.what());
    return -100;
  }
}

int GetPrograms(Machine& machine, const std::filesystem::path& path, ExistingFile existing) {
  Frontend& fe = machine.frontend();
  const EndOfTransfer endOfTransfer{fe};
  // The programs are received into a file beside the target, which takes its
  // place in one step only once it is complete (through a link, the link's
  // file; never a device, pipe or folder).
  FileReplacement replacement(path, existing);
  RandomAccessFile file;
  const auto fail = [&](int code) {
    file.Close();
    if (file.Error()) {
      fe.LogLine(DescribeFileError(file.Error(), replacement.TempPath(), FileStep::kWrite));
    }
    replacement.Discard();
    return code;
  };
  try {
    if (const std::error_code ec = replacement.Prepare()) {
      if (ec == std::errc::file_exists) {
        fe.ShowMessage("File already exists, delete or move it first!\n(\"" + path.string() +
                       "\")");
      } else {
        fe.ShowMessage(DescribeFileError(ec, path, FileStep::kReplace));
      }
      return kGetProgramsNoFile;
    }
    if (!replacement.Create(file)) {
      fe.LogLine(DescribeFileError(file.Error(), replacement.TempPath(), FileStep::kCreate));
      return kGetProgramsNoFile;
    }
    Catalog programs;
    const int catalog = machine.GetCatalog(false, false, programs);
    if (catalog != 0) {
      if (catalog >= kCatalogBadLength && catalog <= kCatalogNotSent) {
        machine.LogCatalogError(catalog);
      } else {
        fe.LogLine("catalog error!");
      }
      return fail(kGetProgramsFailed);
    }
    const int count = static_cast<int>(programs.programs.size());
    if (count == 0) {
      return fail(kGetProgramsNone);
    }
    fe.LogLine("reading " + std::to_string(count) + " programs from S950/S900...");
    PrgWriter writer(file);
    if (!writer.WriteMagic()) {
      return fail(kGetProgramsMagicWrite);
    }
    if (!writer.WriteCount(static_cast<uint32_t>(count))) {
      return fail(kGetProgramsCountWrite);
    }
    std::string progress;
    // Program messages differ in length with their keygroups.
    fe.TransferStarted(kProgramsItem, 0);
    for (int i = 0; i < count; ++i) {
      const int length = GetProgram(machine, programs.programs[static_cast<std::size_t>(i)].index);
      if (length == -1) {
        return fail(kGetProgramsFailed);
      }
      if (length < static_cast<int>(kMinProgramMessageLength)) {
        return fail(kGetProgramsShort);
      }
      if (!writer.WriteLength(static_cast<uint32_t>(length))) {
        return fail(kGetProgramsLengthWrite);
      }
      if (!writer.WriteMessage(
              std::span(machine.Received().data(), static_cast<std::size_t>(length)))) {
        return fail(kGetProgramsMessageWrite);
      }
      Dot(progress, fe);
      fe.TransferProgress(static_cast<std::size_t>(i) + 1, static_cast<std::size_t>(count));
    }
    if (!writer.WriteTrailer() || !file.Close()) {
      return fail(kGetProgramsFinish);
    }
    // Only a complete file takes the place of what was at the path, in one
    // step, so a failure never leaves half of either.
    if (const std::error_code ec = replacement.Commit()) {
      fe.LogLine("unable to rename temporary file: \"" + replacement.TempPath().string() + "\"");
      fe.LogLine("to: \"" + path.string() + "\"");
      fe.LogLine(DescribeFileError(ec, path, FileStep::kReplace));
      return fail(kGetProgramsFinish);
    }
    return count;
  } catch (const std::exception& e) {
    fe.LogLine(e.what());
    return fail(kGetProgramsException);
  }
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
  const char* const kCorrupt = "file is corrupt or not the right kind...";
  const uint64_t size = file.Size();
  uint32_t value = 0;
  if (size < kPrgTrailerLength || !file.ReadU32(size - kPrgTrailerLength, value)) {
    fe.LogLine(kCorrupt);
    return -1;
  }
  if (value != size) {
    fe.LogLine("file is either corrupt or not a valid .prg file!");
    return -1;
  }
  if (!file.ReadU32(0, value)) {
    fe.LogLine(kCorrupt);
    return -1;
  }
  if (value != kPrgMagic) {
    fe.LogLine("file is not a .prg programs file for the S950/S900!");
    return -1;
  }
  uint32_t count = 0;
  if (!file.ReadU32(4, count)) {
    fe.LogLine(kCorrupt);
    return -1;
  }
  if (count == 0) {
    fe.LogLine("no programs in file!");
    return -1;
  }
  // Programs are sent as numbers 0..N-1 in a 7-bit byte, and the sampler
  // holds no more than this many.
  if (count > static_cast<uint32_t>(kCatalogRows)) {
    fe.LogLine("too many programs in file: " + std::to_string(count) +
               " (the sampler holds at most " + std::to_string(kCatalogRows) + ")!");
    return -1;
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
        fe.LogLine(kCorrupt);
        return -1;
      }
      if (length > kMaxProgramMessageLength) {
        fe.LogLine("error, progSize > bufSize at index: " + index);
        return -1;
      }
      // A program message is never shorter than one keygroup's; a shorter
      // entry (zero included) means the file is damaged from here on.
      if (length < kMinProgramMessageLength || !file.ReadAt(pos + 4, buffer.data(), length)) {
        fe.LogLine("file is corrupt... (index=" + index + ")");
        return -1;
      }
      const std::span<uint8_t> message(buffer.data(), length);
      if (message[0] != BEX) {
        fe.LogLine("buffer does not contain BEX! (index=" + index + ")");
        return -1;
      }
      if (message[length - 1] != EEX) {
        fe.LogLine("buffer does not contain EEX! (index=" + index + ")");
        return -1;
      }
      if (!sending) {
        if (const std::string fault = ProgramMessageFault(message); !fault.empty()) {
          fe.LogLine("program at index " + index + " is damaged (" + fault +
                     "); nothing was sent.");
          return -1;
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

bool SendPrgFile(Machine& machine, const std::filesystem::path& path) {
  Frontend& fe = machine.frontend();
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    return false;
  }
  RandomAccessFile file;
  if (!file.Open(path, RandomAccessFile::Mode::kRead)) {
    fe.LogLine("can't open file to read: \"" + path.string() + "\"");
    return false;
  }
  int sent = -1;
  const EndOfTransfer endOfTransfer{fe};
  try {
    machine.port().FlushOut();
    std::string progress;
    fe.TransferStarted(kProgramsItem, 0);
    sent = ReadPrgForSending(file, fe, [&](int index, int count, std::span<const uint8_t> message) {
      fe.ProcessEvents();
      // The sampler sends no acknowledgement, so this pause is the only pacing.
      machine.DelayMs(kStoreDelayMs);
      // The previous program leaves the queue first, so that a stop request
      // made meanwhile is seen before the next one goes out.
      const bool drained = machine.WaitTxCom(machine.TimeoutSeconds(), 0) == 0;
      if (machine.StopRequested()) {
        fe.LogLine("user aborted transmit!");
        return false;
      }
      if (!drained ||
          !machine.TransmitBlock(static_cast<int>(message.size()), message.data(), false)) {
        fe.LogLine("transmit error!");
        return false;
      }
      Dot(progress, fe);
      fe.TransferProgress(static_cast<std::size_t>(index) + 1, static_cast<std::size_t>(count));
      return true;
    });
    // The sampler sends no acknowledgement: the programs have arrived only
    // once the last byte has left the transmit queue.
    if (sent >= 0 && machine.DrainTransmit() != 0) {
      fe.LogLine("transmit error!");
      sent = -1;
    }
  } catch (const std::exception& e) {
    fe.LogLine("exception thrown while sending programs!");
    fe.LogLine(e.what());
    sent = -1;
  }
  file.Close();
  if (sent < 0) {
    fe.LogLine("unable to write programs...");
    return false;
  }
  fe.LogLine(std::to_string(sent) + " programs successfully sent!");
  return true;
}

}  // namespace s9
