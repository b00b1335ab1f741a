// SPDX-License-Identifier: GPL-3.0-or-later
// The file name extensions the program reads samples and programs from: one
// list for the send check, the kind of a sample file, the window's file
// dialogs and the command line's help.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace s9 {

// The sampler's own sample file.
inline constexpr std::string_view kAkiExtension = ".aki";
// The WAV files the program's own reader takes.
inline constexpr std::string_view kWavExtension = ".wav";
// A file of programs.
inline constexpr std::string_view kProgramFileExtension = ".prg";
// The other sound files, decoded through libsndfile, in the order the file
// dialog lists them.
inline constexpr std::array<std::string_view, 13> kDecodedSoundExtensions{
    ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".opus",
    ".caf", ".w64",  ".rf64", ".au",   ".snd", ".mp3"};

// What a file's name says it holds, from its extension in any case: worked
// out once per file and handed to each step that needs it.
enum class FileKind {
  kAki,           // the sampler's own sample file
  kWav,           // read by the program's own WAV reader
  kDecodedSound,  // one of kDecodedSoundExtensions, decoded through libsndfile
  kPrograms,      // a .prg file
  kOther,         // nothing a sample or programs can be sent from
};
FileKind FileKindOf(const std::filesystem::path& path);
// True for the kinds a sample can be sent from.
constexpr bool IsSampleFileKind(FileKind kind) {
  return kind == FileKind::kAki || kind == FileKind::kWav || kind == FileKind::kDecodedSound;
}

// True when the name's extension (in any case) is one of kDecodedSoundExtensions.
bool IsDecodedSoundExtension(const std::filesystem::path& path);
// True when a sample can be sent from a file of this name: .aki, .wav or one
// of kDecodedSoundExtensions, in any case.
bool IsSampleFileExtension(const std::filesystem::path& path);
// True for an .aki name, in any case.
bool IsAkiFileName(const std::filesystem::path& path);

}  // namespace s9
