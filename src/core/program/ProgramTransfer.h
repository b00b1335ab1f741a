// SPDX-License-Identifier: GPL-3.0-or-later
// Moving whole programs between the sampler and the computer: one program into
// the receive buffer, all programs into a .prg file, and a .prg file's programs back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/io/File.h"
#include "core/link/Machine.h"

namespace s9 {

class ByteSource;
class Frontend;
class Machine;

// Asks for program `number`; the message is left in the Machine's receive
// buffer (Received()) with byte 5 set to `number`. Its length (225..4565), or
// -1 after logging why.
int GetProgram(Machine& machine, int number);
// The same; `why` gets the reason of a failure in the words the log gave it.
int GetProgram(Machine& machine, int number, std::string& why);

// Receives every program in the catalog into a .prg file at `path`. The file
// is written under a temporary name that replaces `path` only when every
// program arrived, so a failure neither leaves a partial file nor destroys a
// file the user had; an existing file is replaced only when the user has
// confirmed it. The number of programs, or one of the codes below.
constexpr int kGetProgramsFailed = -1;      // logged
constexpr int kGetProgramsNoFile = -2;      // cannot be created, or may not be replaced
constexpr int kGetProgramsNone = -5;        // the sampler holds no programs (nothing logged)
constexpr int kGetProgramsMagicWrite = -6;  // failed writes, each of one part of the file
constexpr int kGetProgramsCountWrite = -7;
constexpr int kGetProgramsShort = -8;  // a program shorter than any program message
constexpr int kGetProgramsLengthWrite = -9;
constexpr int kGetProgramsMessageWrite = -10;
constexpr int kGetProgramsFinish = -11;      // the trailer, closing or the final rename
constexpr int kGetProgramsException = -100;  // logged with the exception's text
int GetPrograms(Machine& machine, const std::filesystem::path& path,
                ExistingFile existing = ExistingFile::kReplace);

// What a transfer of the programs came to, for the caller that reports it:
// the number of programs or a code, why it failed (in the words the log or
// the message gave it; empty when nothing was said), and the programs as far
// as they are known (number and name), the first `transferred` of them done.
struct ProgramsTransfer {
  int result = 0;
  std::string why;
  std::vector<NamedIndex> programs;
  int transferred = 0;
  // Nothing was asked of the sampler or sent to it: the file was refused.
  bool refused = false;
};

// GetPrograms, with what it came to.
ProgramsTransfer ReceiveProgramsFile(Machine& machine, const std::filesystem::path& path,
                                     ExistingFile existing);

// Walks the entries of a .prg file for sending: checks trailer, magic, count
// and every entry (as the sampler would check a program message) before the
// first is handed over, logging the reason when one is bad; then hands each
// message with its program number rewritten to its position to `send`, with
// the number of programs in the file; `send` returns false to stop. The
// number of programs handed over, or -1 (logged).
int ReadPrgForSending(
    ByteSource& file, Frontend& frontend,
    const std::function<bool(int index, int count, std::span<const uint8_t>)>& send);
// The same; `why` gets the logged reason when the file is refused.
int ReadPrgForSending(
    ByteSource& file, Frontend& frontend,
    const std::function<bool(int index, int count, std::span<const uint8_t>)>& send,
    std::string& why);

// Sends every program of a .prg file as programs 0..N-1. Logs every outcome;
// true when every program has left the transmit queue.
bool SendPrgFile(Machine& machine, const std::filesystem::path& path);
// SendPrgFile, with what it came to: `result` the number of programs sent or
// -1; `programs` the file's programs by the numbers they are sent as; busy
// (another command holds the line) is refused with why empty.
ProgramsTransfer SendPrgPrograms(Machine& machine, const std::filesystem::path& path);

}  // namespace s9
