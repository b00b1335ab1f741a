// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sample/SampParms.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/codec/FieldIo.h"
#include "core/link/Frontend.h"
#include "core/sample/DumpHeader.h"

namespace s9 {

namespace {

// The header message around its fields.
constexpr std::size_t kSampleNumberOffset = 5;
constexpr std::size_t kChecksumOffset = 127;
constexpr std::size_t kEexOffset = 128;

// The flags travel in the header message as a byte each: the velocity
// crossfade as 0xFF (on) or 0x00, the waveform as 'R' (reversed) or 'N'.
constexpr uint8_t kCrossfadeOn = 0xFF;
constexpr uint8_t kCrossfadeOff = 0x00;
constexpr uint8_t kWaveformReversed = 'R';
constexpr uint8_t kWaveformNormal = 'N';
constexpr uint8_t kFlagsInMessage = kFlagVelocityCrossfade | kFlagReverse;

// One bit of `flags` as a byte of its own: `on` when set, `off` when clear;
// any byte but `on` reads as clear. Decoded, the record's flags say what the
// message says and no more: bits that have no byte in the message are dropped.
template <class Flags>
struct FlagByte {
  using Wire = uint8_t;
  Flags& flags;
  uint8_t bit;
  uint8_t on;
  uint8_t off;

  Wire ToWire() const { return (flags & bit) != 0 ? on : off; }
  void FromWire(Wire stored) const {
    flags = static_cast<uint8_t>((flags & kFlagsInMessage & ~bit) | (stored == on ? bit : 0));
  }
};
template <class Flags>
FlagByte(Flags&, uint8_t, uint8_t, uint8_t) -> FlagByte<Flags>;

// The fields of the 129-byte header message at their offsets. Bits per word
// and period are not among them: only a dump header carries those. The name
// keeps, behind its NUL, the blanks it was trimmed of, and a .aki file stores
// them.
template <class Rec, class Io>
void VisitHeaderMessage(Rec& rec, const Io& io) {
  io(7, NameAsReceived{rec.name});
  io(27, rec.undefinedDD_27);
  io(35, rec.undefinedDW_35);
  io(39, rec.length);
  io(47, rec.frequency);
  io(51, rec.pitch);
  io(55, StoredAs<int16_t>(rec.loudnessOffset));  // -50..+50 in a 16-bit word
  io(59, rec.loopingMode);
  io(61, rec.reservedDB_61);
  io(63, rec.end);
  io(71, rec.start);
  io(79, rec.loopLength);
  io(87, rec.reservedDW_87);
  io(91, FlagByte{rec.flags, kFlagVelocityCrossfade, kCrossfadeOn, kCrossfadeOff});
  io(93, FlagByte{rec.flags, kFlagReverse, kWaveformReversed, kWaveformNormal});
  io(95, rec.undefinedDD_95);
  io(103, rec.undefinedDD_103);
  io(111, rec.undefinedDD_111);
  io(119, rec.undefinedDD_119);
}

// The fields of the 72-byte record (and of a .aki file, after the magic) at
// their offsets, little-endian. The bytes between them (45..47 after the
// name's eleven, and 68) are zero.
template <class Rec, class Io>
void VisitRecord(Rec& rec, const Io& io) {
  io(0, rec.start);
  io(4, rec.end);
  io(8, rec.loopLength);
  io(12, rec.frequency);
  io(14, rec.reservedDW_87);
  io(16, rec.pitch);
  io(18, rec.undefinedDW_35);
  io(20, rec.length);
  io(24, rec.period);
  io(28, rec.undefinedDD_95);
  io(32, rec.bitsPerWord);
  io(34, rec.name);
  io(48, rec.undefinedDD_27);
  io(52, rec.undefinedDD_103);
  io(56, rec.undefinedDD_111);
  io(60, rec.undefinedDD_119);
  io(64, rec.loudnessOffset);
  io(69, rec.reservedDB_61);
  io(70, rec.flags);
  io(71, rec.loopingMode);
}

}  // namespace

void SampParmsFromArray(ConstSampleHeaderMessage msg, SampParms& rec) {
  VisitHeaderMessage(rec, FieldDecoder{msg.data()});
}

void SampParmsToArray(SampParms& rec, int sampleNumber, SampleHeaderMessage msg) {
  // The loop starts loopLength words before the end point, and never before
  // the first word.
  rec.loopLength = std::min(rec.loopLength, rec.end);
  uint8_t* m = msg.data();
  std::fill(msg.begin(), msg.end(), uint8_t{0});
  PutExclusiveHeader(kFuncSampleHeader, m);
  m[kSampleNumberOffset] = sampleNumber & 0x7F;
  m[kSampleNumberOffset + 1] = (sampleNumber >> 7) & 0x7F;
  VisitHeaderMessage(std::as_const(rec), FieldEncoder{m});
  SetXorChecksum(kChecksumStart, kChecksumOffset, m);
  m[kEexOffset] = EEX;
}

void DumpHeaderToSampParms(std::span<const uint8_t, kDumpHeaderLength> dumpHeader, SampParms& rec) {
  rec.bitsPerWord = dumpHeader[dumpheader::kBits];
  rec.period = Decode21(dumpHeader.data() + dumpheader::kPeriod);
}

void SampParmsToBytes(const SampParms& rec, std::span<uint8_t, kSampParmsSize> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  VisitRecord(rec, LeFieldEncoder{out.data()});
}

void SampParmsFromBytes(std::span<const uint8_t, kSampParmsSize> in, SampParms& rec) {
  VisitRecord(rec, LeFieldDecoder{in.data()});
}

const LoopMode* FindLoopMode(char byte) {
  for (const LoopMode& mode : kLoopModes) {
    if (mode.byte == byte) {
      return &mode;
    }
  }
  return nullptr;
}

bool PlaysLoop(char byte) {
  const LoopMode* mode = FindLoopMode(byte);
  return mode != nullptr && mode->play != LoopPlay::kOnce;
}

const LoopMode& WrittenLoopMode(char byte) {
  const LoopMode* mode = FindLoopMode(byte);
  return mode != nullptr ? *mode : *FindLoopMode(kLoopLooping);
}

char LoopModeOfDumpLoopType(uint8_t type, bool hasLoop) {
  const LoopMode* named = FindLoopMode(kLoopLooping);
  for (const LoopMode& mode : kLoopModes) {
    if (mode.play != LoopPlay::kOnce && mode.dumpLoopType == type) {
      named = &mode;
      break;
    }
  }
  // One-shot goes as a forward loop: that type says "once" when there is no
  // loop to play.
  const LoopMode& once = *FindLoopMode(kLoopOneShot);
  return !hasLoop && named->dumpLoopType == once.dumpLoopType ? once.byte : named->byte;
}

char LoopModeOfWavLoopType(uint32_t type) {
  for (const LoopMode& mode : kLoopModes) {
    if (mode.play != LoopPlay::kOnce && mode.wavLoopType == type) {
      return mode.byte;
    }
  }
  return kLoopLooping;
}

namespace {

std::string LoopingModeText(char byte) {
  const LoopMode* mode = FindLoopMode(byte);
  return std::string(mode != nullptr ? mode->text : "unknown");
}

}  // namespace

void PrintSampParms(const SampParms& rec, bool extended, Frontend& frontend) {
  using std::to_string;
  const auto log = [&frontend](const std::string& line) { frontend.LogDetail(line); };
  log("");
  log("Sample Parameters:");
  log("sample name: \"" + std::string(NameText(rec.name)) + "\"");
  log("sample length (in words): " + to_string(rec.length));
  log("start point: " + to_string(rec.start));
  log("end point: " + to_string(rec.end));
  log("loop length: " + to_string(rec.loopLength));
  log("frequency (hertz): " + to_string(rec.frequency));
  log("period (nanoseconds): " + to_string(rec.period));
  log("pitch: " + to_string(rec.pitch));
  log("loudness offset: " + to_string(rec.loudnessOffset));
  log(std::string("velocity crossfade: ") + ((rec.flags & kFlagVelocityCrossfade) ? "on" : "off"));
  log(std::string("reverse waveform: ") + ((rec.flags & kFlagReverse) ? "yes" : "no"));
  log("looping mode: " + LoopingModeText(rec.loopingMode));
  if (!extended) {
    log("bits per word: " + to_string(rec.bitsPerWord));
    return;
  }
  log("bits per word: [not available]");
  log("");
  log("Undefined Parameters: [saved in .aki file]");
  log("undefinedDD_27=" + to_string(static_cast<int32_t>(rec.undefinedDD_27)));
  log("undefinedDW_35=" + to_string(rec.undefinedDW_35));
  log("undefinedDD_95=" + to_string(rec.undefinedDD_95));
  log("undefinedDD_103=" + to_string(static_cast<int32_t>(rec.undefinedDD_103)));
  log("undefinedDD_111=" + to_string(static_cast<int32_t>(rec.undefinedDD_111)));
  log("undefinedDD_119=" + to_string(static_cast<int32_t>(rec.undefinedDD_119)));
  log("");
  log("Reserved Parameters: [saved in .aki file]");
  log("reservedDB_61=" + to_string(rec.reservedDB_61));
  log("reservedDW_87=" + to_string(rec.reservedDW_87));
}

std::string_view SampParmsErrorText(int code) {
  switch (code) {
    case -2:
      return "transmit timeout!";
    case -3:
      return "timeout receiving sample parameters!";
    case -4:
      return "received wrong bytecount for sample parameters!";
    case -5:
      return "bad checksum for sample parameters!";
    case -6:
      return "exception in LoadSampParmsToTempArray()!";
    default:
      return {};
  }
}

void ReportSampParmsError(int code, Frontend& frontend) {
  if (const std::string_view text = SampParmsErrorText(code); !text.empty()) {
    frontend.LogLine(text);
  }
}

}  // namespace s9
