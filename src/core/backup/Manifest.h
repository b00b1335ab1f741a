// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest of a backup folder: what the sampler held when it was backed
// up, which file holds each item, and each file's size and checksum, so that
// a restore can tell a damaged or missing file before it sends anything.
//
// It is a small text file, one item a line, that a person can read:
//
//   s9link backup 1
//   date 2026-12-15 13:28:34
//   state complete
//   sample 0 8896 1c291ca3 "00 KICK.aki" "KICK"
//   sample 1 missing "SAW LOOP"
//   sample 2 empty "EMPTY"
//   programs 2 1200 0a1b2c3d "programs.prg"
//   program 0 "DEMO KIT"
//   settings 89 5e6f7a8b "settings.syx"
//
// Texts stand in double quotes, with \" and \\ inside. A backup that has not
// (yet) received every item says "state incomplete" and names each item that
// is missing with "missing" in place of its size, checksum and file. A
// sample the sampler held with no words at all (what a send cut short right
// after its dump header leaves) has no file: "empty" stands in its place, and
// a restore skips it. Each file is named once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace s9 {

constexpr char kManifestFileName[] = "manifest.txt";
constexpr char kProgramsFileName[] = "programs.prg";
constexpr char kSettingsFileName[] = "settings.syx";

// CRC-32 as zip and PNG compute it (reflected, polynomial 0xEDB88320).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// One file of the backup, or a note that it did not arrive.
struct BackupFile {
  bool present = false;
  std::string file;  // the name inside the backup folder
  uint64_t size = 0;
  uint32_t crc = 0;

  bool operator==(const BackupFile&) const = default;
};

struct ManifestSample {
  int number = 0;    // the sampler's number for it
  std::string name;  // as the catalog lists it
  BackupFile file;
  // The sampler held it with no words: it has no file, and it is no missing
  // item (there is nothing to receive, and nothing a restore could send).
  bool empty = false;

  bool operator==(const ManifestSample&) const = default;
};

struct ManifestProgram {
  int number = 0;
  std::string name;

  bool operator==(const ManifestProgram&) const = default;
};

struct Manifest {
  std::string date;
  std::vector<ManifestSample> samples;
  // The .prg file with every program; nothing when the sampler held none.
  std::optional<BackupFile> programs;
  std::vector<ManifestProgram> programNames;
  BackupFile settings;

  // Every item arrived.
  bool Complete() const;
  // The items that did not arrive, in the words a user reads: "sample 1
  // \"SAW LOOP\"", "the programs", "the overall settings".
  std::vector<std::string> MissingItems() const;
  // The samples that held no words, in the same words: "sample 2 \"EMPTY\"".
  std::vector<std::string> EmptySamples() const;

  bool operator==(const Manifest&) const = default;
};

// The manifest as text, and read back. Reading says in `error` which line is
// wrong and why; a manifest that names one file twice is refused, since a
// restore would send that file twice.
std::string ManifestText(const Manifest& manifest);
std::optional<Manifest> ParseManifest(std::string_view text, std::string& error);

// The name a sample's file gets in a backup: its number and its name, with
// the characters a file name cannot hold replaced by '_': "00 KICK.aki".
std::string SampleFileName(int number, std::string_view name);

// Describes what is wrong with a file of the backup folder, or returns an
// empty text when it is there with the size and checksum the manifest gives.
std::string CheckBackupFile(const std::filesystem::path& folder, const BackupFile& file);

// The size and CRC-32 of a regular file, read in pieces, so that a file of
// any size costs no more memory than a piece of it; a device, pipe or folder
// is refused unread. Empty, or why the file cannot be read.
std::error_code FileSizeAndCrc(const std::filesystem::path& path, uint64_t& size, uint32_t& crc);

}  // namespace s9
