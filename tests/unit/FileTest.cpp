#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/io/File.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

std::error_code Errno(int value) {
  return {value, std::generic_category()};
}

TEST(FileErrors, SayWhatHappenedAndWhatToTry) {
  const std::filesystem::path path = "/music/kick.wav";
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
  EXPECT_EQ(other.rfind("cannot write \"/music/kick.wav\": ", 0), 0u) << other;
}

TEST(FileErrors, OutputFileKeepsTheSystemsReason) {
  test::TempDir dir;
  OutputFile file;
  EXPECT_FALSE(file.CreateNew(dir / "no such folder" / "a.wav"));
  EXPECT_EQ(file.Error(), std::errc::no_such_file_or_directory);

  ASSERT_TRUE(file.CreateNew(dir / "a.wav"));
  EXPECT_FALSE(file.Error());
  ASSERT_TRUE(file.Close());
  OutputFile second;
  EXPECT_FALSE(second.CreateNew(dir / "a.wav")) << "an existing file is never overwritten";
  EXPECT_EQ(second.Error(), std::errc::file_exists);
}

}  // namespace
}  // namespace s9
