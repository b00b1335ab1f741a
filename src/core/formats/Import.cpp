// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/Import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "core/codec/LittleEndian.h"
#include "core/codec/S9utils.h"
#include "core/formats/AudioDecode.h"
#include "core/formats/SoundFiles.h"
#include "core/formats/WavFormat.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/Frontend.h"

namespace s9 {

namespace {

// A WAV file shorter than this cannot hold its header and one byte of data.
constexpr std::size_t kMinWavFileBytes = 45;

// The extensible form of `fmt `: the plain 16 bytes, then the size of the
// extension (22), the valid bits, the channel mask and a 16-byte sub-format
// GUID whose first two bytes are the format tag of the plain form.
constexpr uint64_t kFmtExtensibleBytes = 40;
constexpr uint64_t kFmtSubFormat = 24;
constexpr std::size_t kGuidBytes = 16;
// The rest of every sub-format GUID that stands for a plain format tag.
constexpr std::array<uint8_t, 14> kSubFormatTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kMinBitsPerSample = 8;
constexpr int kMaxBitsPerSample = 64;
constexpr int kFloatBits = 32;
constexpr int kDoubleBits = 64;

// MIDI key 60 in 1/16 semitones: the pitch of a file that states none.
constexpr uint16_t kDefaultPitch = 960;
constexpr uint32_t kMaxPeriod = kMaxDumpHeaderValue;
static_assert(kNanosecondsPerSecond / kMinSampleRate <= kMaxPeriod);
static_assert(kNanosecondsPerSecond / (kMinSampleRate - 1) > kMaxPeriod);
// A .aki word takes at most 8 bytes: every .aki file of a length the dump
// header can carry lies within the read limit.
static_assert(kAkiHeaderLength + uint64_t{kMaxDumpHeaderValue} * 8 <= kMaxAkiFileBytes);

// A `cue ` chunk with fewer bytes than its count and one point holds no point.
constexpr uint64_t kMinCueBytes = 4 + kCuePointBytes;

// The `smpl` fields this reader takes, and those of its first loop record.
constexpr uint64_t kSmplUnityNote = 12;
constexpr uint64_t kSmplPitchFraction = 16;
constexpr uint64_t kSmplLoopCount = 28;
constexpr uint64_t kSmplSamplerData = 32;
constexpr uint64_t kLoopType = 4;
constexpr uint64_t kLoopStart = 8;
constexpr uint64_t kLoopEnd = 12;
constexpr uint64_t kMinSmplBytes = kSmplFixedBytes + kSampleLoopLength;

bool IdIs(const uint8_t* bytes, const char (&id)[5]) {
  return std::memcmp(bytes, id, 4) == 0;
}

std::string Hex(uint64_t value, int digits) {
  char text[20];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// "1 byte", "2 bytes".
std::string Counted(int64_t count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

// A GUID as it is usually written: {00000006-0000-0010-8000-00AA00389B71}.
std::string GuidText(const uint8_t* guid) {
  std::string text = "{" + Hex(GetLE32(guid), 8) + "-" + Hex(GetLE16(guid + 4), 4) + "-" +
                     Hex(GetLE16(guid + 6), 4) + "-";
  for (std::size_t i = 8; i < kGuidBytes; ++i) {
    text += Hex(guid[i], 2);
    if (i == 9) {
      text += '-';
    }
  }
  return text + "}";
}

// Why a name was changed: the two ways a name can break the sampler's rule.
constexpr std::string_view kNameOnlyAscii = "the sampler's names take only plain ASCII characters";
constexpr std::string_view kNameEmpty = "a name needs a character other than a blank";

// An 8-bit name for a log line, which is UTF-8: printable ASCII as it is,
// the letters of Latin-1 (as the sampler's names are shown) in UTF-8, and
// control codes as \xNN, so that no byte of a broken name reaches the log.
std::string ShownName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto u = static_cast<uint8_t>(c);
    if (u >= 0x20 && u <= 0x7E) {
      shown += c;
    } else if (u >= 0xA0) {
      shown += static_cast<char>(0xC0 | u >> 6);
      shown += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      shown += "\\x" + Hex(u, 2);
    }
  }
  return shown;
}

// Repairs a name read from a file or given by the caller, and says so.
void RepairNameAndLog(NameArea& name, Frontend& fe) {
  const std::string given(NameText(name));
  if (RepairName(name)) {
    fe.LogLine("sample name \"" + std::string(NameText(name)) + "\" used in place of \"" +
               ShownName(given) + "\" (" +
               std::string(given.empty() ? kNameEmpty : kNameOnlyAscii) + ")");
  }
}

// The code of the character at `pos` in UTF-8 text, moving `pos` past it. A
// byte that does not begin a well-formed sequence is a character of its own.
uint32_t NextCharacter(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  int more = 0;
  uint32_t code = lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code = lead & 0x07u;
  }
  if (more == 0 || pos + static_cast<std::size_t>(more) >= text.size()) {
    ++pos;
    return lead;
  }
  for (int i = 1; i <= more; ++i) {
    if ((byte(pos + static_cast<std::size_t>(i)) & 0xC0) != 0x80) {
      ++pos;
      return lead;
    }
    code = code << 6 | (byte(pos + static_cast<std::size_t>(i)) & 0x3Fu);
  }
  pos += static_cast<std::size_t>(more) + 1;
  return code;
}

// The start and end points from the cue points: the first point is the start,
// the last of two or more the end. Values out of range are logged and ignored.
void ReadCuePoints(std::span<const uint8_t> buffer, uint32_t frameCount, SampParms& parms,
                   Frontend& fe) {
  uint32_t length = 0;
  uint64_t body = 0;
  if (FindChunk(buffer, kWavCueId, length, body) != 0 || length < kMinCueBytes ||
      body + length > buffer.size()) {
    return;
  }
  const uint8_t* cue = buffer.data() + body;
  // A count beyond what the chunk holds is cut to the points that are there.
  const uint64_t count = std::min<uint64_t>(GetLE32(cue), (length - 4) / kCuePointBytes);
  if (count == 0) {
    return;
  }
  const auto sampleOffset = [cue](uint64_t point) {
    return GetLE32(cue + 4 + kCuePointBytes * point + kCueSampleOffset);
  };
  if (count == 1) {
    fe.LogDetail("(found 1 cue-point)");
  } else {
    fe.LogDetail("(found " + std::to_string(count) + " cue-points)");
    const uint32_t end = sampleOffset(count - 1);
    if (end < frameCount) {
      fe.LogDetail("cue-point 2 (end): " + std::to_string(end));
      parms.end = end;
    } else {
      fe.LogLine("cue-point 2 (end) is out of range! " + std::to_string(end) +
                 " must be less than sample-count " + std::to_string(frameCount));
    }
  }
  const uint32_t start = sampleOffset(0);
  if (start < frameCount && start < parms.end) {
    fe.LogDetail("cue-point 1 (start): " + std::to_string(start));
    parms.start = start;
  } else {
    fe.LogLine("cue-point 1 (start) is out of range! " + std::to_string(start) +
               " must be less than sample-count " + std::to_string(frameCount) +
               " and less than end-point " + std::to_string(parms.end));
  }
}

// The first loop a file states (a WAV `smpl` loop, an AIFF sustain loop),
// from its first to its last frame, of a `smpl` loop record's type. Points
// beyond the sample are taken to its last frame; a loop too short for the
// sampler, or as long as the sample, is left out.
void ApplyFileLoop(uint32_t loops, uint32_t start, uint32_t end, uint32_t wavLoopType,
                   uint32_t frameCount, SampParms& parms, Frontend& fe) {
  const uint32_t last = frameCount - 1;
  start = std::min(start, last);
  end = std::min(end, last);
  if (loops == 1) {
    fe.LogDetail("(found 1 loop)");
  } else {
    fe.LogDetail("(found " + std::to_string(loops) + " loops (we only use the first one))");
  }
  fe.LogDetail("loop start: " + std::to_string(start) + ", loop end: " + std::to_string(end));
  if (start > end) {
    std::swap(start, end);
  }
  // The sampler's loop always ends at the end point and spans loopLength
  // words back from it; the end point itself stays where the cue put it.
  const uint32_t loopLength = end - start;
  if (loopLength >= kMinimumWavLoopLength && frameCount >= kMinimumWavLoopLength &&
      loopLength < frameCount) {
    parms.loopLength = loopLength;
    parms.loopingMode = LoopModeOfWavLoopType(wavLoopType);
  }
}

// The pitch of a file's unity note and fine tune in sixteenths. A note off
// the sampler's keyboard (a forged chunk, a note that is not even a key) or a
// fine tune below key 0 would wrap round the 16-bit field to a pitch far
// above the keyboard: it stays at the nearest end instead.
uint16_t PitchOfFile(int64_t unityNote, int64_t sixteenths) {
  return static_cast<uint16_t>(
      std::clamp<int64_t>(unityNote * kPitchStepsPerKey + sixteenths, 0, kHighestPitch));
}

// Pitch, the first loop and the S900/S950 block from the sampler chunk.
void ReadSamplerChunk(std::span<const uint8_t> buffer, uint32_t frameCount, SampParms& parms,
                      Frontend& fe) {
  uint32_t length = 0;
  uint64_t body = 0;
  if (FindChunk(buffer, kWavSamplerId, length, body) != 0) {
    return;
  }
  // The 16-bit file of a one-shot sample has no loop record: its chunk is the
  // fixed fields and the short S900/S950 block.
  const bool shortOneShot = length == kSmplFixedBytes + kS9ShortBlockLength;
  if ((length < kMinSmplBytes && !shortOneShot) || body + length > buffer.size()) {
    return;
  }
  const uint8_t* smpl = buffer.data() + body;
  // The top four bits of the fraction are sixteenths of a semitone, the
  // sampler's finest pitch step.
  parms.pitch =
      PitchOfFile(GetLE32(smpl + kSmplUnityNote), GetLE32(smpl + kSmplPitchFraction) >> 28);

  const uint32_t loops = GetLE32(smpl + kSmplLoopCount);
  const uint32_t samplerData = GetLE32(smpl + kSmplSamplerData);

  // This system's own block follows the loop records, and the sizes must tell
  // exactly that story, so a chunk from other software is never taken for it.
  // The default file has the full block and a sampler data size that counts
  // the loop records too; the 16-bit file for other programs has the short
  // block and, as the chunk's definition has it, counts the block alone.
  const uint64_t blockOffset = kSmplFixedBytes + kSampleLoopLength * uint64_t{loops};
  const bool fullBlock = samplerData == kSampleLoopLength * uint64_t{loops} + kS9BlockLength &&
                         length == blockOffset + kS9BlockLength;
  const bool shortBlock =
      samplerData == kS9ShortBlockLength && length == blockOffset + kS9ShortBlockLength;
  const bool ownBlock = (fullBlock || shortBlock) && GetLE32(smpl + blockOffset) == AkiMagic;

  // Files whose sampler data size does not count the loop records (0, as some
  // software writes) have their loops ignored; the short block's file counts
  // only the block, and its loop is read.
  if (loops >= 1 && length >= kMinSmplBytes &&
      (samplerData >= kSampleLoopLength || (ownBlock && shortBlock))) {
    const uint8_t* loop = smpl + kSmplFixedBytes;
    ApplyFileLoop(loops, GetLE32(loop + kLoopStart), GetLE32(loop + kLoopEnd),
                  GetLE32(loop + kLoopType), frameCount, parms, fe);
  }

  if (ownBlock) {
    fe.LogDetail("detected custom S900/S950 data embedded in WAV!");
    parms.flags = smpl[blockOffset + kS9BlockFlags];
    parms.loudnessOffset = static_cast<int8_t>(smpl[blockOffset + kS9BlockLoudness]);
    // A file widened to 16 bits for other programs names the sampler's own
    // width: its words go back at that width, as the sampler's file would.
    const int wordBits = smpl[blockOffset + kS9BlockWordBits];
    if (wordBits >= kMinBitsPerSample && wordBits < parms.bitsPerWord) {
      parms.bitsPerWord = static_cast<uint16_t>(wordBits);
      fe.LogDetail("the sampler's words had " + std::to_string(wordBits) + " bits");
    }
  }
}

// Without a single frame there is nothing to send, and the end point
// (frames - 1) would wrap round to the largest number there is. A rate of 0
// has no period at all, and below the lowest rate the period does not fit the
// dump header. (Rates above what the sampler holds are brought down later.)
bool FramesAndRateFit(uint32_t frameCount, uint32_t sampleRate, Frontend& fe, std::string* why) {
  if (frameCount == 0) {
    return RefuseFile(fe, why, "no audio frames");
  }
  if (sampleRate < kMinSampleRate) {
    return RefuseFile(fe, why,
                      "sample rate out of range: " + std::to_string(sampleRate) +
                          " Hz (the sampler can be sent " + std::to_string(kMinSampleRate) +
                          " Hz and above)");
  }
  return true;
}

// The record of a sound file before its cue points and loop are read.
void FillSoundParms(std::string_view sampleName, uint32_t frameCount, uint32_t sampleRate,
                    int bitsPerSample, int targetBits, bool autoRename, SampParms& parms,
                    Frontend& fe) {
  parms = SampParms{};
  // The record starts as zeros and takes the name without its blanks, so
  // nothing of the padding stays behind the terminator.
  NameArea padded{};
  CopyName(sampleName, padded);
  CopyName(NameText(padded), parms.name);
  RepairNameAndLog(parms.name, fe);
  parms.start = 0;
  parms.end = frameCount - 1;
  parms.loopLength = autoRename ? frameCount - 1 : 0;
  // The 16-bit field holds up to kMaxSampleRate; a faster file is resampled
  // before it is sent (PrepareSample), which sets the rate it goes at.
  parms.frequency = static_cast<uint16_t>(std::min(sampleRate, kMaxSampleRate));
  parms.pitch = kDefaultPitch;
  parms.length = frameCount;
  parms.period = kNanosecondsPerSecond / parms.frequency;
  parms.bitsPerWord = static_cast<uint16_t>(std::min<int>(bitsPerSample, targetBits));
  parms.loopingMode = kLoopOneShot;
}

// A RIFF WAVE file whose `data` chunk is empty: a recording of nothing, too
// short for the reader's first check, which would call it a bad file.
bool IsFramelessWav(std::span<const uint8_t> buffer) {
  if (buffer.size() < kRiffHeaderBytes || !IdIs(buffer.data(), kWavRiffId) ||
      !IdIs(buffer.data() + 8, kWavWaveId) ||
      uint64_t{GetLE32(buffer.data() + 4)} + 8 != buffer.size()) {
    return false;
  }
  // FindChunk wants a chunk header to end before the end of the file; an
  // empty `data` chunk ends with its header, at the end of the file.
  uint64_t offset = kRiffHeaderBytes;
  while (offset + kChunkHeaderBytes <= buffer.size()) {
    const uint8_t* header = buffer.data() + offset;
    const uint32_t length = GetLE32(header + 4);
    if (IdIs(header, kWavDataId)) {
      return length == 0;
    }
    offset += kChunkHeaderBytes + length + (length & 1u);
  }
  return false;
}

// A text's first line as a log line may show it: printable ASCII, other
// characters as '?', cut after a few words.
std::string Excerpt(std::span<const uint8_t> bytes) {
  constexpr std::size_t kExcerptCharacters = 32;
  std::string text;
  for (const uint8_t byte : bytes) {
    if (byte == '\n' || byte == '\r') {
      if (text.find_first_not_of(" \t") != std::string::npos) {
        break;
      }
      text.clear();  // blank lines before the first words
      continue;
    }
    if (text.size() == kExcerptCharacters) {
      return text + "...";
    }
    text.push_back(byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?');
  }
  return text;
}

// True when the first bytes read as text: printable characters, blanks and
// line ends, in ASCII or UTF-8. A sequence cut off at the end of what is
// looked at still counts.
bool LooksLikeText(std::span<const uint8_t> bytes) {
  constexpr std::size_t kLookedAt = 512;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                              std::min(bytes.size(), kLookedAt));
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const uint32_t code = NextCharacter(text, pos);
    const bool control = code < 0x20 && code != '\t' && code != '\n' && code != '\r';
    const bool brokenSequence = code >= 0x80 && code <= 0xFF && pos == at + 1;
    if (control || code == 0x7F || (brokenSequence && text.size() - at > 3)) {
      return false;
    }
  }
  return !text.empty();
}

}  // namespace

FileContent RecogniseFileContent(std::span<const uint8_t> bytes) {
  const auto holds = [&](std::string_view magic, std::size_t at) {
    return magic.empty() || (bytes.size() >= at + magic.size() &&
                             std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0);
  };
  // The W64 header's first GUID begins with "riff" and these bytes.
  constexpr std::string_view kW64Riff{"riff\x2E\x91\xCF\x11", 8};
  const struct {
    std::string_view magic;  // at the start
    std::string_view form;   // at offset 8, when the kind has one there
    const char* kind;
    const char* extension;
  } kinds[] = {
      {"RIFF", "WAVE", "a WAV file", ".wav"},   {"RF64", "WAVE", "an RF64 file", ".rf64"},
      {"FORM", "AIFF", "an AIFF file", ".aif"}, {"FORM", "AIFC", "an AIFF-C file", ".aifc"},
      {"fLaC", {}, "a FLAC file", ".flac"},     {"OggS", {}, "an Ogg file", ".ogg"},
      {"caff", {}, "a CAF file", ".caf"},       {".snd", {}, "an AU file", ".au"},
      {kW64Riff, {}, "a W64 file", ".w64"},     {"ID3", {}, "an MP3 file", ".mp3"},
  };
  for (const auto& kind : kinds) {
    if (holds(kind.magic, 0) && holds(kind.form, 8)) {
      return {false, {}, kind.kind, kind.extension};
    }
  }
  if (bytes.size() >= 4 && GetLE32(bytes.data()) == AkiMagic) {
    return {false, {}, "a .aki sample file", ".aki"};
  }
  if (LooksLikeText(bytes)) {
    return {true, Excerpt(bytes), {}, {}};
  }
  return {};
}

std::string FileNameForLog(std::string_view fileName) {
  return fileName.empty() ? std::string("the file") : "\"" + std::string(fileName) + "\"";
}

namespace {

// A chunk id or a kind of RIFF file as a line shows it: its characters when
// they are printable, else its bytes in hexadecimal.
std::string PrintableId(const uint8_t* id) {
  if (std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; })) {
    return std::string(reinterpret_cast<const char*>(id), 4);
  }
  return Hex(GetLE32(id), 8);
}

// What a file that does not start as a WAV file does holds instead, and what
// to try.
std::string NotWavLine(std::span<const uint8_t> buffer, const std::string& named) {
  const FileContent content = RecogniseFileContent(buffer);
  if (content.text) {
    return named + " is text, not a WAV file (\"" + content.excerpt +
           "\"); choose the sound file itself";
  }
  if (!content.extension.empty()) {
    return named + " is " + content.kind + ", not a WAV file: rename it to end in " +
           content.extension + " and send it again";
  }
  if (buffer.empty()) {
    return named + " is empty; choose the sound file itself";
  }
  std::string start;
  for (std::size_t i = 0; i < std::min<std::size_t>(buffer.size(), 4); ++i) {
    start += (i == 0 ? "" : " ") + Hex(buffer[i], 2);
  }
  return named + " is not a WAV file: it starts with the bytes " + start +
         ", where a WAV file starts with \"RIFF\"; choose the sound file itself, or save the "
         "sound as WAV in a sound editor";
}

}  // namespace

bool RefuseFile(Frontend& fe, std::string* why, const std::string& line) {
  fe.LogLine(line);
  if (why != nullptr) {
    *why = line;
  }
  return false;
}

int TargetBits(bool sendAs12Bits) {
  return sendAs12Bits ? kReducedTargetBits : kMaxTargetBits;
}

bool ReadSampleFile(const std::filesystem::path& path, std::vector<uint8_t>& buffer, Frontend& fe,
                    std::string* why) {
  return ReadSampleFile(path, FileKindOf(path), buffer, fe, why);
}

bool ReadSampleFile(const std::filesystem::path& path, FileKind kind, std::vector<uint8_t>& buffer,
                    Frontend& fe, std::string* why) {
  buffer.clear();
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error) ||
      std::filesystem::is_directory(path, error)) {
    return RefuseFile(fe, why, "file does not exist!");
  }
  fe.LogDetail("file path: \"" + path.string() + "\"");

  // Only a regular file is read: a pipe would block the send, a device might
  // never end.
  RandomAccessFile file;
  if (!file.Open(path, RandomAccessFile::Mode::kRead)) {
    return RefuseFile(fe, why,
                      file.Error() == MakeError(FileErrc::kNotRegularFile)
                          ? DescribeFileError(file.Error(), path, FileStep::kRead)
                          : "unable to open file, handle is 0!");
  }
  const uint64_t length = file.Size();
  if (length == 0) {
    return RefuseFile(fe, why, "unable to open file, length is 0!");
  }
  // Larger than any sample file the sampler could take (a link to a device
  // or a film chosen by mistake): refused before it fills the memory.
  if (length > (kind == FileKind::kAki ? kMaxAkiFileBytes : kMaxWavFileBytes)) {
    return RefuseFile(fe, why,
                      DescribeFileError(MakeError(FileErrc::kTooLarge), path, FileStep::kRead));
  }
  const std::string allocationFailed =
      "unable to allocate " + std::to_string(length + 1) + " bytes of memory!";
  if (length > kMaxSampleFileBytes) {
    return RefuseFile(fe, why, allocationFailed);
  }
  try {
    buffer.resize(static_cast<std::size_t>(length) + 1);
  } catch (const std::bad_alloc&) {
    return RefuseFile(fe, why, allocationFailed);
  }
  buffer.resize(static_cast<std::size_t>(length));
  if (!file.ReadAt(0, buffer.data(), buffer.size())) {
    buffer.clear();
    return RefuseFile(fe, why, "unable to read file into buffer...");
  }
  return true;
}

bool CheckSampleFileExtension(const std::filesystem::path& path, Frontend& fe, std::string* why) {
  return CheckSampleFileExtension(path, FileKindOf(path), fe, why);
}

bool CheckSampleFileExtension(const std::filesystem::path& path, FileKind kind, Frontend& fe,
                              std::string* why) {
  if (IsSampleFileKind(kind)) {
    return true;
  }
  const std::string message = "File \"" + path.filename().string() + "\" must have a\n" + ".aki" +
                              ", .wav, .aif, .aiff, .flac, .ogg or other sound file-extension!";
  fe.ShowMessage(message);
  if (why != nullptr) {
    *why = message;
  }
  return false;
}

SampleKind SampleKindOfFile(const std::filesystem::path& path) {
  return IsAkiFileName(path) ? SampleKind::kAki : SampleKind::kWav;
}

namespace {

struct DerivedName {
  std::string name;  // ten characters, blank-padded
  bool changed = false;
  bool empty = false;
};

DerivedName NameFromFileName(std::string_view fileName) {
  // The WAV export proposes file names with this text after the sample's name;
  // it is no part of the name. At the very start it is all there is, and stays.
  constexpr std::string_view kExportMark = " (12-bit mono)";
  std::string text(fileName);
  const std::size_t mark = text.find(kExportMark);
  if (mark != std::string::npos && mark > 0) {
    text.erase(mark, kExportMark.size());
  }
  DerivedName derived;
  std::string& name = derived.name;
  std::size_t pos = 0;
  while (name.size() < kNameLength && pos < text.size()) {
    const uint32_t code = NextCharacter(text, pos);
    if (code == '.') {
      break;
    }
    // The sampler's catalog and display know only printable ASCII: a byte
    // above it (a letter cut to 8 bits, say 0xF7 for a division sign) ends
    // the catalog early on the sampler's side, and a character beyond 8 bits
    // would be cut to some unrelated letter.
    if (code >= 0x20 && code <= 0x7E) {
      name.push_back(static_cast<char>(code));
    } else {
      name.push_back(kNameReplacement);
      derived.changed = true;
    }
  }
  if (name.find_first_not_of(' ') == std::string::npos) {
    name.assign(1, kNameReplacement);
    derived.changed = true;
    derived.empty = true;
  }
  name.resize(kNameLength, ' ');
  return derived;
}

}  // namespace

std::string SampleNameFromFileName(std::string_view fileName) {
  return NameFromFileName(fileName).name;
}

std::string SampleNameFromFileName(std::string_view fileName, Frontend& fe) {
  const DerivedName derived = NameFromFileName(fileName);
  if (derived.changed) {
    NameArea used{};
    CopyName(derived.name, used);
    fe.LogLine("sample name \"" + std::string(NameText(used)) + "\" used for file name \"" +
               std::string(fileName) + "\" (" +
               std::string(derived.empty ? kNameEmpty : kNameOnlyAscii) + ")");
  }
  return derived.name;
}

int FindChunk(std::span<const uint8_t> buffer, const char (&id)[5], uint32_t& length,
              uint64_t& bodyOffset) {
  // 64-bit offsets: a stated length of up to 0xFFFFFFFF moves the walk forward
  // by at least 8 bytes and never wraps back into the file, so the walk ends at
  // the end of the buffer whatever the lengths claim.
  const uint64_t size = buffer.size();
  uint64_t offset = kRiffHeaderBytes;
  while (offset + kChunkHeaderBytes < size) {
    const uint8_t* header = buffer.data() + offset;
    const uint32_t chunkLength = GetLE32(header + 4);
    if (IdIs(header, id)) {
      length = chunkLength;
      bodyOffset = offset + kChunkHeaderBytes;
      return 0;
    }
    // Chunks of odd length are followed by a pad byte.
    offset += kChunkHeaderBytes + chunkLength + (chunkLength & 1u);
  }
  return kChunkNotFound;
}

bool ImportWav(std::span<const uint8_t> buffer, std::string_view sampleName, int targetBits,
               bool autoRename, SampParms& parms, SampleSource& source, Frontend& fe,
               bool* otherEncoding, std::string_view fileName, std::string* why) {
  if (otherEncoding != nullptr) {
    *otherEncoding = false;
  }
  const auto refuseEncoding = [&](const std::string& line) {
    if (otherEncoding != nullptr) {
      *otherEncoding = true;
    }
    return RefuseFile(fe, why, line);
  };
  const uint64_t size = buffer.size();
  const uint8_t* file = buffer.data();
  const std::string named = FileNameForLog(fileName);
  // Each check logs the reader's own short line, then what it means for the
  // file and what to try.
  const auto refuse = [&](const std::string& line, const std::string& meaning) {
    fe.LogLine(line);
    return RefuseFile(fe, why, meaning);
  };
  const std::string saveAgain = "; save the sound again as WAV in a sound editor";
  const std::string cutShort =
      ": it was cut short (a copy or a download that broke off?); send a complete copy of it";
  const auto otherRiffKind = [&] {
    return named + " is a RIFF file of the kind \"" + PrintableId(file + 8) +
           "\", not a WAV file (\"WAVE\"); choose the sound file itself";
  };
  if (size < kMinWavFileBytes) {
    if (IsFramelessWav(buffer)) {
      return RefuseFile(fe, why, "no audio frames");
    }
    if (size < 4 || !IdIs(file, kWavRiffId)) {
      return refuse("bad file (1)", NotWavLine(buffer, named));
    }
    if (size >= kRiffHeaderBytes && !IdIs(file + 8, kWavWaveId)) {
      return refuse("bad file (1)", otherRiffKind());
    }
    return refuse("bad file (1)", named + " holds only " + std::to_string(size) +
                                      " bytes, too few for a WAV file (44 for its header, then "
                                      "its sound)" +
                                      cutShort);
  }
  if (!IdIs(file, kWavRiffId)) {
    return refuse("bad file (2) [no 'RIFF' preamble!]", NotWavLine(buffer, named));
  }
  const uint32_t riffLength = GetLE32(file + 4);
  const uint64_t riffFileSize = uint64_t{riffLength} + 8;
  if (riffFileSize != size) {
    const std::string line = "bad file (3), (file_size = " + std::to_string(riffFileSize) +
                             ", iBytesRead = " + std::to_string(size) + ")!";
    // A program that writes to a pipe cannot go back to fill in the length:
    // it leaves 0, 0xFFFFFFFF or some other figure no WAV file read here has.
    if (riffLength == 0 || riffFileSize > kMaxWavFileBytes) {
      return refuse(line, named + " gives no true length in its RIFF header (" +
                              std::to_string(riffLength) +
                              ", as a program writing to a pipe leaves it)" + saveAgain);
    }
    if (riffFileSize > size) {
      return refuse(line, named + " ends after " + std::to_string(size) + " of the " +
                              std::to_string(riffFileSize) + " bytes its RIFF header announces" +
                              cutShort);
    }
    return refuse(line, named + " holds " +
                            Counted(static_cast<int64_t>(size - riffFileSize), "byte") +
                            " more than the " + std::to_string(riffFileSize) +
                            " its RIFF header announces (something was added after its end, or "
                            "its header was not brought up to date)" +
                            saveAgain);
  }
  if (!IdIs(file + 8, kWavWaveId)) {
    return refuse("bad file (4) [no 'WAVE' preamble!]", otherRiffKind());
  }
  uint32_t fmtLength = 0;
  uint64_t fmtOffset = 0;
  if (FindChunk(buffer, kWavFmtId, fmtLength, fmtOffset) != 0) {
    return refuse("bad file (4) [no 'fmt ' sub-section!]",
                  named +
                      " has no 'fmt ' chunk, which says how its sound is stored: it is "
                      "damaged, or was not written as a WAV file" +
                      saveAgain);
  }
  // A `fmt ` chunk cut off by the end of the file holds only what is there.
  const uint64_t fmtHeld = std::min<uint64_t>(fmtLength, size - fmtOffset);
  if (fmtHeld < kFmtBodyBytes) {
    return refuse("bad file (6) ['fmt ' sub-section is < 16 bytes!]",
                  named + " has a 'fmt ' chunk of " + std::to_string(fmtHeld) +
                      " bytes, too few for the 16 that say how its sound is stored: it is "
                      "damaged or cut short" +
                      saveAgain);
  }
  uint32_t dataLength = 0;
  uint64_t dataOffset = 0;
  if (FindChunk(buffer, kWavDataId, dataLength, dataOffset) != 0) {
    return refuse("bad file (4) [no 'data' sub-section!]",
                  named +
                      " has no 'data' chunk, which holds the sound: it is damaged or cut "
                      "short" +
                      saveAgain);
  }
  fe.LogDetail("data-section length (in bytes): " + std::to_string(dataLength));

  const uint8_t* fmt = file + fmtOffset;
  const uint16_t tag = GetLE16(fmt);
  const auto channels = static_cast<int16_t>(GetLE16(fmt + 2));
  const uint32_t sampleRate = GetLE32(fmt + 4);
  const auto blockAlign = static_cast<int16_t>(GetLE16(fmt + 12));
  const auto bitsPerSample = static_cast<int16_t>(GetLE16(fmt + 14));
  // The plain format tag the samples follow: the file's own, or the one in
  // the sub-format of the extensible form, whose samples are laid out exactly
  // as in the plain form (bits per sample is the container width; the valid
  // bits below it need no attention, the bits under them being zeros).
  uint16_t format = tag;
  if (tag == kWavFormatExtensible) {
    if (fmtHeld < kFmtExtensibleBytes) {
      return RefuseFile(
          fe, why,
          named + " has a 'fmt ' chunk of " + std::to_string(fmtHeld) +
              " bytes, too few for the 40 of the extensible form (WAVE_FORMAT_EXTENSIBLE) it "
              "declares: it is damaged or cut short" +
              saveAgain);
    }
    const uint8_t* guid = fmt + kFmtSubFormat;
    format = GetLE16(guid);
    if (!std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), guid + 2)) {
      return refuseEncoding("cannot read this WAV file-type: extensible with sub-format " +
                            GuidText(guid) + "!");
    }
    if (format != kWavFormatPcm && format != kWavFormatFloat) {
      return refuseEncoding("cannot read this WAV file-type: extensible with sub-format 0x" +
                            Hex(format, 4) + "!");
    }
    fe.LogDetail(std::string("WAV file-type: extensible with sub-format ") +
                 (format == kWavFormatPcm ? "PCM" : "IEEE float"));
  } else if (tag == kWavFormatFloat) {
    fe.LogDetail("WAV file-type: IEEE float");
  } else if (tag != kWavFormatPcm) {
    // Other tags are shown as the signed number they were always shown as.
    return refuseEncoding("cannot read this WAV file-type " +
                          std::to_string(static_cast<int16_t>(tag)) + "!");
  }
  const bool isFloat = format == kWavFormatFloat;
  fe.LogDetail("number of channels: " + std::to_string(channels));
  fe.LogDetail("sample rate: " + std::to_string(sampleRate));
  fe.LogDetail("bytes per frame: " + std::to_string(blockAlign));
  fe.LogDetail("bits per sample: " + std::to_string(bitsPerSample));
  if (isFloat && bitsPerSample != kFloatBits && bitsPerSample != kDoubleBits) {
    return RefuseFile(fe, why,
                      "bits per sample out of range for IEEE float: " +
                          std::to_string(bitsPerSample) + " (only 32 or 64 can be read)");
  }
  if (bitsPerSample < kMinBitsPerSample || bitsPerSample > kMaxBitsPerSample) {
    return RefuseFile(fe, why, "bits per sample out of range: " + std::to_string(bitsPerSample));
  }
  const int bytesPerSample = (bitsPerSample + 7) / 8;
  // A negative frame size passes the product test with a negative channel
  // count, but no frame can be stepped through backwards.
  if (channels * bytesPerSample != blockAlign || blockAlign < 0) {
    return refuse("error: (NumChannels * BytesPerWord != BytesPerFrame)",
                  named + " gives " + std::to_string(blockAlign) + " bytes per frame, where " +
                      Counted(channels, "channel") + " of " + std::to_string(bitsPerSample) +
                      " bits take " + std::to_string(channels * bytesPerSample) +
                      ": its header is damaged" + saveAgain);
  }
  if (blockAlign == 0) {
    throw ImportFault("the WAV file has frames of 0 bytes");
  }
  const auto frameBytes = static_cast<uint32_t>(blockAlign);
  if (dataLength % frameBytes != 0) {
    return refuse("error: incomplete data-block!",
                  named + " has a 'data' chunk of " + std::to_string(dataLength) +
                      " bytes, which ends inside a frame (" + std::to_string(frameBytes) +
                      " bytes each): it is damaged" + saveAgain);
  }
  const uint32_t frameCount = dataLength / frameBytes;
  fe.LogDetail("bytes per sample: " + std::to_string(bytesPerSample));
  fe.LogDetail("number of frames: " + std::to_string(frameCount));
  const uint64_t dataEnd = dataOffset + dataLength;
  if (dataEnd > size || dataEnd > kMaxSampleFileBytes) {
    const std::string line = "error: [dataPtr+dataLength > fileBuf+iBytesRead!]";
    if (dataLength > kMaxWavFileBytes) {
      return refuse(line, named + " gives no true length for its 'data' chunk (" +
                              std::to_string(dataLength) +
                              ", as a program writing to a pipe leaves it)" + saveAgain);
    }
    return refuse(line, named + " ends after " + std::to_string((size - dataOffset) / frameBytes) +
                            " of the " + std::to_string(frameCount) +
                            " frames its 'data' chunk announces" + cutShort);
  }
  if (!FramesAndRateFit(frameCount, sampleRate, fe, why)) {
    return false;
  }
  FillSoundParms(sampleName, frameCount, sampleRate, bitsPerSample, targetBits, autoRename, parms,
                 fe);
  ReadCuePoints(buffer, frameCount, parms, fe);
  ReadSamplerChunk(buffer, frameCount, parms, fe);

  source = SampleSource{};
  source.kind = SampleKind::kWav;
  source.dataOffset = static_cast<uint32_t>(dataOffset);
  source.dataEnd = static_cast<uint32_t>(dataEnd);
  source.frameCount = frameCount;
  source.channels = channels;
  source.bytesPerFrame = blockAlign;
  source.bitsPerSample = bitsPerSample;
  source.bytesPerSample = bytesPerSample;
  source.format = isFloat ? SampleFormat::kFloat : SampleFormat::kInteger;
  source.sampleRate = sampleRate;
  return true;
}

bool ImportDecoded(const DecodedAudio& decoded, std::string_view sampleName, int targetBits,
                   bool autoRename, SampParms& parms, Frontend& fe, std::string* why) {
  const SampleSource& source = decoded.source;
  fe.LogDetail("number of channels: " + std::to_string(source.channels));
  fe.LogDetail("sample rate: " + std::to_string(source.sampleRate));
  fe.LogDetail("bits per sample: " + std::to_string(source.bitsPerSample));
  fe.LogDetail("number of frames: " + std::to_string(source.frameCount));
  if (!FramesAndRateFit(source.frameCount, source.sampleRate, fe, why)) {
    return false;
  }
  FillSoundParms(sampleName, source.frameCount, source.sampleRate, source.bitsPerSample, targetBits,
                 autoRename, parms, fe);
  if (decoded.hasInstrument) {
    // Detune is in cents; the sampler's finest step is a sixteenth of a
    // semitone.
    const long sixteenths = std::lround(decoded.detuneCents * kPitchStepsPerKey / 100.0);
    parms.pitch = PitchOfFile(decoded.unityNote, sixteenths);
    if (!decoded.loops.empty()) {
      const DecodedLoop& loop = decoded.loops.front();
      ApplyFileLoop(decoded.loopCount, loop.start, loop.end, loop.wavLoopType, source.frameCount,
                    parms, fe);
    }
  }
  return true;
}

bool ImportSampleFile(std::span<const uint8_t> buffer, const std::filesystem::path& path,
                      std::string_view sampleName, int targetBits, bool autoRename,
                      ImportedSample& sample, Frontend& fe, const bool* userAbort,
                      std::string* why) {
  return ImportSampleFile(buffer, path, FileKindOf(path), sampleName, targetBits, autoRename,
                          sample, fe, userAbort, why);
}

bool ImportSampleFile(std::span<const uint8_t> buffer, const std::filesystem::path& path,
                      FileKind kind, std::string_view sampleName, int targetBits, bool autoRename,
                      ImportedSample& sample, Frontend& fe, const bool* userAbort,
                      std::string* why) {
  sample.decoded.clear();
  sample.decoded.shrink_to_fit();
  sample.prepared.clear();
  sample.prepared.shrink_to_fit();
  if (kind == FileKind::kAki) {
    return ImportAki(buffer, targetBits, sample.parms, sample.source, fe, why);
  }
  DecodedAudio decoded;
  const std::string fileName = path.filename().string();
  if (kind == FileKind::kDecodedSound) {
    if (!DecodeAudio(buffer, decoded, fe, userAbort, fileName, why) ||
        !ImportDecoded(decoded, sampleName, targetBits, autoRename, sample.parms, fe, why)) {
      return false;
    }
  } else {
    bool otherEncoding = false;
    if (ImportWav(buffer, sampleName, targetBits, autoRename, sample.parms, sample.source, fe,
                  &otherEncoding, fileName, why)) {
      return true;
    }
    if (!otherEncoding) {
      return false;
    }
    // A-law, mu-law, ADPCM and the like: libsndfile decodes them. The cue
    // points, the loop and this system's block are still read by the own
    // reader, by the same rules as for any WAV file.
    fe.LogLine("reading the WAV file through libsndfile instead");
    if (!DecodeAudio(buffer, decoded, fe, userAbort, fileName, why)) {
      return false;
    }
    decoded.hasInstrument = false;
    if (!ImportDecoded(decoded, sampleName, targetBits, autoRename, sample.parms, fe, why)) {
      return false;
    }
    ReadCuePoints(buffer, decoded.source.frameCount, sample.parms, fe);
    ReadSamplerChunk(buffer, decoded.source.frameCount, sample.parms, fe);
  }
  sample.source = decoded.source;
  sample.decoded = std::move(decoded.data);
  return true;
}

bool ImportAki(std::span<const uint8_t> buffer, int targetBits, SampParms& parms,
               SampleSource& source, Frontend& fe, std::string* why) {
  // A file that does not hold its whole record is no sample. Any number of
  // words from one up is: a single-cycle waveform of 59 words is a sample.
  if (buffer.size() < kAkiHeaderLength || buffer.size() > kMaxSampleFileBytes) {
    return RefuseFile(fe, why, "file is corrupt");
  }
  fe.LogDetail("Read " + std::to_string(buffer.size()) + " bytes");
  // The whole record is there (checked above): only the magic can be wrong.
  if (ParseAkiHeader(buffer, parms) != AkiHeaderStatus::kOk) {
    return RefuseFile(fe, why, "File is not the right kind!");
  }
  TrimName(parms.name);
  // Words of no bits cannot be stepped through, and wider than 64 bits they
  // cannot be read; the receive never writes either.
  const int storedBits = parms.bitsPerWord;
  if (storedBits < 1 || storedBits > kMaxBitsPerSample) {
    return RefuseFile(fe, why, "bits per sample out of range: " + std::to_string(storedBits));
  }
  // The sampler is told the record's length before the first word goes, and
  // takes that many: a file cut short (a dump that ended early, a copy that
  // broke off) would arrive padded with silence and be reported as sent.
  const auto bytesPerWord = static_cast<uint64_t>(AkiBytesPerWord(storedBits));
  const uint64_t announced = parms.length;
  const uint64_t held = AkiWordsHeld(buffer.size(), storedBits);
  if (announced == 0) {
    return RefuseFile(fe, why, "file holds no sample: the record announces 0 sample words!");
  }
  if (held < announced) {
    return RefuseFile(fe, why,
                      "file is truncated: the record announces " + std::to_string(announced) +
                          " sample words, the file holds " + std::to_string(held) + "!");
  }
  // A period the dump header cannot carry would arrive wrapped round. (A
  // period of 0 is sent as the sampler described it.)
  if (parms.period > kMaxPeriod) {
    return RefuseFile(fe, why,
                      "sample period out of range: " + std::to_string(parms.period) +
                          " ns (the sampler can be sent at most " + std::to_string(kMaxPeriod) +
                          " ns)");
  }
  if (storedBits > targetBits) {
    fe.LogLine("reducing bits per word in " + std::string(".aki") + " file from " +
               std::to_string(storedBits) + " to " + std::to_string(targetBits) + "!");
    parms.bitsPerWord = static_cast<uint16_t>(targetBits);
  }
  RepairNameAndLog(parms.name, fe);
  // Bytes after the record's length are no part of the sample: sending them
  // would add packets the sampler does not expect.
  source = SampleSource{};
  source.kind = SampleKind::kAki;
  source.dataOffset = static_cast<uint32_t>(kAkiHeaderLength);
  source.dataEnd = static_cast<uint32_t>(kAkiHeaderLength + announced * bytesPerWord);
  source.bitsPerSample = static_cast<int16_t>(storedBits);
  source.bytesPerSample = AkiBytesPerWord(storedBits);
  return true;
}

}  // namespace s9
