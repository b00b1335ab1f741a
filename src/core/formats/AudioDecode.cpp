// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/AudioDecode.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/SoundFiles.h"
#include "core/formats/WavFormat.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/Frontend.h"

namespace s9 {

namespace {

// Frames decoded per call; the front-end runs between blocks.
constexpr sf_count_t kBlockFrames = 16384;

// libsndfile reads the file buffer through these, never the file system.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  sf_count_t position = 0;
  // Where a RIFF file's LIST chunks begin: libsndfile reads them as "JUNK",
  // which it passes over (see ListChunksOf).
  std::vector<uint64_t> listChunks;
};

MemoryFile& Of(void* user) {
  return *static_cast<MemoryFile*>(user);
}

sf_count_t Length(void* user) {
  return static_cast<sf_count_t>(Of(user).bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  MemoryFile& file = Of(user);
  const auto size = static_cast<sf_count_t>(file.bytes.size());
  sf_count_t base = 0;
  if (whence == SEEK_CUR) {
    base = file.position;
  } else if (whence == SEEK_END) {
    base = size;
  }
  // A forged offset may be anything: positions outside the buffer are held
  // at its edges, where a read finds nothing.
  if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) {
    file.position = size;
  } else {
    file.position = std::clamp<sf_count_t>(base + offset, 0, size);
  }
  return file.position;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  MemoryFile& file = Of(user);
  const auto size = static_cast<sf_count_t>(file.bytes.size());
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, size - file.position);
  if (n > 0) {
    std::memcpy(out, file.bytes.data() + file.position, static_cast<std::size_t>(n));
    const auto from = static_cast<uint64_t>(file.position);
    const uint64_t to = from + static_cast<uint64_t>(n);
    for (const uint64_t chunk : file.listChunks) {
      for (uint64_t at = std::max(chunk, from); at < std::min(chunk + 4, to); ++at) {
        static_cast<uint8_t*>(out)[at - from] = static_cast<uint8_t>("JUNK"[at - chunk]);
      }
    }
    file.position += n;
  }
  return n;
}

sf_count_t Write(const void* /*data*/, sf_count_t /*count*/, void* /*user*/) {
  return 0;
}

sf_count_t Tell(void* user) {
  return Of(user).position;
}

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// How the decoded samples are stored.
struct Layout {
  bool isFloat = false;
  int bits = 16;  // integers: significant bits; floats: 32 or 64
  int bytes() const { return (bits + 7) / 8; }
};

// The bits an encoding decodes to. Lossy and floating encodings are read as
// floats; the others as integers of their own width, so that a lossless file
// gives the very values of its uncompressed twin.
Layout LayoutOf(int subformat) {
  switch (subformat) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
      return {false, 8};
    case SF_FORMAT_DWVW_12:
      return {false, 12};
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16:
      return {false, 16};
    case SF_FORMAT_ALAC_20:
      return {false, 20};
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24:
      return {false, 24};
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
      return {false, 32};
    case SF_FORMAT_DOUBLE:
      return {true, 64};
    default:  // FLOAT, Vorbis, Opus, MPEG and whatever comes later
      return {true, 32};
  }
}

// libsndfile's name of a container or an encoding, e.g. "AIFF (Apple/SGI)".
std::string FormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(format));
    return code;
  }
  return info.name;
}

void PutLittleEndian(uint64_t value, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Appends `frames` frames of `block` to the decoded data in the layout.
void AppendIntegers(const std::vector<int>& block, std::size_t samples, const Layout& layout,
                    std::vector<uint8_t>& data) {
  const int width = layout.bytes();
  std::size_t at = data.size();
  data.resize(at + samples * static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < samples; ++i, at += static_cast<std::size_t>(width)) {
    // libsndfile gives every integer left-justified in 32 bits; a WAV keeps
    // the top bytes of that, and 8-bit samples unsigned.
    const int32_t value = block[i];
    if (width == 1) {
      data[at] = static_cast<uint8_t>((value >> 24) + 128);
    } else {
      const auto stored = static_cast<uint32_t>(value >> (32 - 8 * width));
      PutLittleEndian(stored, width, &data[at]);
    }
  }
}

// The play mode of an AIFF file's sustain loop: libsndfile reports every
// AIFF loop as a forward one, but the sampler can play the forward-backward
// kind too. 0 when the file has no INST chunk.
uint16_t AiffSustainPlayMode(std::span<const uint8_t> file) {
  constexpr std::size_t kFormHeader = 12;  // "FORM", its length, "AIFF" or "AIFC"
  constexpr std::size_t kChunkHeader = 8;
  constexpr std::size_t kInstBytes = 20;
  constexpr std::size_t kSustainPlayMode = 8;
  const auto be32 = [&](std::size_t at) {
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  uint64_t at = kFormHeader;
  while (at + kChunkHeader <= file.size()) {
    const uint32_t length = be32(static_cast<std::size_t>(at) + 4);
    const uint64_t body = at + kChunkHeader;
    if (std::memcmp(file.data() + at, "INST", 4) == 0) {
      if (length < kInstBytes || body + kInstBytes > file.size()) {
        return 0;
      }
      const std::size_t mode = static_cast<std::size_t>(body) + kSustainPlayMode;
      return static_cast<uint16_t>(file[mode] << 8 | file[mode + 1]);
    }
    at = body + length + (length & 1u);  // chunks are padded to an even length
  }
  return 0;
}

constexpr uint16_t kAiffForwardBackward = 2;

// Header integers of `bytes` bytes at `at`, which the caller has checked lie
// within the file.
uint64_t BigEndian(std::span<const uint8_t> file, uint64_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value = value << 8 | file[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
  }
  return value;
}
uint64_t LittleEndian(std::span<const uint8_t> file, uint64_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = value << 8 | file[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
  }
  return value;
}

// A chunk as its header states it: where its body starts and the length the
// header gives, which may run past the end of a file cut short.
struct StatedChunk {
  uint64_t body = 0;
  uint64_t length = 0;
};

// The chunk layouts of the containers whose length is checked: how big an id
// and a length are, where the first chunk starts, and how a chunk's length
// is counted and padded.
struct ChunkLayout {
  uint64_t first;        // offset of the first chunk
  int idBytes;           // 4, or a 16-byte GUID (W64)
  int lengthBytes;       // 4 or 8
  bool bigEndian;        // AIFF and CAF
  bool lengthHasHeader;  // W64 counts the chunk's header in its length
  uint64_t align;        // bodies are padded to a multiple of this
};
constexpr ChunkLayout kAiffChunks{12, 4, 4, true, false, 2};
constexpr ChunkLayout kCafChunks{8, 4, 8, true, false, 1};
constexpr ChunkLayout kW64Chunks{40, 16, 8, false, true, 8};

// The first chunk whose id starts with `id` (the whole GUID for W64), or
// nothing when none has its header within the file. A length that runs past
// the end of the file ends the walk there.
std::optional<StatedChunk> FindStatedChunk(std::span<const uint8_t> file, const ChunkLayout& layout,
                                           std::span<const uint8_t> id) {
  const uint64_t size = file.size();
  const auto header = static_cast<uint64_t>(layout.idBytes + layout.lengthBytes);
  uint64_t at = layout.first;
  while (at + header <= size) {
    const uint64_t stated = layout.bigEndian
                                ? BigEndian(file, at + layout.idBytes, layout.lengthBytes)
                                : LittleEndian(file, at + layout.idBytes, layout.lengthBytes);
    if (layout.lengthHasHeader && stated < header) {
      return std::nullopt;  // a length that does not even hold its header
    }
    const uint64_t length = layout.lengthHasHeader ? stated - header : stated;
    const uint64_t body = at + header;
    if (std::equal(id.begin(), id.end(), file.begin() + static_cast<std::ptrdiff_t>(at))) {
      return StatedChunk{body, length};
    }
    if (length > size - body) {
      return std::nullopt;
    }
    const uint64_t padded = length + (layout.align - length % layout.align) % layout.align;
    at = body + padded;
  }
  return std::nullopt;
}

std::span<const uint8_t> IdBytes(const char (&id)[5]) {
  return {reinterpret_cast<const uint8_t*>(id), 4};
}

// The `data` chunk's GUID in a W64 file.
constexpr std::array<uint8_t, 16> kW64DataGuid{'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                               0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// The bytes of one stored sample in the encodings that store every frame in
// the same number of bytes; 0 for those stored in blocks of their own (the
// ADPCM kinds, GSM, DWVW, ...), whose headers count other units.
int StoredSampleBytes(int subformat) {
  switch (subformat) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

// What an uncompressed container's header says of its sound: the bytes it
// announces, where they start, and for AIFF the frames of `COMM` too.
struct AnnouncedSound {
  uint64_t bytes = 0;
  uint64_t start = 0;
  std::optional<uint64_t> frames;
};

// Nothing where the container is of another kind or its header gives no
// length: an AU file's size 0xFFFFFFFF, a CAF file's -1.
std::optional<AnnouncedSound> SoundInHeader(std::span<const uint8_t> file, int container) {
  constexpr uint64_t kUnknownAuSize = 0xFFFFFFFF;
  constexpr uint64_t kUnknownCafSize = ~uint64_t{0};
  constexpr uint32_t kRf64InDs64 = 0xFFFFFFFF;  // the 64-bit length is in `ds64`
  constexpr uint64_t kDs64DataSize = 8;
  constexpr uint64_t kCafEditCount = 4;  // before the sound in the `data` chunk
  const uint64_t size = file.size();
  switch (container) {
    case SF_FORMAT_AIFF: {  // and AIFF-C
      // `SSND` starts with the offset of the sound in it and a block size.
      constexpr uint64_t kSsndHeader = 8;
      const auto ssnd = FindStatedChunk(file, kAiffChunks, IdBytes("SSND"));
      if (!ssnd || ssnd->body + kSsndHeader > size) {
        return std::nullopt;
      }
      const uint64_t offset = kSsndHeader + BigEndian(file, ssnd->body, 4);
      if (ssnd->length < offset) {
        return std::nullopt;
      }
      AnnouncedSound sound{ssnd->length - offset, ssnd->body + offset, {}};
      constexpr uint64_t kCommFrames = 2;  // after the channel count
      const auto comm = FindStatedChunk(file, kAiffChunks, IdBytes("COMM"));
      if (comm && comm->body + kCommFrames + 4 <= size) {
        sound.frames = BigEndian(file, comm->body + kCommFrames, 4);
      }
      return sound;
    }
    case SF_FORMAT_AU: {  // the magic, the data offset, the data size
      constexpr uint64_t kAuDataOffset = 4;
      constexpr uint64_t kAuDataSize = 8;
      if (size < kAuDataSize + 4) {
        return std::nullopt;
      }
      const bool big = std::memcmp(file.data(), ".snd", 4) == 0;
      const auto field = [&](uint64_t at) {
        return big ? BigEndian(file, at, 4) : LittleEndian(file, at, 4);
      };
      const uint64_t stated = field(kAuDataSize);
      if (stated == kUnknownAuSize) {
        return std::nullopt;
      }
      return AnnouncedSound{stated, field(kAuDataOffset), {}};
    }
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: {
      uint32_t length = 0;
      uint64_t body = 0;
      if (FindChunk(file, kWavDataId, length, body) != 0) {
        return std::nullopt;
      }
      if (container == SF_FORMAT_RF64 && length == kRf64InDs64) {
        uint32_t ds64Length = 0;
        uint64_t ds64 = 0;
        if (FindChunk(file, "ds64", ds64Length, ds64) != 0 || ds64 + kDs64DataSize + 8 > size) {
          return std::nullopt;
        }
        return AnnouncedSound{LittleEndian(file, ds64 + kDs64DataSize, 8), body, {}};
      }
      return AnnouncedSound{length, body, {}};
    }
    case SF_FORMAT_W64: {
      const auto data = FindStatedChunk(file, kW64Chunks, kW64DataGuid);
      if (!data) {
        return std::nullopt;
      }
      return AnnouncedSound{data->length, data->body, {}};
    }
    case SF_FORMAT_CAF: {
      const auto data = FindStatedChunk(file, kCafChunks, IdBytes("data"));
      if (!data || data->length == kUnknownCafSize || data->length < kCafEditCount) {
        return std::nullopt;
      }
      return AnnouncedSound{data->length - kCafEditCount, data->body + kCafEditCount, {}};
    }
    default:
      return std::nullopt;
  }
}

// libsndfile (1.2) can loop for ever in its reading of a WAV file's LIST
// chunk when the sizes inside it are forged: a hostile file would hang the
// window or the command for good. Nothing of a LIST chunk (titles, dates) is
// used here, so libsndfile is shown its top-level LIST chunks as JUNK, which
// it passes over by their length. The walk is the one the WAV reader makes.
std::vector<uint64_t> ListChunksOf(std::span<const uint8_t> file) {
  std::vector<uint64_t> chunks;
  const auto isRiff = [&](const char(&id)[5]) {
    return file.size() >= kRiffHeaderBytes && std::memcmp(file.data(), id, 4) == 0 &&
           std::memcmp(file.data() + 8, "WAVE", 4) == 0;
  };
  if (!isRiff("RIFF") && !isRiff("RF64")) {
    return chunks;
  }
  const uint64_t size = file.size();
  uint64_t offset = kRiffHeaderBytes;
  while (offset + kChunkHeaderBytes <= size) {
    if (std::memcmp(file.data() + offset, "LIST", 4) == 0) {
      chunks.push_back(offset);
    }
    const uint64_t length = LittleEndian(file, offset + 4, 4);
    // Chunks of odd length are followed by a pad byte.
    offset += kChunkHeaderBytes + length + (length & 1u);
  }
  return chunks;
}

// How a file falls short of what its header announces, `read` frames having
// been decoded: "ends after N of the M frames its header announces", or, for
// encodings stored in blocks of their own, whose frames the header does not
// count, "holds H of the B bytes of sound its header announces".
//
// libsndfile reads an AIFF, AU, W64, RF64 or CAF file that was cut short to
// where it ends, shrinking its count of frames to what is there without a
// word; a FLAC file keeps the total of its STREAMINFO and decodes what there
// is. So the length is taken from the header here. Nothing when the file
// holds it all, or when the header gives no length: FLAC's total of 0 (which
// libsndfile reports as SF_COUNT_MAX), the unknown sizes above, or one beyond
// the largest sound file read at all, which no file of the kind ever had
// (sox, writing to a pipe, leaves 0x7F000000 or so in its place).
std::optional<std::string> Shortfall(std::span<const uint8_t> file, const SF_INFO& info,
                                     uint64_t read) {
  const auto framesShort = [&](uint64_t announced) -> std::optional<std::string> {
    if (read >= announced) {
      return std::nullopt;
    }
    return "ends after " + std::to_string(read) + " of the " + std::to_string(announced) +
           " frames its header announces";
  };
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container == SF_FORMAT_FLAC) {
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) {
      return framesShort(static_cast<uint64_t>(info.frames));
    }
    return std::nullopt;
  }
  const std::optional<AnnouncedSound> sound = SoundInHeader(file, container);
  if (!sound || sound->bytes > kMaxWavFileBytes) {
    return std::nullopt;
  }
  const int sampleBytes = StoredSampleBytes(info.format & SF_FORMAT_SUBMASK);
  if (sampleBytes > 0) {
    const uint64_t frameBytes =
        static_cast<uint64_t>(sampleBytes) * static_cast<uint64_t>(info.channels);
    const uint64_t announced = sound->frames.value_or(sound->bytes / frameBytes);
    if (announced * frameBytes > kMaxWavFileBytes) {
      return std::nullopt;
    }
    return framesShort(announced);
  }
  const uint64_t held = file.size() > sound->start ? file.size() - sound->start : 0;
  if (held >= sound->bytes) {
    return std::nullopt;
  }
  return "holds " + std::to_string(held) + " of the " + std::to_string(sound->bytes) +
         " bytes of sound its header announces";
}

}  // namespace

bool IsDecodedAudioFile(const std::filesystem::path& path) {
  return IsDecodedSoundExtension(path);
}

bool DecodeAudio(std::span<const uint8_t> file, DecodedAudio& out, Frontend& fe,
                 const bool* userAbort, std::string_view fileName, std::string* why) {
  out = DecodedAudio{};
  MemoryFile memory{file, 0, ListChunksOf(file)};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SndfilePtr sound(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!sound) {
    const FileContent content = RecogniseFileContent(file);
    std::string line = "libsndfile cannot read " + FileNameForLog(fileName) + " (\"" +
                       sf_strerror(nullptr) + "\"): ";
    if (content.text) {
      line += "it is text, not a sound file (\"" + content.excerpt +
              "\"); choose the sound file itself";
    } else {
      line +=
          "it is damaged, cut short or of a kind not read here; if it plays in other "
          "programs, save it again as WAV in a sound editor";
    }
    return RefuseFile(fe, why, line);
  }
  const int subformat = info.format & SF_FORMAT_SUBMASK;
  out.format = FormatName(info.format & SF_FORMAT_TYPEMASK) + ", " + FormatName(subformat);
  fe.LogDetail("file-type (read through libsndfile): " + out.format);
  if (info.channels < 1) {
    return RefuseFile(fe, why, "number of channels out of range: " + std::to_string(info.channels));
  }
  if (info.samplerate < 1) {
    return RefuseFile(fe, why,
                      "sample rate out of range: " + std::to_string(info.samplerate) + " Hz");
  }
  const Layout layout = LayoutOf(subformat);
  const auto channels = static_cast<std::size_t>(info.channels);
  const uint64_t frameBytes = channels * static_cast<uint64_t>(layout.bytes());
  // The frames stay addressable with SampleSource's 32-bit offsets.
  const uint64_t maxBytes = std::min<uint64_t>(kMaxDecodedBytes, kMaxSampleFileBytes);
  const auto tooLarge = [&] {
    return RefuseFile(fe, why,
                      "the decoded sound is too large: more than " +
                          std::to_string(maxBytes / frameBytes) + " frames");
  };
  // The stated length is a hint for the memory, never trusted beyond the
  // limit, nor beyond what a file of this size can plausibly decode to.
  constexpr uint64_t kMostExpansion = 16;
  if (info.frames > 0 && static_cast<uint64_t>(info.frames) * frameBytes <= maxBytes) {
    out.data.reserve(static_cast<std::size_t>(std::min<uint64_t>(
        static_cast<uint64_t>(info.frames) * frameBytes, file.size() * kMostExpansion)));
  }

  std::vector<int> integers;
  std::vector<float> floats;
  std::vector<double> doubles;
  const std::size_t blockSamples = static_cast<std::size_t>(kBlockFrames) * channels;
  if (!layout.isFloat) {
    integers.resize(blockSamples);
  } else if (layout.bits == 32) {
    floats.resize(blockSamples);
  } else {
    doubles.resize(blockSamples);
  }
  uint64_t frames = 0;
  for (;;) {
    sf_count_t got = 0;
    if (!layout.isFloat) {
      got = sf_readf_int(sound.get(), integers.data(), kBlockFrames);
    } else if (layout.bits == 32) {
      got = sf_readf_float(sound.get(), floats.data(), kBlockFrames);
    } else {
      got = sf_readf_double(sound.get(), doubles.data(), kBlockFrames);
    }
    if (got <= 0) {
      break;
    }
    const auto samples = static_cast<std::size_t>(got) * channels;
    if ((frames + static_cast<uint64_t>(got)) * frameBytes > maxBytes) {
      return tooLarge();
    }
    frames += static_cast<uint64_t>(got);
    if (!layout.isFloat) {
      AppendIntegers(integers, samples, layout, out.data);
    } else {
      const std::size_t at = out.data.size();
      const auto width = static_cast<std::size_t>(layout.bytes());
      out.data.resize(at + samples * width);
      for (std::size_t i = 0; i < samples; ++i) {
        const uint64_t raw = layout.bits == 32 ? std::bit_cast<uint32_t>(floats[i])
                                               : std::bit_cast<uint64_t>(doubles[i]);
        PutLittleEndian(raw, layout.bytes(), &out.data[at + i * width]);
      }
    }
    fe.ProcessEvents();
    if (userAbort != nullptr && *userAbort) {
      return RefuseFile(fe, why, "user aborted transmit!");
    }
  }
  if (sf_error(sound.get()) != SF_ERR_NO_ERROR) {
    return RefuseFile(
        fe, why,
        std::string("libsndfile could not read the whole file: ") + sf_strerror(sound.get()));
  }
  // The sampler is told the length before the first word goes: a file cut
  // short would go as a shorter sample and be reported as sent.
  if (const std::optional<std::string> shortfall = Shortfall(file, info, frames)) {
    return RefuseFile(
        fe, why,
        FileNameForLog(fileName) + " " + *shortfall +
            ": it was cut short (a copy or a download that broke off?); send a complete copy "
            "of it");
  }

  SF_INSTRUMENT instrument{};
  if (sf_command(sound.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
    out.hasInstrument = true;
    // Signed bytes in the file (the detune goes down to -50 cents), whatever
    // the signedness of `char` where this runs.
    out.unityNote = static_cast<signed char>(instrument.basenote);
    out.detuneCents = static_cast<signed char>(instrument.detune);
    out.loopCount = static_cast<uint32_t>(std::max(instrument.loop_count, 0));
    if (instrument.loop_count > 0 && instrument.loops[0].mode != SF_LOOP_NONE) {
      // libsndfile gives the loop's end as the frame after it (a marker's
      // position); the sampler, like a WAV `smpl` loop, counts its last frame.
      const auto& loop = instrument.loops[0];
      const bool aiff = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
      const bool alternating = loop.mode == SF_LOOP_ALTERNATING ||
                               (aiff && AiffSustainPlayMode(file) == kAiffForwardBackward);
      out.loops.push_back(DecodedLoop{loop.start, loop.end > 0 ? loop.end - 1 : 0,
                                      alternating ? kWavLoopAlternating : kWavLoopForward});
    }
  }

  SampleSource& source = out.source;
  source.kind = SampleKind::kWav;
  source.dataOffset = 0;
  source.dataEnd = static_cast<uint32_t>(out.data.size());
  source.frameCount = static_cast<uint32_t>(frames);
  source.channels = static_cast<int16_t>(info.channels);
  source.bytesPerFrame = static_cast<int16_t>(frameBytes);
  source.bitsPerSample = static_cast<int16_t>(layout.bits);
  source.bytesPerSample = layout.bytes();
  source.format = layout.isFloat ? SampleFormat::kFloat : SampleFormat::kInteger;
  source.sampleRate = static_cast<uint32_t>(info.samplerate);
  return true;
}

}  // namespace s9
