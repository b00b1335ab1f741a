// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/transfer/SampleDump.h"

#include <algorithm>
#include <exception>
#include <span>
#include <string>
#include <system_error>

#include "core/codec/S9utils.h"
#include "core/formats/AkiFile.h"
#include "core/formats/SoundFiles.h"
#include "core/formats/WavExport.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/TransferEstimate.h"
#include "core/sound/Waveform.h"

namespace s9 {

namespace {

// What the line logs for a receive the user stopped.

// Logs the line and keeps it as the reason, when one is asked for.
void Say(Frontend& fe, std::string* why, const std::string& text) {
  fe.LogLine(text);
  if (why != nullptr) {
    *why = text;
  }
}

// A step on the line failed after saying so in the log only: a stop is
// named; anything else stays unnamed.
void LineFailed(const Machine& machine, std::string* why) {
  if (why == nullptr) {
    return;
  }
  if (machine.StopRequested()) {
    *why = kReceiveStoppedLine;
  } else if (!machine.ReceiveFailure().empty()) {
    *why = machine.ReceiveFailure();
  }
}

}  // namespace

int RequestDumpHeader(Machine& machine, int index, std::array<uint8_t, kDumpHeaderLength>& header,
                      std::string* why) {
  if (!machine.SendDumpRequest(index, true)) {
    LineFailed(machine, why);
    return -1;
  }
  const int r = machine.receive(static_cast<int>(kDumpHeaderLength));
  if (r == kReceiveSilent) {
    Say(machine.frontend(), why, "timeout receiving sample header!");
    return -1;
  }
  if (r != 0) {
    LineFailed(machine, why);
    return -1;
  }
  std::copy_n(machine.Received().begin(), kDumpHeaderLength, header.begin());
  return 0;
}

int get_comm_samp_data(Machine& machine, uint8_t* out, const WordLayout& layout, bool wav,
                       int block, std::string* why) {
  Frontend& fe = machine.frontend();
  try {
    const int r = machine.receive(static_cast<int>(kDataPacketLength));
    if (r == kReceiveSilent) {
      Say(fe, why,
          "receive timeout at block " + std::to_string(block + 1) + "... expected " +
              std::to_string(static_cast<int>(kDataPacketLength)) + " bytes, got " +
              std::to_string(machine.Received().size()));
      return -1;
    }
    if (r != 0) {
      LineFailed(machine, why);
      return -1;
    }
    const uint8_t* data = &machine.Received()[1];  // after the block number
    uint8_t checksum = 0;
    for (int i = 0; i < layout.wordsPerPacket; ++i) {
      const uint8_t* raw = data + i * layout.rawBytes;
      for (int j = 0; j < layout.rawBytes; ++j) {
        checksum ^= raw[j];
      }
      FileWord(UnpackWord(raw, layout), layout, wav, out + i * layout.fileBytes);
    }
    if (checksum != data[kPacketDataBytes]) {
      Say(fe, why, "bad checksum! (block=" + std::to_string(block + 1) + ")");
      return -1;
    }
    return 0;
  } catch (const std::exception& e) {
    fe.LogLine("exception thrown in get_comm_samp_data()!");
    Say(fe, why, e.what());
    return -1;
  }
}

int get_samp_data(Machine& machine, const SampParms& rec, SampleSink& sink, std::string* why) {
  Frontend& fe = machine.frontend();
  try {
    const WordLayout& layout = sink.Layout();
    const bool wav = sink.WavWords();
    if (!layout.Fits()) {
      Say(fe, why,
          "can't fit expected samples into 120 byte packets: " + std::to_string(layout.rawBytes));
      return -1;
    }
    const std::size_t w = static_cast<std::size_t>(layout.wordsPerPacket);
    const std::size_t t = static_cast<std::size_t>(layout.fileBytes);
    const uint64_t expected = rec.length;
    std::vector<uint8_t> packet(w * t);
    fe.LogDetail("bits per sample-word: " + std::to_string(layout.bits));
    fe.LogDetail("raw bytes per word from sampler: " + std::to_string(layout.rawBytes));
    fe.LogDetail("target bytes per word: " + std::to_string(layout.fileBytes));
    fe.LogDetail("words per sampler packet: " + std::to_string(layout.wordsPerPacket));

    const std::size_t totalPackets = static_cast<std::size_t>((expected + w - 1) / w);
    const int progressEvery = PacketsPerProgressDot(expected);
    std::string progress;
    int block = 0;
    uint64_t received = 0;
    uint64_t written = 0;
    fe.TransferStarted(NameText(rec.name), kDataPacketLength);
    // The first ACK acknowledges the dump header, each later one the packet
    // before it; one ACK follows the last packet. It goes out as soon as the
    // packet has passed its checks, so the sampler is sending the next one
    // while this one is logged and written to the file.
    bool acknowledged = machine.SendHandshake(ACK);
    while (acknowledged && received < expected) {
      if (get_comm_samp_data(machine, packet.data(), layout, wav, block, why) != 0) {
        return -1;
      }
      received += w;
      acknowledged = machine.SendHandshake(ACK);
      if (block % progressEvery == 0) {
        progress += '.';
        fe.LogLine(progress);
      }
      fe.TransferProgress(static_cast<std::size_t>(block) + 1, totalPackets);
      // The last packet is padded; its surplus words are not part of the sample.
      const uint64_t surplus = received > expected ? received - expected : 0;
      const std::size_t bytes = static_cast<std::size_t>((w - surplus) * t);
      if (!sink.Put(std::span(packet).first(bytes))) {
        Say(fe, why, "error writing sample data to file! (block=" + std::to_string(block) + ")");
        return -1;
      }
      written += bytes;
      ++block;
    }
    if (received < expected) {
      if (received == 0) {
        Say(fe, why, "no sample data received!");
        return -1;
      }
      fe.LogLine("sample dump ended early: expected " + std::to_string(expected) +
                 " words, received " + std::to_string(received));
    }
    if (wav && written % 2 != 0) {
      const uint8_t pad = 0;
      if (!sink.Put(std::span(&pad, 1))) {
        Say(fe, why, "error writing padding-byte to file!");
        return -1;
      }
      ++written;
    }
    return static_cast<int>(written);
  } catch (const std::exception& e) {
    fe.LogLine("exception thrown in get_samp_data()!");
    Say(fe, why, e.what());
    return -1;
  }
}

namespace {

// The head, every packet, the tail: each file's own writer says what its head
// and tail are and how it stores a word.
int ReceiveInto(Machine& machine, const SampParms& rec, SampleSink& sink, std::string* why) {
  if (!sink.Begin()) {
    return -1;
  }
  const int wordBytes = get_samp_data(machine, rec, sink, why);
  if (wordBytes < 0) {
    return -1;
  }
  return sink.Finish(wordBytes);
}

// The sample's header (its name, its length), then, for a sample that holds
// words, the dump into `file`. `status` is negative once the sampler has to be
// told the dump is off; the result is the file's size or -1.
int ReceiveDump(Machine& machine, OutputFile& file, const std::filesystem::path& path, int index,
                const ReceiveOptions& options, int& status, std::string* why,
                const std::array<uint8_t, kSampleHeaderLength>* headerRead) {
  Frontend& fe = machine.frontend();
  status = headerRead != nullptr ? 0 : machine.LoadSampParmsToTempArray(index);
  if (status < 0) {
    ReportSampParmsError(status, fe);
    if (why != nullptr) {
      *why = SampParmsErrorText(status);
    }
    if (const std::string exception = machine.TakeExceptionText(); !exception.empty()) {
      Say(fe, why, exception);
    }
    if (why != nullptr && why->empty()) {
      LineFailed(machine, why);
    }
    return -1;
  }
  std::array<uint8_t, kSampleHeaderLength> sampleHeader{};
  if (headerRead != nullptr) {
    sampleHeader = *headerRead;
  } else {
    std::copy_n(machine.Received().begin(), kSampleHeaderLength, sampleHeader.begin());
  }
  SampParms header;
  SampParmsFromArray(sampleHeader, header);
  if (header.length == 0) {
    // A sample of no words (a send cut short right after its dump header
    // leaves one) has nothing to receive, and a file of none could never be
    // sent back: no dump is asked for and no file kept.
    Say(fe, why,
        "sample " + std::to_string(index) + " \"" + TrimTrailingBlanks(NameText(header.name)) +
            "\" holds no words: nothing to save");
    return -1;
  }
  if (!machine.SendRequest(0, kFuncSampleTransferStart, true)) {
    LineFailed(machine, why);
    return -1;
  }
  machine.DelayMs(kLeadDelayMs);
  std::array<uint8_t, kDumpHeaderLength> dumpHeader{};
  if (RequestDumpHeader(machine, index, dumpHeader, why) != 0) {
    return -1;
  }
  SampParms rec;
  DumpHeaderToSampParms(dumpHeader, rec);
  SampParmsFromArray(sampleHeader, rec);
  PrintSampParms(rec, false, fe);
  if (IsAkiFileName(path)) {
    AkiFileWriter writer(file, rec, fe);
    status = ReceiveInto(machine, rec, writer, why);
  } else {
    WavFileWriter writer(file, rec, fe, options.write16BitWavs);
    status = ReceiveInto(machine, rec, writer, why);
  }
  return status;
}

// The sampler is told the dump is over whatever happened: after a failure it
// is told to abort first, and what it still sends is let go by.
void EndDump(Machine& machine, int status) {
  Frontend& fe = machine.frontend();
  try {
    if (status < 0) {
      machine.SendHandshake(ASD);
      fe.LogLine("aborted sample-dump: " + std::to_string(status));
      // The sampler may be half-way through a packet; its tail must not be
      // read as the reply to the next command.
      machine.DiscardUntilQuiet();
    }
    machine.SendRequest(0, kFuncSampleTransferEnd, true);
  } catch (const std::exception& e) {
    fe.LogLine(e.what());
  }
}

// The received file takes the target's place, or the temporary file goes.
// -1 when the file could not be put in place (the received one stays under
// its temporary name), else `result`.
int PutInPlace(Frontend& fe, FileReplacement& replacement, const std::filesystem::path& path,
               int result, std::string* why) {
  const std::filesystem::path& tmp = replacement.TempPath();
  std::error_code ec;
  if (!std::filesystem::exists(tmp, ec)) {
    return result;
  }
  if (result < 0) {
    if (replacement.Discard()) {
      fe.LogLine("deleted temporary file...");
    } else {
      fe.LogLine("unable to delete temporary file: \"" + tmp.string() + "\"");
    }
    return result;
  }
  const std::error_code moved = replacement.Commit();
  if (!moved) {
    fe.LogLine("temporary file renamed to: \"" + path.string() + "\"");
    return result;
  }
  // The old file (or one that appeared meanwhile) stays; so does the
  // received sample, under the temporary name.
  replacement.KeepTemporaryFile();
  fe.LogLine("unable to rename temporary file: \"" + tmp.string() + "\"");
  fe.LogLine("to: \"" + path.string() + "\"");
  Say(fe, why, DescribeFileError(moved, path, FileStep::kReplace));
  return -1;
}

}  // namespace

int GetAsAkiFile(Machine& machine, OutputFile& file, const SampParms& rec) {
  AkiFileWriter writer(file, rec, machine.frontend());
  return ReceiveInto(machine, rec, writer, nullptr);
}

int GetAsWavFile(Machine& machine, OutputFile& file, const SampParms& rec, bool sixteenBits) {
  WavFileWriter writer(file, rec, machine.frontend(), sixteenBits);
  return ReceiveInto(machine, rec, writer, nullptr);
}

int GetSample(Machine& machine, const std::filesystem::path& path, int index, ExistingFile existing,
              const ReceiveOptions& options, std::string* why,
              const std::array<uint8_t, kSampleHeaderLength>* headerRead) {
  Frontend& fe = machine.frontend();
  std::string said;
  if (why == nullptr) {
    why = &said;
  }
  why->clear();
  if (path.empty()) {
    Say(fe, why, "sPath is empty in GetSample()!");
    return -1;
  }
  // Received beside the target (into "<path>.tmp", or the next free name
  // when that is taken; through a link, beside the link's file), which it
  // replaces in one step once complete. A device, pipe or folder at the path
  // is never replaced, asked or not.
  FileReplacement replacement(path, existing);
  if (const std::error_code ec = replacement.Prepare()) {
    *why = ec == std::errc::file_exists
               ? "File already exists, delete or move it first!\n(\"" + path.string() + "\")"
               : DescribeFileError(ec, path, FileStep::kReplace);
    fe.ShowMessage(*why);
    return -1;
  }
  const std::filesystem::path& tmp = replacement.TempPath();
  OutputFile file;
  if (!replacement.Create(file)) {
    fe.LogLine("Unable to create temp file: \"" + tmp.string() + "\"!");
    Say(fe, why, DescribeFileError(file.Error(), tmp, FileStep::kCreate));
    return -1;
  }

  int status = -1;
  int result = -1;
  try {
    result = ReceiveDump(machine, file, path, index, options, status, why, headerRead);
  } catch (const std::exception& e) {
    fe.LogLine("exception thrown in GetSample()!");
    Say(fe, why, e.what());
    result = -1;
  }
  fe.TransferEnded();

  // Clean-up, on every way out: the sampler is told the dump is over whatever
  // happened, and the temporary file is either moved into place or deleted.
  if (!file.Close()) {
    result = -1;
  }
  if (file.Error()) {
    Say(fe, why, DescribeFileError(file.Error(), tmp, FileStep::kWrite));
  }
  EndDump(machine, status);
  return PutInPlace(fe, replacement, path, result, why);
}

int ReceiveSampleWords(Machine& machine, int index, const std::filesystem::path& folder,
                       std::vector<int16_t>& words) {
  // The receive into a .aki file already does everything a dump needs (the
  // handshakes, Escape, telling the sampler when it stops); its file is read
  // back and removed.
  const std::filesystem::path path = folder / ("sample-" + std::to_string(index) + ".aki");
  const int size = GetSample(machine, path, index, ExistingFile::kReplace);
  int result = size < 0 ? -1 : ReadAkiWords(path, words) == 0 ? 0 : -1;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return result;
}

}  // namespace s9
