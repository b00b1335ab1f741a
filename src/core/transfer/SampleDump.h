// SPDX-License-Identifier: GPL-3.0-or-later
// Receiving a sample dump from the sampler into a .aki or WAV file.
//
// The computer asks for the sample's header, sends function 5 and the dump
// request, and receives a 19-byte dump header and then one 122-byte packet per
// ACK: the first ACK acknowledges the header, each later one the packet before
// it. Packets carry the words as offset-binary values cut into 7-bit bytes,
// most significant first; the computer unpacks each packet and writes it at
// once, so a sample is never held in memory whole.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/File.h"
#include "core/link/Protocol.h"
#include "core/sample/SampParms.h"
#include "core/sample/SampleWords.h"

namespace s9 {

class Machine;

// How received samples are saved.
struct ReceiveOptions {
  // WAV files of 16-bit words, which every program reads, instead of the
  // sampler's own 12-bit width; a backup also saves each sample as such a WAV
  // file beside its .aki file.
  bool write16BitWavs = false;

  bool operator==(const ReceiveOptions&) const = default;
};

// The whole receive of the sample with this catalog index into `path`: ".aki"
// (in any case) writes a .aki file, anything else WAV. The sample is received
// into "<path>.tmp", which takes the place of `path` only once it is complete.
// An existing file at `path` is refused, or, when the user has confirmed it,
// replaced in one step; on any failure it stays as it was. Returns the size of
// the file written, or -1; then `why`, when given, holds the line that said
// what went wrong (as the log has it), or stays empty when the line to the
// sampler told it only in the log. `headerRead`, when given, is the sample's
// header message as the sampler has just sent it: it is not asked for again.
int GetSample(Machine& machine, const std::filesystem::path& path, int index,
              ExistingFile existing = ExistingFile::kRefuse, const ReceiveOptions& options = {},
              std::string* why = nullptr,
              const std::array<uint8_t, kSampleHeaderLength>* headerRead = nullptr);

// Sends the dump request and receives the dump header into `header`.
int RequestDumpHeader(Machine& machine, int index, std::array<uint8_t, kDumpHeaderLength>& header,
                      std::string* why = nullptr);

// Receives every packet into `sink` (its Begin done, its Finish not): returns
// the bytes it took (with a WAV pad byte), or -1, with `why` as GetSample's.
int get_samp_data(Machine& machine, const SampParms& rec, SampleSink& sink,
                  std::string* why = nullptr);

// The dump under way into a .aki file or a WAV file (of 16-bit words with
// `sixteenBits`): the file's head, every packet, the file's tail. Returns the
// file size, or -1.
int GetAsAkiFile(Machine& machine, OutputFile& file, const SampParms& rec);
int GetAsWavFile(Machine& machine, OutputFile& file, const SampParms& rec, bool sixteenBits);

// Receives one packet and unpacks its w words into `out` (w * t bytes).
int get_comm_samp_data(Machine& machine, uint8_t* out, const WordLayout& layout, bool wav,
                       int block, std::string* why = nullptr);

// Receives the sample with this catalog index from the sampler, as a receive
// into a .aki file does (the log shows its progress; Escape stops it), through
// a temporary file in `folder` that is removed afterwards. 0, or -1 (the log
// says why).
int ReceiveSampleWords(Machine& machine, int index, const std::filesystem::path& folder,
                       std::vector<int16_t>& words);

}  // namespace s9
