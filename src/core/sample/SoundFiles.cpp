// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sample/SoundFiles.h"

#include <algorithm>
#include <string>

#include "core/io/File.h"

namespace s9 {

// Sorts paths by the text LowerExtension returns; the file's contents play no part.
// IsSampleFileExtension builds on IsDecodedSoundExtension, so an entry added to
// kDecodedSoundExtensions is accepted by both, while IsAkiFileName matches kAkiExtension alone.
bool IsDecodedSoundExtension(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  return std::find(kDecodedSoundExtensions.begin(), kDecodedSoundExtensions.end(), ext) !=
         kDecodedSoundExtensions.end();
}

bool IsSampleFileExtension(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  return ext == kAkiExtension || ext == kWavExtension || IsDecodedSoundExtension(path);
}

bool IsAkiFileName(const std::filesystem::path& path) {
  return LowerExtension(path) == kAkiExtension;
}

}  // namespace s9
