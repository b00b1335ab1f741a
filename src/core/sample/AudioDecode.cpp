// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sample/AudioDecode.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/io/File.h"
#include "core/link/Frontend.h"

namespace s9 {

namespace {

constexpr std::array<std::string_view, 13> kDecodedExtensions{
    ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".opus",
    ".caf", ".w64",  ".rf64", ".au",   ".snd", ".mp3"};

// Frames decoded per call; the front-end runs between blocks.
constexpr sf_count_t kBlockFrames = 16384;

// libsndfile reads the file buffer through these, never the file system.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  sf_count_t position = 0;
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

}  // namespace

bool IsDecodedAudioFile(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  return std::find(kDecodedExtensions.begin(), kDecodedExtensions.end(), ext) !=
         kDecodedExtensions.end();
}

bool DecodeAudio(std::span<const uint8_t> file, DecodedAudio& out, Frontend& fe,
                 const bool* userAbort) {
  out = DecodedAudio{};
  MemoryFile memory{file, 0};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SndfilePtr sound(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!sound) {
    fe.LogLine(std::string("libsndfile cannot read this file: ") + sf_strerror(nullptr));
    return false;
  }
  const int subformat = info.format & SF_FORMAT_SUBMASK;
  out.format = FormatName(info.format & SF_FORMAT_TYPEMASK) + ", " + FormatName(subformat);
  fe.LogDetail("file-type (read through libsndfile): " + out.format);
  if (info.channels < 1) {
    fe.LogLine("number of channels out of range: " + std::to_string(info.channels));
    return false;
  }
  if (info.samplerate < 1) {
    fe.LogLine("sample rate out of range: " + std::to_string(info.samplerate) + " Hz");
    return false;
  }
  const Layout layout = LayoutOf(subformat);
  const auto channels = static_cast<std::size_t>(info.channels);
  const uint64_t frameBytes = channels * static_cast<uint64_t>(layout.bytes());
  // The frames stay addressable with SampleSource's 32-bit offsets.
  const uint64_t maxBytes = std::min<uint64_t>(kMaxDecodedBytes, kMaxSampleFileBytes);
  const auto tooLarge = [&] {
    fe.LogLine("the decoded sound is too large: more than " +
               std::to_string(maxBytes / frameBytes) + " frames");
    return false;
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
      fe.LogLine("user aborted transmit!");
      return false;
    }
  }
  if (sf_error(sound.get()) != SF_ERR_NO_ERROR) {
    fe.LogLine(std::string("libsndfile could not read the whole file: ") +
               sf_strerror(sound.get()));
    return false;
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
