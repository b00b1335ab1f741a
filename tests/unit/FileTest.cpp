// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

// Puts a raw errno number in the generic category, the one std::errc belongs to, so a row can hand
// DescribeFileError an error such as ENOSPC without a full disk to provoke it.
std::error_code Errno(int value) {
  return {value, std::generic_category()};
}

TEST(FileErrors, SayWhatHappenedAndWhatToTry) {
  const std::filesystem::path path = "/music/kick.wav";
  // Rows that share a text pin which inputs are folded together: ENOSPC reads the same at kWrite
  // and at kCreate, and EROFS and EACCES give one sentence at kCreate. The texts are compared
  // whole, so a change of wording has to be made here too.
  const struct {
    int error;
    FileStep step;
    const char* text;
  } cases[] = {
      {ENOSPC, FileStep::kWrite,
       "no space left on the disk while writing \"/music/kick.wav\": free some space and try "
       "again."},
      {ENOSPC, FileStep::kCreate,
       "no space left on the disk while writing \"/music/kick.wav\": free some space and try "
       "again."},
      {EROFS, FileStep::kCreate,
       "cannot create \"/music/kick.wav\" in a read-only folder: choose a folder you can write "
       "to."},
      {EACCES, FileStep::kCreate,
       "cannot create \"/music/kick.wav\" in a read-only folder: choose a folder you can write "
       "to."},
      {ENOENT, FileStep::kCreate, "cannot create \"/music/kick.wav\": its folder does not exist."},
      {EISDIR, FileStep::kReplace, "cannot write \"/music/kick.wav\": it is a folder."},
      {EEXIST, FileStep::kReplace,
       "cannot create \"/music/kick.wav\": a file of that name is already there."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeFileError(Errno(c.error), path, c.step), c.text) << c.error;
  }
  // Anything else still names the file and the system's reason.
  const std::string other = DescribeFileError(Errno(EIO), path, FileStep::kWrite);
  // rfind from position 0 can match at the very start alone, which makes this a test for a prefix.
  // What follows the colon is the system's own text and differs between platforms, so it is left
  // unchecked.
  EXPECT_EQ(other.rfind("cannot write \"/music/kick.wav\": ", 0), 0u) << other;
}

TEST(FileErrors, OutputFileKeepsTheSystemsReason) {
  test::TempDir dir;
  OutputFile file;
  // CreateNew does not make missing parent folders; it fails and keeps the reason for Error().
  EXPECT_FALSE(file.CreateNew(dir / "no such folder" / "a.wav"));
  EXPECT_EQ(file.Error(), std::errc::no_such_file_or_directory);

  ASSERT_TRUE(file.CreateNew(dir / "a.wav"));
  // The same object failed just before, so this also shows that a successful CreateNew clears the
  // earlier error.
  EXPECT_FALSE(file.Error());
  ASSERT_TRUE(file.Close());
  // The first writer has already closed the file, so it is the file's existence that refuses the
  // second one and not an open handle.
  OutputFile second;
  EXPECT_FALSE(second.CreateNew(dir / "a.wav")) << "an existing file is never overwritten";
  EXPECT_EQ(second.Error(), std::errc::file_exists);
}

namespace fs = std::filesystem;

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Something at a path that is no regular file, as a user may name it by
// mistake or a hostile folder may hold it.
struct Hostile {
  const char* what;
  std::function<bool(const fs::path&)> make;  // false: cannot be made here
  // What the write side reports for this entry. The read test uses it just to pick out the broken
  // link, which a reader is expected to see as a missing file.
  FileErrc error;
};

// Each maker returns whether its system call worked, so a test can leave out what this user may
// not create and still run the rest. The dangling link's target is relative and is looked up in
// the folder that holds the link.
const Hostile kHostile[] = {
    {"a pipe", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; },
     FileErrc::kNotRegularFile},
    // A device that swallows nothing: writes fail, reads never end.
    {"a device node",
     [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 7)) == 0; },
     FileErrc::kNotRegularFile},
    {"a folder", [](const fs::path& p) { return fs::create_directory(p); },
     FileErrc::kNotRegularFile},
    {"a link to /dev/zero", [](const fs::path& p) { return symlink("/dev/zero", p.c_str()) == 0; },
     FileErrc::kNotRegularFile},
    {"a link to nothing", [](const fs::path& p) { return symlink("no such file", p.c_str()) == 0; },
     FileErrc::kBrokenLink},
};

// Looks at the entry itself and not at what a link points to: a link to /dev/zero is reported as a
// symlink. With the error_code overload a missing path comes back as not_found instead of
// throwing, which the checks for leftover temporary files rely on.
fs::file_type TypeOf(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type();
}

// Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so a reader
// that opened first and looked at the type later could hang here instead of failing an
// expectation.
TEST(ReadRegularFile, RefusesWhatIsNoRegularFileWithoutBlockingOrReading) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.what);
    TempDir dir;
    const fs::path path = dir / "hostile";
    if (!h.make(path)) {
      // A device node needs root; the other cases still run.
      std::cerr << "cannot make " << h.what << " here; that case is left out\n";
      continue;
    }
    // Filled beforehand so that the check for emptiness means something: a refused read has to
    // clear what the caller's vector held.
    std::vector<uint8_t> bytes = {1, 2, 3};
    const std::error_code ec = ReadRegularFile(path, 1024, bytes);
    // Reading follows the link and finds nothing there, which is the plain missing-file error. The
    // separate kBrokenLink code is what the write checks expect for the same entry.
    if (h.error == FileErrc::kBrokenLink) {
      EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    } else {
      EXPECT_EQ(ec, MakeError(FileErrc::kNotRegularFile));
    }
    EXPECT_TRUE(bytes.empty());
    // The same for the parsers' random access.
    RandomAccessFile file;
    EXPECT_FALSE(file.Open(path, RandomAccessFile::Mode::kRead));
    EXPECT_TRUE(file.Error());
  }
}

TEST(ReadRegularFile, SaysWhyInWordsTheUserCanActOn) {
  TempDir dir;
  // The names look like ordinary input files on purpose: the refusal has to come from the type of
  // the entry, whatever its extension promises.
  const fs::path fifo = dir / "manifest.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path zero = dir / "settings.syx";
  fs::create_symlink("/dev/zero", zero);
  std::vector<uint8_t> bytes;
  for (const fs::path& path : {fifo, zero}) {
    const std::error_code ec = ReadRegularFile(path, 1024, bytes);
    EXPECT_EQ(ec, MakeError(FileErrc::kNotRegularFile)) << path;
    EXPECT_EQ(DescribeFileError(ec, path, FileStep::kRead),
              "cannot read \"" + path.string() +
                  "\": it is not a regular file (a device, a pipe, a socket or a folder).");
  }
  EXPECT_EQ(ReadRegularFile(dir / "missing", 1024, bytes), std::errc::no_such_file_or_directory);
  // The wording for kTooLarge is checked from a made-up error, so no large file has to exist.
  EXPECT_EQ(
      DescribeFileError(MakeError(FileErrc::kTooLarge), dir / "a.prg", FileStep::kRead),
      "cannot read \"" + (dir / "a.prg").string() + "\": it is too large for a file of its kind.");
}

TEST(ReadRegularFile, ReadsUpToTheLimitAndNoFurther) {
  TempDir dir;
  const fs::path path = dir / "a.bin";
  // 204,800 bytes, so the limits below sit right at the edge: 204,800 fits and 204,799 does not.
  std::vector<uint8_t> contents(200 * 1024);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    // As 7 is odd, the pattern runs through 256 different bytes before it repeats (i = 36 gives
    // 252, i = 37 wraps to 3), so a shifted or doubled piece is likely to show in the comparison.
    contents[i] = static_cast<uint8_t>(i * 7);
  }
  WriteFileBytes(path, contents);
  // A link to a regular file is read like the file.
  fs::create_symlink(path, dir / "link");
  // The limit is inclusive. UINT64_MAX stands for no limit in practice; a reader that computed
  // limit + 1 would wrap to 0 there and refuse the file.
  struct Case {
    uint64_t limit;
    bool fits;
  } cases[] = {
      {contents.size(), true}, {contents.size() - 1, false}, {0, false}, {UINT64_MAX, true}};
  for (const fs::path& p : {path, dir / "link"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.limit) + " " + p.string());
      std::vector<uint8_t> bytes;
      const std::error_code ec = ReadRegularFile(p, c.limit, bytes);
      if (c.fits) {
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(bytes, contents);
      } else {
        EXPECT_EQ(ec, MakeError(FileErrc::kTooLarge));
        // A file over the limit yields no bytes at all, not its first c.limit bytes, so a caller
        // cannot mistake a cut file for a whole one.
        EXPECT_TRUE(bytes.empty());
      }
    }
  }
  // An empty file is the one case that fits a limit of 0. The vector starts with a byte in it to
  // show that success replaces the old contents too.
  WriteFileBytes(path, {});
  std::vector<uint8_t> bytes = {9};
  EXPECT_FALSE(ReadRegularFile(path, 0, bytes));
  EXPECT_TRUE(bytes.empty()) << "an empty file is read as empty";
}

// Every writer goes through FileReplacement; so these are every writer's rules.
TEST(FileReplacement, NeverReplacesWhatIsNoRegularFileAskedOrNot) {
  for (const Hostile& h : kHostile) {
    // Leave to replace covers regular files; for these entries both modes must give the same
    // error.
    for (const ExistingFile existing : {ExistingFile::kRefuse, ExistingFile::kReplace}) {
      SCOPED_TRACE(std::string(h.what) +
                   (existing == ExistingFile::kReplace ? ", replace" : ", refuse"));
      TempDir dir;
      const fs::path path = dir / "target";
      if (!h.make(path)) {
        // A device node needs root; the other cases still run.
        std::cerr << "cannot make " << h.what << " here; that case is left out\n";
        continue;
      }
      const fs::file_type before = TypeOf(path);
      // The check ahead of time and the write itself must agree: a caller may ask CheckWriteTarget
      // first, but WriteFileAtomically has to refuse by itself as well, with the same reason in
      // words.
      EXPECT_EQ(CheckWriteTarget(path, existing), MakeError(h.error));
      const std::vector<uint8_t> bytes = {1, 2, 3};
      const std::string error = WriteFileAtomically(path, bytes, existing);
      EXPECT_EQ(error, DescribeFileError(MakeError(h.error), path, FileStep::kReplace));
      EXPECT_EQ(TypeOf(path), before) << "still there as it was";
      // A refusal has to come before a temporary file is made, or leave none behind.
      EXPECT_EQ(TypeOf(dir / "target.tmp"), fs::file_type::not_found);
    }
  }
}

TEST(FileReplacement, RefusesAnExistingFileUnlessToldToReplaceIt) {
  TempDir dir;
  const fs::path path = dir / "kick.wav";
  WriteFileBytes(path, {1, 2, 3});
  EXPECT_EQ(CheckWriteTarget(path, ExistingFile::kRefuse), std::errc::file_exists);
  EXPECT_EQ(WriteFileAtomically(path, std::vector<uint8_t>{9}, ExistingFile::kRefuse),
            "cannot create \"" + path.string() + "\": a file of that name is already there.");
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  // WriteFileAtomically returns the error as text, so the empty string is success.
  EXPECT_EQ(WriteFileAtomically(path, std::vector<uint8_t>{9}, ExistingFile::kReplace), "");
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>{9});
  // kRefuse concerns an existing target; a free name is simply created.
  EXPECT_EQ(WriteFileAtomically(dir / "new.wav", std::vector<uint8_t>{7}, ExistingFile::kRefuse),
            "");
  EXPECT_EQ(ReadFileBytes(dir / "new.wav"), std::vector<uint8_t>{7});
}

TEST(FileReplacement, WritesThroughALinkKeepingItAndTheFilesOwnerAndPermissions) {
  TempDir dir;
  fs::create_directory(dir / "store");
  const fs::path real = dir / "store" / "progs.prg";
  WriteFileBytes(real, {1, 2, 3});
  // chmod sets exactly 0640, while the mode given when a file is created is cut by the umask. It
  // differs from the usual 0644 of a new file, so permissions that were not carried over show up
  // below.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // As root the file can belong to someone else, as a user's file would when
  // root writes it.
  const bool root = geteuid() == 0;
  if (root) {
    // Owner and group get different numbers, so mixing them up would fail the check.
    ASSERT_EQ(chown(real.c_str(), 1234, 2345), 0);
  }
  const fs::path link = dir / "progs.prg";
  fs::create_symlink(real, link);

  // A rename onto the link's own path would put a regular file in its place. The write has to find
  // the link's file first and replace that one.
  EXPECT_EQ(WriteFileAtomically(link, std::vector<uint8_t>{4, 5}, ExistingFile::kReplace), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), real);
  EXPECT_EQ(ReadFileBytes(real), (std::vector<uint8_t>{4, 5}));
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  // The mask drops the file-type bits and keeps the permissions together with the set-id and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
  }
  EXPECT_EQ(TypeOf(dir / "store" / "progs.prg.tmp"), fs::file_type::not_found);
  EXPECT_EQ(TypeOf(dir / "progs.prg.tmp"), fs::file_type::not_found);
}

// What may already hold the temporary name: none of it is the writer's, so
// all of it stays exactly as it was, and the writer takes the next free name.
struct Squatter {
  const char* what;
  // The first path is the temporary name that would be tried first; the second is the test's
  // folder, where a maker may put what its link points to.
  std::function<void(const fs::path& at, const fs::path& dir)> make;
};

const Squatter kSquatters[] = {
    {"the user's own file",
     [](const fs::path& at, const fs::path&) {
       WriteFileBytes(at, {7, 7});
     }},
    {"a link to a file elsewhere",
     [](const fs::path& at, const fs::path& dir) {
       WriteFileBytes(dir / "elsewhere", {7, 7});
       fs::create_symlink(dir / "elsewhere", at);
     }},
    {"a link to nothing",
     [](const fs::path& at, const fs::path& dir) { fs::create_symlink(dir / "nothing", at); }},
    {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    {"a pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
    {"two taken names",
     [](const fs::path& at, const fs::path&) {
       WriteFileBytes(at, {7, 7});
       fs::path next = at;
       // For kick.aki.tmp the stem is kick.aki, which makes the second name kick.aki.1.tmp. With
       // both taken the writer has to go on to a third name.
       next.replace_filename(at.stem().string() + ".1.tmp");
       WriteFileBytes(next, {8});
     }},
};

// Every entry of a folder with its type and, for a file, its bytes.
std::map<std::string, std::pair<fs::file_type, std::vector<uint8_t>>> Snapshot(
    const fs::path& dir) {
  // A map sorts by file name, so two snapshots compare equal whatever order the folder is listed
  // in.
  std::map<std::string, std::pair<fs::file_type, std::vector<uint8_t>>> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const fs::file_type type = TypeOf(e.path());
    // Bytes are read for regular files alone: reading a pipe could block, and a link is recorded
    // as a link without following it.
    entries[e.path().filename().string()] = {
        type, type == fs::file_type::regular ? ReadFileBytes(e.path()) : std::vector<uint8_t>()};
  }
  return entries;
}

TEST(FileReplacement, NeverRemovesOrFollowsWhatHoldsTheTemporaryName) {
  for (const Squatter& squatter : kSquatters) {
    // A new file, a file replaced, and a file replaced through a link (its
    // temporary file goes beside the link's file).
    for (const char* how : {"new", "replaced", "through a link"}) {
      SCOPED_TRACE(std::string(squatter.what) + ", " + how);
      TempDir dir;
      fs::create_directory(dir / "store");
      const bool linked = std::string(how) == "through a link";
      // The file that is really written. Through a link it lies in store while the link lies one
      // folder up, which tells apart the two places where a temporary file could go.
      const fs::path file = (linked ? dir / "store" : dir.path()) / "kick.aki";
      const fs::path given = linked ? dir / "kick.aki" : file;
      if (std::string(how) != "new") {
        WriteFileBytes(file, {1, 2});
      }
      if (linked) {
        fs::create_symlink(file, given);
      }
      // += adds the text to a copy of the path without a separator, giving kick.aki.tmp; file
      // itself stays unchanged.
      squatter.make(fs::path(file) += ".tmp", dir.path());
      // Both snapshots are taken after the name was occupied and before the writer starts, so
      // whatever differs later was done by the writer.
      const auto before = Snapshot(file.parent_path());
      const auto linkSide = Snapshot(dir.path());

      FileReplacement replacement(
          given, std::string(how) == "new" ? ExistingFile::kRefuse : ExistingFile::kReplace);
      // The order is Prepare, Create, writing and closing the file, then Commit. Prepare and
      // Commit return an error code, where false means no error, while Create returns true on
      // success; hence the mixed ASSERT_FALSE and ASSERT_TRUE.
      ASSERT_FALSE(replacement.Prepare());
      OutputFile out;
      ASSERT_TRUE(replacement.Create(out)) << out.Error().message();
      // The temporary file has to lie in the target's folder, as a rename replaces a file in one
      // step within a single file system.
      EXPECT_EQ(replacement.TempPath().parent_path(), file.parent_path());
      EXPECT_NE(replacement.TempPath(), fs::path(file) += ".tmp");
      ASSERT_TRUE(out.Write(reinterpret_cast<const uint8_t*>("new"), 3));
      ASSERT_TRUE(out.Close());
      ASSERT_FALSE(replacement.Commit());

      EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{'n', 'e', 'w'}));
      auto after = Snapshot(file.parent_path());
      auto expected = before;
      // Adds the target for a new file and overwrites its old bytes otherwise. A temporary file
      // left behind would be an extra entry and fail the comparison.
      expected[file.filename().string()] = {fs::file_type::regular, {'n', 'e', 'w'}};
      EXPECT_EQ(after, expected) << "only the target changed";
      if (linked) {
        EXPECT_EQ(Snapshot(dir.path()), linkSide) << "beside the link, nothing changed";
      }
    }
  }
}

TEST(FileReplacement, DiscardRemovesOnlyWhatItCreated) {
  TempDir dir;
  const fs::path path = dir / "a.wav";
  // Takes the first temporary name, which pushes the writer on to a.wav.1.tmp.
  WriteFileBytes(dir / "a.wav.tmp", {4, 2});
  {
    FileReplacement r(path, ExistingFile::kRefuse);
    ASSERT_FALSE(r.Prepare());
    OutputFile out;
    ASSERT_TRUE(r.Create(out));
    EXPECT_EQ(r.TempPath(), dir / "a.wav.1.tmp");
    ASSERT_TRUE(out.Close());
    EXPECT_TRUE(r.Discard());
    EXPECT_EQ(TypeOf(dir / "a.wav.1.tmp"), fs::file_type::not_found);
    // Created by someone else after ours went: not ours either.
    WriteFileBytes(dir / "a.wav.1.tmp", {5});
    // The name is in use again but no longer by this object. The second Discard succeeds without
    // removing it, and so must the destructor at the end of the block, as the file is read after
    // it.
    EXPECT_TRUE(r.Discard());
  }
  EXPECT_EQ(ReadFileBytes(dir / "a.wav.tmp"), (std::vector<uint8_t>{4, 2}));
  EXPECT_EQ(ReadFileBytes(dir / "a.wav.1.tmp"), (std::vector<uint8_t>{5}));
  EXPECT_EQ(TypeOf(path), fs::file_type::not_found);
}

// A refused target leaves alone what is beside it: an earlier receive whose
// rename failed may have kept its only copy there.
TEST(FileReplacement, ARefusedTargetLeavesTheFileBesideItAlone) {
  TempDir dir;
  const fs::path path = dir / "song.aki";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  WriteFileBytes(dir / "song.aki.tmp", {4, 2});
  {
    FileReplacement r(path, ExistingFile::kReplace);
    // Prepare fails before a temporary file exists, so the Discard that follows has nothing of its
    // own to remove.
    EXPECT_EQ(r.Prepare(), MakeError(FileErrc::kNotRegularFile));
    r.Discard();
  }
  { FileReplacement unprepared(path, ExistingFile::kReplace); }
  // Read after both objects are gone, so it covers the destructor after a failed Prepare and the
  // one of an object that was never prepared.
  EXPECT_EQ(ReadFileBytes(dir / "song.aki.tmp"), (std::vector<uint8_t>{4, 2}));
}

TEST(FileReplacement, WhatAppearsMeanwhileDecidesTheCommit) {
  TempDir dir;
  const fs::path path = dir / "a.wav";
  // Takes a replacement up to the point just before Commit, leaving a gap in which each block
  // changes the target. A failed ASSERT leaves just the lambda, which is why it returns nothing.
  const auto begin = [&](FileReplacement& r) {
    ASSERT_FALSE(r.Prepare());
    OutputFile out;
    ASSERT_TRUE(r.Create(out));
    ASSERT_TRUE(out.Write(reinterpret_cast<const uint8_t*>("new"), 3));
    ASSERT_TRUE(out.Close());
  };
  {
    // Without leave to replace, a file that appeared is kept and the
    // received one stays under the temporary name when asked to.
    FileReplacement r(path, ExistingFile::kRefuse);
    begin(r);
    // The target was free at Prepare and is taken now, so Commit has to look again rather than
    // trust the first check.
    WriteFileBytes(path, {1});
    EXPECT_EQ(r.Commit(), std::errc::file_exists);
    // Has to be called before r goes out of scope, as the destructor otherwise discards the
    // temporary file, which the second block shows.
    r.KeepTemporaryFile();
  }
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>{1});
  EXPECT_EQ(ReadFileBytes(dir / "a.wav.tmp").size(), 3u) << "kept";
  // Frees both names so that the second block starts from the same state and gets a.wav.tmp again.
  fs::remove(dir / "a.wav.tmp");
  fs::remove(path);
  {
    // With it, a pipe that took the file's place is still not replaced.
    FileReplacement r(path, ExistingFile::kReplace);
    begin(r);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(r.Commit(), MakeError(FileErrc::kNotRegularFile));
  }
  EXPECT_EQ(TypeOf(path), fs::file_type::fifo);
  EXPECT_EQ(TypeOf(dir / "a.wav.tmp"), fs::file_type::not_found) << "discarded";
}

}  // namespace
}  // namespace s9
