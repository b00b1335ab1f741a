// SPDX-License-Identifier: GPL-3.0-or-later
// Moving whole programs between the sampler and the computer: one program into
// TempArray, all programs into a .prg file, and a .prg file's programs back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "core/io/File.h"

namespace s9 {

class ByteSource;
class Frontend;
class Machine;

// Asks for program `number`; the message is left in TempArray with byte 5 set
// to `number`. Its length (225..4565), or -1 after logging why.
int GetProgram(Machine& machine, int number);

// Receives every program in the catalog into a .prg file at `path`. The file
// is written under a temporary name that replaces `path` only when every
// program arrived, so a failure neither leaves a partial file nor destroys a
// file the user had; an existing file is replaced only when the user has
// confirmed it. The number of programs, or: -1 logged; -2 the file cannot be
// created (or exists and may not be replaced); -5 no programs;
// -6/-7/-9/-10/-11 failed writes; -8 a short program.
int GetPrograms(Machine& machine, const std::filesystem::path& path,
                ExistingFile existing = ExistingFile::kReplace);

// Walks the entries of a .prg file for sending: checks trailer, magic, count
// and every entry (as the sampler would check a program message) before the
// first is handed over, logging the reason when one is bad; then hands each
// message with its program number rewritten to its position to `send`, with
// the number of programs in the file; `send` returns false to stop. The
// number of programs handed over, or -1 (logged).
int ReadPrgForSending(
    ByteSource& file, Frontend& frontend,
    const std::function<bool(int index, int count, std::span<const uint8_t>)>& send);

// Sends every program of a .prg file as programs 0..N-1. Logs every outcome;
// true when every program has left the transmit queue.
bool SendPrgFile(Machine& machine, const std::filesystem::path& path);

}  // namespace s9
