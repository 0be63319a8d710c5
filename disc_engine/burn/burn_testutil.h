// What the burn tests share: an engine over one emulated drive on a clock
// that never waits, a temporary folder, the medium exported as the user data
// of its tracks, the commands the drive received, and the job's words; every
// writable disc of the emulated drive, and large sparse files to burn on it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "api/emulated_engine_testutil.h"
#include "drive/mmc_commands.h"
#include "image/iso9660_format.h"
#include "image/iso9660_testutil.h"
#include "jobs/job_clock_testutil.h"
#include "platform/byte_order.h"

namespace zephrel::testing {

inline constexpr std::int32_t kTrue = -1;  // automation's TRUE
// A blank, é and 日本 (names that Joliet holds).
inline const std::string kOdd = " caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A disc of every writable medium kind of the emulated drive.
struct WritableDisc {
  std::string name;
  std::uint16_t profile;
  bool formatted;          // DVD+RW, BD-RE
  std::uint32_t capacity;  // sectors of a smaller disc than standard; 0: the standard one
  std::uint32_t free;      // the sectors the blank disc holds
  std::uint32_t block;     // a burn writes whole blocks of these
  // The largest project that fits, in the sectors a burn writes.
  std::uint32_t Fit() const { return free / block * block; }
  platform::MediumSpec Spec() const {
    platform::MediumSpec spec;
    spec.profile = profile;
    spec.formatted = formatted;
    spec.capacity = capacity;
    return spec;
  }
};

inline const std::vector<WritableDisc>& StandardDiscs() {
  static const std::vector<WritableDisc> discs = {
      {"CdR", platform::kProfileCdR, false, 0, 359849, 27},
      {"CdRw", platform::kProfileCdRw, false, 0, 359849, 27},
      {"DvdR", platform::kProfileDvdR, false, 0, 2297888, 32},
      {"DvdRwSequential", platform::kProfileDvdRwSequential, false, 0, 2297888, 32},
      {"DvdRwRestricted", platform::kProfileDvdRwRestricted, false, 0, 2297888, 32},
      {"DvdPlusR", platform::kProfileDvdPlusR, false, 0, 2295104, 32},
      {"DvdPlusRDl", platform::kProfileDvdPlusRDl, false, 0, 4173824, 32},
      {"DvdPlusRwBlank", platform::kProfileDvdPlusRw, false, 0, 2295104, 32},
      {"DvdPlusRwFormatted", platform::kProfileDvdPlusRw, true, 0, 2295104, 32},
      {"DvdRam", platform::kProfileDvdRam, false, 0, 2236704, 32},
      {"BdR", platform::kProfileBdRSrm, false, 0, 12219392, 32},
      {"BdReBlank", platform::kProfileBdRe, false, 0, 12219392, 32},
      {"BdReFormatted", platform::kProfileBdRe, true, 0, 12219392, 32},
  };
  return discs;
}

// Each standard disc, then each as a smaller disc of 8640 sectors (whole
// blocks of 27 and of 32).
inline std::vector<WritableDisc> StandardAndSmallDiscs() {
  std::vector<WritableDisc> discs = StandardDiscs();
  for (WritableDisc small : StandardDiscs()) {
    small.name += "Small";
    small.capacity = small.free = 8640;
    discs.push_back(small);
  }
  return discs;
}

inline std::string DiscName(const ::testing::TestParamInfo<WritableDisc>& info) { return info.param.name; }

// A file of `sectors` sectors of 2048 bytes, a hole but for every `every`-th
// sector (0: none) and its last one, each of which holds its number at byte 8
// and `tag` after it, so that a copy shifted, cut or taken from elsewhere
// shows in them.
inline void WriteMarkedFile(const std::string& path, std::uint64_t sectors, std::uint64_t every,
                            const std::string& tag = "") {
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(path, sectors * 2048);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  std::vector<char> sector(2048, 0);
  std::memcpy(sector.data() + 12, tag.data(), std::min<std::size_t>(tag.size(), 2036));
  const auto mark = [&](std::uint64_t s) {
    platform::PutBe32(reinterpret_cast<std::uint8_t*>(sector.data()) + 8, std::uint32_t(s));
    out.seekp(std::streamoff(s * 2048));
    out.write(sector.data(), 2048);
  };
  for (std::uint64_t s = 0; every != 0 && s < sectors; s += every) mark(s);
  if (sectors != 0) mark(sectors - 1);
  EXPECT_TRUE(out.flush()) << path;
}

// Compares `bytes` of file a from a_at with those of file b from b_at, a
// piece at a time; a difference is reported at its byte. What is a hole in
// both (zeros in both) is skipped, so sparse files compare at the cost of
// their data.
inline void ExpectSameBytes(const std::string& a, std::uint64_t a_at, const std::string& b,
                            std::uint64_t b_at, std::uint64_t bytes) {
  ASSERT_GE(std::filesystem::file_size(a), a_at + bytes) << a;
  ASSERT_GE(std::filesystem::file_size(b), b_at + bytes) << b;
  struct File {
    explicit File(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() { ::close(fd); }
    // Where data next lies from `at` into the range compared, or its end.
    std::uint64_t NextData(std::uint64_t base, std::uint64_t at, std::uint64_t end) const {
      const off_t found = ::lseek(fd, off_t(base + at), SEEK_DATA);
      return found < 0 ? end : std::min<std::uint64_t>(end, std::uint64_t(found) - base);
    }
    bool Read(std::uint64_t offset, char* into, std::size_t n) const {
      for (std::size_t got = 0; got < n;) {
        const ssize_t r = ::pread(fd, into + got, n - got, off_t(offset + got));
        if (r <= 0) return false;
        got += std::size_t(r);
      }
      return true;
    }
    int fd;
  };
  const File file_a(a), file_b(b);
  ASSERT_TRUE(file_a.fd >= 0 && file_b.fd >= 0) << a << " or " << b << " cannot be opened";
  std::vector<char> piece_a(1u << 20), piece_b(1u << 20);
  for (std::uint64_t done = 0; done < bytes;) {
    done = std::min(file_a.NextData(a_at, done, bytes), file_b.NextData(b_at, done, bytes));
    if (done >= bytes) break;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(piece_a.size(), bytes - done));
    ASSERT_TRUE(file_a.Read(a_at + done, piece_a.data(), n) && file_b.Read(b_at + done, piece_b.data(), n))
        << a << " or " << b << " cannot be read at byte " << done;
    if (std::memcmp(piece_a.data(), piece_b.data(), n) != 0) {
      const auto at = std::mismatch(piece_a.begin(), piece_a.begin() + std::ptrdiff_t(n), piece_b.begin());
      FAIL() << a << " and " << b << " differ at byte " << done + std::uint64_t(at.first - piece_a.begin())
             << " of the " << bytes << " compared";
    }
    done += n;
  }
}

class BurnTest : public EmulatedEngineTest {
 protected:
  void TearDown() override {
    builder_->Burner_SetSizeBuffer(32);
    EmulatedEngineTest::TearDown();
  }

  static std::vector<platform::Variant> End(int mode, int cancel, int error) {
    return {platform::Variant(std::int32_t(mode)), platform::Variant(std::int32_t(cancel)),
            platform::Variant(std::int32_t(error))};
  }
  // Waits for the job's end after `ends` earlier ones; the engine's threads
  // are joined, so nothing more can arrive. The end event's arguments.
  std::vector<platform::Variant> WaitForEnd(RecordingSink& sink, std::size_t ends) {
    EXPECT_TRUE(sink.WaitFor(kBurnerOnEndBurn, ends + 1, end_wait_));
    builder_->UnloadCom();
    EXPECT_EQ(sink.Count(kBurnerOnEndBurn), ends + 1);
    return sink.events().back().args;
  }
  // Everything the job said, for a failure's message.
  static std::string Said(const RecordingSink& sink) {
    std::string out;
    for (const auto& e : sink.events()) {
      if (e.id == kBurnerOnError) out += "error " + std::to_string(e.args[0].i4()) + "\n";
      if (e.id == kBurningErrorViewDescription) out += e.args[0].str() + "\n";
    }
    return out;
  }
  static std::vector<std::int32_t> Errors(const RecordingSink& sink) {
    std::vector<std::int32_t> errors;
    for (const auto& e : sink.events())
      if (e.id == kBurnerOnError) errors.push_back(e.args[0].i4());
    return errors;
  }
  std::string Export(const std::string& name = "medium.iso") {
    const std::string out = dir_.path() + "/" + name;
    std::string error;
    EXPECT_TRUE(drive_->ExportUserData(out, &error)) << error;
    return out;
  }
  // The commands of one opcode the drive received, in order.
  std::vector<std::vector<std::uint8_t>> Commands(std::uint8_t opcode) {
    std::vector<std::vector<std::uint8_t>> found;
    for (const auto& c : drive_->CommandLog())
      if (c.cdb[0] == opcode) found.push_back(c.cdb);
    return found;
  }
  // Sectors sent with WRITE(10).
  std::uint32_t SectorsWritten() {
    std::uint32_t n = 0;
    for (const auto& w : Commands(mmc::kWrite10)) n += platform::GetBe16(w.data() + 7);
    return n;
  }
  // The close commands as (function, track).
  std::vector<std::pair<int, int>> Closes() {
    std::vector<std::pair<int, int>> out;
    for (const auto& c : Commands(mmc::kCloseTrackSession)) out.emplace_back(c[2] & 7, c[4] << 8 | c[5]);
    return out;
  }
  static std::uint32_t VolumeSpaceSize(const std::vector<std::uint8_t>& image,
                                       std::uint32_t session_start = 0) {
    const std::size_t at = (session_start + iso9660::kPrimaryDescriptorSector) * 2048ul;
    if (image.size() < at + 2048) return 0;
    return platform::GetBe32(image.data() + at + iso9660::vd::kVolumeSpaceSize + 4);
  }
  // The disc information, with the tray closed again after the burn's eject.
  std::vector<std::uint8_t> DiscInfo() {
    drive_->CloseTray();
    std::vector<std::uint8_t> reply(34, 0);
    const mmc::Cdb cdb = mmc::ReadDiscInformation(34);
    EXPECT_TRUE(Raw().exec(cdb.span(), platform::DataDirection::kIn, reply, {}).ok());
    return reply;
  }
  // A fresh drive holding spec's medium, and a fresh engine object over it.
  void ReplaceMedium(const platform::MediumSpec& spec) {
    ForgetDrive();
    UseDrive(&spec);
  }
  // A second job on the same drive: the tray closed, a fresh engine object.
  void NextJob() {
    drive_->CloseTray();
    drive_->ClearCommandLog();
    builder_ = CreateISOBuilder();
    builder_->Burner_Init();
  }

  std::shared_ptr<ManualJobClock> clock_ = std::make_shared<ManualJobClock>();
  ScopedJobClock scoped_clock_{clock_};
  TempDir dir_;
  // How long WaitForEnd waits for the end: a burn of a whole standard disc
  // takes longer than a test's usual half minute.
  std::chrono::steady_clock::duration end_wait_ = std::chrono::seconds(30);
};

}  // namespace zephrel::testing
