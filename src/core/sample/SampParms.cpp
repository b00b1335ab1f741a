#include "core/sample/SampParms.h"

#include <algorithm>
#include <string>

#include "core/codec/LittleEndian.h"
#include "core/link/Frontend.h"

namespace s9 {

namespace {

// Offsets of the fields in the 129-byte header message.
namespace msgoff {
constexpr std::size_t kSampleNumber = 5;
constexpr std::size_t kName = 7;
constexpr std::size_t kUndefinedDD27 = 27;
constexpr std::size_t kUndefinedDW35 = 35;
constexpr std::size_t kLength = 39;
constexpr std::size_t kFrequency = 47;
constexpr std::size_t kPitch = 51;
constexpr std::size_t kLoudness = 55;
constexpr std::size_t kLoopingMode = 59;
constexpr std::size_t kReservedDB61 = 61;
constexpr std::size_t kEnd = 63;
constexpr std::size_t kStart = 71;
constexpr std::size_t kLoopLength = 79;
constexpr std::size_t kReservedDW87 = 87;
constexpr std::size_t kCrossfade = 91;
constexpr std::size_t kWaveform = 93;
constexpr std::size_t kUndefinedDD95 = 95;
constexpr std::size_t kUndefinedDD103 = 103;
constexpr std::size_t kUndefinedDD111 = 111;
constexpr std::size_t kUndefinedDD119 = 119;
constexpr std::size_t kChecksum = 127;
constexpr std::size_t kEex = 128;
}  // namespace msgoff

// Offsets of the fields in the 72-byte record (and in a .aki file, after the magic).
namespace recoff {
constexpr std::size_t kStart = 0;
constexpr std::size_t kEnd = 4;
constexpr std::size_t kLoopLength = 8;
constexpr std::size_t kFrequency = 12;
constexpr std::size_t kReservedDW87 = 14;
constexpr std::size_t kPitch = 16;
constexpr std::size_t kUndefinedDW35 = 18;
constexpr std::size_t kLength = 20;
constexpr std::size_t kPeriod = 24;
constexpr std::size_t kUndefinedDD95 = 28;
constexpr std::size_t kBitsPerWord = 32;
constexpr std::size_t kName = 34;
constexpr std::size_t kUndefinedDD27 = 48;
constexpr std::size_t kUndefinedDD103 = 52;
constexpr std::size_t kUndefinedDD111 = 56;
constexpr std::size_t kUndefinedDD119 = 60;
constexpr std::size_t kLoudness = 64;
constexpr std::size_t kReservedDB61 = 69;
constexpr std::size_t kFlags = 70;
constexpr std::size_t kLoopingMode = 71;
}  // namespace recoff

// The crossfade and waveform bytes of the header message.
constexpr uint8_t kCrossfadeOn = 0xFF;
constexpr uint8_t kCrossfadeOff = 0x00;
constexpr uint8_t kWaveformReversed = 'R';
constexpr uint8_t kWaveformNormal = 'N';

// Dump header bytes used when receiving.
constexpr std::size_t kDumpBitsPerWord = 5;
constexpr std::size_t kDumpPeriod = 6;

}  // namespace

void SampParmsFromArray(ConstSampleHeaderMessage msg, SampParms& rec) {
  const uint8_t* m = msg.data();
  DecodeName(m + msgoff::kName, rec.name);
  rec.undefinedDD_27 = Decode32(m + msgoff::kUndefinedDD27);
  rec.undefinedDW_35 = Decode16(m + msgoff::kUndefinedDW35);
  rec.length = Decode32(m + msgoff::kLength);
  rec.frequency = Decode16(m + msgoff::kFrequency);
  rec.pitch = Decode16(m + msgoff::kPitch);
  rec.loudnessOffset = static_cast<int16_t>(Decode16(m + msgoff::kLoudness));
  rec.loopingMode = static_cast<char>(DecodeByte(m + msgoff::kLoopingMode));
  rec.reservedDB_61 = DecodeByte(m + msgoff::kReservedDB61);
  rec.end = Decode32(m + msgoff::kEnd);
  rec.start = Decode32(m + msgoff::kStart);
  rec.loopLength = Decode32(m + msgoff::kLoopLength);
  rec.reservedDW_87 = Decode16(m + msgoff::kReservedDW87);
  rec.flags = 0;
  if (DecodeByte(m + msgoff::kCrossfade) == kCrossfadeOn) {
    rec.flags |= kFlagVelocityCrossfade;
  }
  if (DecodeByte(m + msgoff::kWaveform) == kWaveformReversed) {
    rec.flags |= kFlagReverse;
  }
  rec.undefinedDD_95 = Decode32(m + msgoff::kUndefinedDD95);
  rec.undefinedDD_103 = Decode32(m + msgoff::kUndefinedDD103);
  rec.undefinedDD_111 = Decode32(m + msgoff::kUndefinedDD111);
  rec.undefinedDD_119 = Decode32(m + msgoff::kUndefinedDD119);
}

void SampParmsToArray(SampParms& rec, int sampleNumber, SampleHeaderMessage msg) {
  uint8_t* m = msg.data();
  std::fill(msg.begin(), msg.end(), uint8_t{0});
  PutExclusiveHeader(kFuncSampleHeader, m);
  m[msgoff::kSampleNumber] = sampleNumber & 0x7F;
  m[msgoff::kSampleNumber + 1] = (sampleNumber >> 7) & 0x7F;

  EncodeName(NameText(rec.name), m + msgoff::kName);
  Encode32(rec.undefinedDD_27, m + msgoff::kUndefinedDD27);
  Encode16(rec.undefinedDW_35, m + msgoff::kUndefinedDW35);
  Encode32(rec.length, m + msgoff::kLength);
  Encode16(rec.frequency, m + msgoff::kFrequency);
  Encode16(rec.pitch, m + msgoff::kPitch);
  Encode16(static_cast<uint16_t>(rec.loudnessOffset), m + msgoff::kLoudness);
  EncodeByte(static_cast<uint8_t>(rec.loopingMode), m + msgoff::kLoopingMode);
  EncodeByte(rec.reservedDB_61, m + msgoff::kReservedDB61);
  Encode32(rec.end, m + msgoff::kEnd);
  Encode32(rec.start, m + msgoff::kStart);
  if (rec.loopLength > rec.end) {
    rec.loopLength = rec.end;
  }
  Encode32(rec.loopLength, m + msgoff::kLoopLength);
  Encode16(rec.reservedDW_87, m + msgoff::kReservedDW87);
  EncodeByte((rec.flags & kFlagVelocityCrossfade) ? kCrossfadeOn : kCrossfadeOff,
             m + msgoff::kCrossfade);
  EncodeByte((rec.flags & kFlagReverse) ? kWaveformReversed : kWaveformNormal,
             m + msgoff::kWaveform);
  Encode32(rec.undefinedDD_95, m + msgoff::kUndefinedDD95);
  Encode32(rec.undefinedDD_103, m + msgoff::kUndefinedDD103);
  Encode32(rec.undefinedDD_111, m + msgoff::kUndefinedDD111);
  Encode32(rec.undefinedDD_119, m + msgoff::kUndefinedDD119);
  SetXorChecksum(kChecksumStart, msgoff::kChecksum, m);
  m[msgoff::kEex] = EEX;
}

void DumpHeaderToSampParms(std::span<const uint8_t, kDumpHeaderLength> dumpHeader, SampParms& rec) {
  rec.bitsPerWord = dumpHeader[kDumpBitsPerWord];
  rec.period = Decode21(dumpHeader.data() + kDumpPeriod);
}

void SampParmsToBytes(const SampParms& rec, std::span<uint8_t, kSampParmsSize> out) {
  uint8_t* b = out.data();
  std::fill(out.begin(), out.end(), uint8_t{0});
  PutLE32(rec.start, b + recoff::kStart);
  PutLE32(rec.end, b + recoff::kEnd);
  PutLE32(rec.loopLength, b + recoff::kLoopLength);
  PutLE16(rec.frequency, b + recoff::kFrequency);
  PutLE16(rec.reservedDW_87, b + recoff::kReservedDW87);
  PutLE16(rec.pitch, b + recoff::kPitch);
  PutLE16(rec.undefinedDW_35, b + recoff::kUndefinedDW35);
  PutLE32(rec.length, b + recoff::kLength);
  PutLE32(rec.period, b + recoff::kPeriod);
  PutLE32(rec.undefinedDD_95, b + recoff::kUndefinedDD95);
  PutLE16(rec.bitsPerWord, b + recoff::kBitsPerWord);
  std::copy(rec.name.begin(), rec.name.end(), b + recoff::kName);
  PutLE32(rec.undefinedDD_27, b + recoff::kUndefinedDD27);
  PutLE32(rec.undefinedDD_103, b + recoff::kUndefinedDD103);
  PutLE32(rec.undefinedDD_111, b + recoff::kUndefinedDD111);
  PutLE32(rec.undefinedDD_119, b + recoff::kUndefinedDD119);
  PutLE32(static_cast<uint32_t>(rec.loudnessOffset), b + recoff::kLoudness);
  b[recoff::kReservedDB61] = rec.reservedDB_61;
  b[recoff::kFlags] = rec.flags;
  b[recoff::kLoopingMode] = static_cast<uint8_t>(rec.loopingMode);
}

void SampParmsFromBytes(std::span<const uint8_t, kSampParmsSize> in, SampParms& rec) {
  const uint8_t* b = in.data();
  rec.start = GetLE32(b + recoff::kStart);
  rec.end = GetLE32(b + recoff::kEnd);
  rec.loopLength = GetLE32(b + recoff::kLoopLength);
  rec.frequency = GetLE16(b + recoff::kFrequency);
  rec.reservedDW_87 = GetLE16(b + recoff::kReservedDW87);
  rec.pitch = GetLE16(b + recoff::kPitch);
  rec.undefinedDW_35 = GetLE16(b + recoff::kUndefinedDW35);
  rec.length = GetLE32(b + recoff::kLength);
  rec.period = GetLE32(b + recoff::kPeriod);
  rec.undefinedDD_95 = GetLE32(b + recoff::kUndefinedDD95);
  rec.bitsPerWord = GetLE16(b + recoff::kBitsPerWord);
  std::copy_n(b + recoff::kName, kNameAreaSize, rec.name.begin());
  // A file may lack the terminator; a reader stops after ten characters anyway.
  rec.name[kNameLength] = '\0';
  rec.undefinedDD_27 = GetLE32(b + recoff::kUndefinedDD27);
  rec.undefinedDD_103 = GetLE32(b + recoff::kUndefinedDD103);
  rec.undefinedDD_111 = GetLE32(b + recoff::kUndefinedDD111);
  rec.undefinedDD_119 = GetLE32(b + recoff::kUndefinedDD119);
  rec.loudnessOffset = static_cast<int32_t>(GetLE32(b + recoff::kLoudness));
  rec.reservedDB_61 = b[recoff::kReservedDB61];
  rec.flags = b[recoff::kFlags];
  rec.loopingMode = static_cast<char>(b[recoff::kLoopingMode]);
}

namespace {

const char* LoopingModeText(char mode) {
  switch (mode) {
    case kLoopOneShot:
      return "one-shot";
    case kLoopLooping:
      return "looping";
    case kLoopAlternating:
      return "alternating";
    default:
      return "unknown";
  }
}

}  // namespace

void PrintSampParms(const SampParms& rec, bool extended, Frontend& frontend) {
  using std::to_string;
  const auto log = [&frontend](const std::string& line) { frontend.LogLine(line); };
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
  log(std::string("looping mode: ") + LoopingModeText(rec.loopingMode));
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

void ReportSampParmsError(int code, Frontend& frontend) {
  switch (code) {
    case -2:
      frontend.LogLine("transmit timeout!");
      break;
    case -3:
      frontend.LogLine("timeout receiving sample parameters!");
      break;
    case -4:
      frontend.LogLine("received wrong bytecount for sample parameters!");
      break;
    case -5:
      frontend.LogLine("bad checksum for sample parameters!");
      break;
    case -6:
      frontend.LogLine("exception in LoadSampParmsToTempArray()!");
      break;
    default:
      break;
  }
}

}  // namespace s9
