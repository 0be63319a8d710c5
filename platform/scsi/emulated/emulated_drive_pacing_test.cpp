// Write pacing of the emulated drive: off by default; when on, a write that
// finds the drive buffer run dry mid-session is counted, and without buffer
// underrun protection it ruins the track. The speeds here are so high that a
// buffer drains in microseconds: no test waits for the clock. And a run of
// WRITEs saves the drive's state at its start and end only, never leaving a
// state that another program would misread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "emulated_drive_testutil.h"
#include "platform/emulated_drive.h"

namespace platform {
namespace {

using testing::Be32;
using testing::EmulatedDriveHarness;
using testing::Medium;
using testing::Pattern;
using testing::SenseText;

constexpr std::uint32_t kVeryFast = 4000000;  // kB/s: 2048 bytes drain in half a microsecond

TEST(EmulatedDrivePacing, WithoutPacingWritesNeverUnderrun) {
  EmulatedDriveHarness h(Medium(kProfileDvdPlusR));
  for (std::uint32_t i = 0; i < 4; ++i)
    ASSERT_EQ(SenseText(h.Write(i * 16, 16, Pattern(16 * 2048, i))), "ok");
  EXPECT_EQ(h.drive().UnderrunCount(), 0u);
}

TEST(EmulatedDrivePacing, ABufferRunDryWithoutProtectionCountsAnUnderrunAndRuinsTheTrack) {
  EmulatedDriveHarness h(Medium(kProfileCdR, 5000));
  ASSERT_EQ(SenseText(h.SetWriteParameters(0x01, false)), "ok");
  h.drive().SetWritePacing(kVeryFast, 2048);
  ASSERT_EQ(SenseText(h.Write(0, 1, Pattern(2048, 1))), "ok") << "the first write starts the session";
  EXPECT_EQ(SenseText(h.Write(1, 1, Pattern(2048, 2))), "03/0C/09");
  EXPECT_EQ(h.drive().UnderrunCount(), 1u);
  EXPECT_EQ(h.TrackInformation(1)[5] & 0x20, 0x20) << "damaged";
}

TEST(EmulatedDrivePacing, WithBufferUnderrunProtectionTheBurnGoesOnAndAFlushEndsTheSessionHarmlessly) {
  EmulatedDriveHarness h(Medium(kProfileCdR, 5000));
  ASSERT_EQ(SenseText(h.SetWriteParameters(0x01, false, false, 8, true)), "ok");
  h.drive().SetWritePacing(kVeryFast, 2048);
  ASSERT_EQ(SenseText(h.Write(0, 1, Pattern(2048, 1))), "ok");
  EXPECT_EQ(SenseText(h.Write(1, 1, Pattern(2048, 2))), "ok");
  EXPECT_EQ(h.drive().UnderrunCount(), 1u);
  ASSERT_EQ(SenseText(h.Sync()), "ok");  // ends the track
  EXPECT_EQ(SenseText(h.Write(h.NextWritable(2), 1, Pattern(2048, 3))), "ok");
  EXPECT_EQ(h.drive().UnderrunCount(), 1u) << "a new session starts with a full buffer's worth of time";
}

// Counts the replacements of the state file (each save renames a new file
// over it). Events are taken after each command, as the system merges
// identical events that wait unread.
class StateSaves {
 public:
  explicit StateSaves(const std::filesystem::path& folder)
      : watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(watch_, 0);
    EXPECT_GE(::inotify_add_watch(watch_, folder.c_str(), IN_MOVED_TO), 0);
  }
  ~StateSaves() { ::close(watch_); }
  int Count() {
    alignas(inotify_event) char events[16 * 1024];
    for (ssize_t n; (n = ::read(watch_, events, sizeof events)) > 0;) {
      for (char* p = events; p < events + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len && std::string(e->name) == "drive.state") ++count_;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return count_;
  }

 private:
  int watch_;
  int count_ = 0;
};

// The line of the drive's state file that starts with key.
std::string StateLine(EmulatedDriveHarness& h, const std::string& key) {
  std::ifstream in(h.folder() / "drive" / "drive.state");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return line;
  return {};
}

// Marks pid in the state file as the program recording on the medium.
void MarkRecording(EmulatedDriveHarness& h, pid_t pid) {
  const std::filesystem::path file = h.folder() / "drive" / "drive.state";
  std::ifstream in(file);
  std::ostringstream text;
  for (std::string line; std::getline(in, line);)
    text << (line.rfind("recording=", 0) == 0 ? "recording=" + std::to_string(pid) : line) << "\n";
  in.close();
  std::ofstream(file.string() + ".new") << text.str();
  std::filesystem::rename(file.string() + ".new", file);
}

TEST(EmulatedDriveSaves, ARunOfWritesSavesTheStateAtItsStartAndItsFlushOnly) {
  EmulatedDriveHarness h(Medium(kProfileDvdPlusR));
  StateSaves saves(h.folder() / "drive");
  for (std::uint32_t lba = 0; lba < 64 * 16; lba += 16) {
    ASSERT_EQ(SenseText(h.Write(lba, 16, Pattern(16 * 2048, lba))), "ok");
    saves.Count();
  }
  EXPECT_EQ(saves.Count(), 1) << "the first sectors of the track";
  ASSERT_EQ(SenseText(h.Sync()), "ok");
  EXPECT_EQ(saves.Count(), 2) << "and the flush";
  h.Reopen();
  EXPECT_EQ(h.NextWritable(1), 64u * 16) << "the written extent survived in the state file";
}

TEST(EmulatedDriveSaves, TheWrittenExtentIsSavedWhenTheRecordingProgramClosesTheDrive) {
  EmulatedDriveHarness h(Medium(kProfileDvdPlusR));
  for (std::uint32_t lba = 0; lba < 48; lba += 16)
    ASSERT_EQ(SenseText(h.Write(lba, 16, Pattern(16 * 2048, lba))), "ok");
  h.Reopen();
  EXPECT_EQ(h.NextWritable(1), 48u);
}

// A program that opens the drive while another records on it sees the
// sectors recorded so far, as a real drive shows what it has burnt.
TEST(EmulatedDriveSaves, AProgramOpeningTheDriveMidBurnSeesTheWrittenExtent) {
  EmulatedDriveHarness h(Medium(kProfileDvdPlusR));
  for (std::uint32_t lba = 0; lba < 80; lba += 16)
    ASSERT_EQ(SenseText(h.Write(lba, 16, Pattern(16 * 2048, lba))), "ok");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto other = EmulatedDrive::Open(h.folder() / "drive", &error);
    std::vector<std::uint8_t> info(28);
    std::uint32_t next = 0;
    const std::vector<std::uint8_t> cdb = {0x52, 1, 0, 0, 0, 1, 0, 0, 28, 0};
    if (other && other->exec(cdb, DataDirection::kIn, info, {}).ok()) next = Be32(info, 12);
    ::_exit(::write(pipe_fds[1], &next, sizeof next) == sizeof next ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  // The recording program goes on sending commands, as a burn does.
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    ASSERT_EQ(SenseText(h.None({0x00, 0, 0, 0, 0, 0})), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::uint32_t seen = 0;
  ASSERT_EQ(::read(pipe_fds[0], &seen, sizeof seen), ssize_t(sizeof seen));
  ::close(pipe_fds[0]);
  EXPECT_EQ(seen, 80u);
}

// A burn whose program is killed leaves a disc with an incomplete session
// whose track holds what was saved of it; the state file still reads.
TEST(EmulatedDriveSaves, AKilledRecordingProgramLeavesAnIncompleteSession) {
  EmulatedDriveHarness h(Medium(kProfileDvdPlusR));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto drive = EmulatedDrive::Open(h.folder() / "drive", &error);
    std::vector<std::uint8_t> data = Pattern(16 * 2048, 9);
    for (std::uint32_t lba = 0; drive && lba < 160; lba += 16) {
      const std::vector<std::uint8_t> cdb = {0x2A, 0, 0, 0, 0, std::uint8_t(lba), 0, 0, 16, 0};
      drive->exec(cdb, DataDirection::kOut, data, {});
    }
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  h.Reopen();
  const std::vector<std::uint8_t> disc = h.DiscInformation();
  EXPECT_EQ(disc[2] & 0x03, 1) << "appendable";
  EXPECT_EQ(disc[2] & 0x0C, 0x04) << "last session incomplete";
  const std::uint32_t next = h.NextWritable(1);
  EXPECT_GE(next, 16u);
  EXPECT_LE(next, 160u);
  EXPECT_EQ(next % 16, 0u);
  EXPECT_EQ(StateLine(h, "recording="), "recording=0") << "the dead program's mark is taken off";
}

// A program marked as recording that answers no request to save (stopped,
// or an unrelated one that took a dead recorder's pid) delays one opening of
// the drive, not every one.
TEST(EmulatedDriveSaves, ARecordingProgramThatDoesNotAnswerIsWaitedForOnce) {
  EmulatedDriveHarness h(Medium(kProfileDvdPlusR));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) ::pause();
  }
  MarkRecording(h, child);
  std::string error;
  const auto first = std::chrono::steady_clock::now();
  EXPECT_NE(EmulatedDrive::Open(h.folder() / "drive", &error), nullptr) << error;
  const auto second = std::chrono::steady_clock::now();
  EXPECT_NE(EmulatedDrive::Open(h.folder() / "drive", &error), nullptr) << error;
  const auto done = std::chrono::steady_clock::now();
  ::kill(child, SIGKILL);  // before any assertion can end the test
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_GE(second - first, std::chrono::milliseconds(900)) << "the first opening waits for an answer";
  EXPECT_LT(done - second, std::chrono::milliseconds(500)) << "the second does not";
  EXPECT_EQ(StateLine(h, "recording="), "recording=0");
}

}  // namespace
}  // namespace platform
