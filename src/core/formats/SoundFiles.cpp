// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/SoundFiles.h"

#include <algorithm>
#include <string>

#include "core/io/File.h"

namespace s9 {

// Sorts a file name by its extension, and the three predicates below all ask this one function, so
// an extension added here reaches them too. A name that matches nothing, such as one ending in
// .txt, gives kOther.
FileKind FileKindOf(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  if (ext == kAkiExtension) {
    return FileKind::kAki;
  }
  if (ext == kWavExtension) {
    return FileKind::kWav;
  }
  if (ext == kProgramFileExtension) {
    return FileKind::kPrograms;
  }
  // Whole strings are compared, so .aif and .aiff each need an entry.
  const bool decoded = std::find(kDecodedSoundExtensions.begin(), kDecodedSoundExtensions.end(),
                                 ext) != kDecodedSoundExtensions.end();
  return decoded ? FileKind::kDecodedSound : FileKind::kOther;
}

bool IsDecodedSoundExtension(const std::filesystem::path& path) {
  return FileKindOf(path) == FileKind::kDecodedSound;
}

bool IsSampleFileExtension(const std::filesystem::path& path) {
  return IsSampleFileKind(FileKindOf(path));
}

bool IsAkiFileName(const std::filesystem::path& path) {
  return FileKindOf(path) == FileKind::kAki;
}

}  // namespace s9
