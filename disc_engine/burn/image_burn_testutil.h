// The image burn tests' fixture: images by a peer, as raw sectors and
// numbered (for a medium of any size), burned through the engine object; and
// what the medium holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "burn/burn_testutil.h"
#include "image/image_build_job.h"
#include "image/iso9660_format.h"
#include "image/raw_sector.h"
#include "testing/tools.h"

namespace zephrel::testing {

// An image of `sectors` sectors whose primary volume descriptor declares
// `declared`; every `every`-th sector and the last carry their number
// (WriteMarkedFile), so a shifted or cut burn shows.
inline void WriteNumberedImage(const std::string& path, std::uint32_t sectors, std::uint32_t declared,
                               std::uint64_t every) {
  WriteMarkedFile(path, sectors, every);
  std::vector<char> pvd(2048, 0);
  pvd[0] = 1;
  std::memcpy(pvd.data() + 1, "CD001", 5);
  pvd[6] = 1;
  iso9660::PutBoth32(reinterpret_cast<std::uint8_t*>(pvd.data()) + iso9660::vd::kVolumeSpaceSize, declared);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(std::streamoff(iso9660::kPrimaryDescriptorSector) * 2048);
  EXPECT_TRUE(out.write(pvd.data(), 2048)) << path;
}

class ImageBurn : public BurnTest {
 protected:
  // An ISO image of a few files by a peer, with a name that holds blanks and
  // non-ASCII letters.
  std::string PeerImage(const std::vector<std::string>& extra = {}) {
    dir_.MakeDir("src");
    dir_.WriteFile("src/a" + kOdd + ".txt", "a file\n");
    dir_.WriteFile("src/big.bin", "big", 1u << 20);
    const std::string image = dir_.path() + "/peer" + kOdd + ".iso";
    std::vector<std::string> argv = {"genisoimage", "-quiet", "-J", "-R", "-o", image};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(dir_.path() + "/src");
    const auto r = vantora::testing::RunTool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return image;
  }
  std::vector<platform::Variant> Burn(const std::shared_ptr<RecordingSink>& sink, const std::string& image,
                                      std::int32_t simulation = 0) {
    const std::size_t ends = sink->Count(kBurnerOnEndBurn);
    builder_->Burner_BurnImage(0, image, 0, kTrue, simulation);
    return WaitForEnd(*sink, ends);
  }
  // Each 2048-byte sector of iso wrapped in a raw sector of sector_bytes with
  // its user data at user_at.
  std::string Wrapped(const std::string& iso, std::size_t sector_bytes, std::size_t user_at, int mode) {
    const std::vector<std::uint8_t> plain = ReadAll(iso);
    std::vector<std::uint8_t> raw;
    for (std::size_t at = 0; at < plain.size(); at += 2048) {
      std::vector<std::uint8_t> s(std::max<std::size_t>(sector_bytes, 2352), 0);
      std::memcpy(s.data() + user_at, plain.data() + at, 2048);
      if (mode >= 0)
        BuildRawSector(std::span<std::uint8_t, 2352>(s.data(), 2352), mode, std::int64_t(at / 2048) + 150);
      raw.insert(raw.end(), s.begin(), s.begin() + std::ptrdiff_t(sector_bytes));
    }
    const std::string out = iso + "." + std::to_string(sector_bytes) + "_" + std::to_string(user_at) + ".bin";
    WriteAll(out, raw);
    return out;
  }
  // The medium starts with image's sectors padded with zeros to `padded`
  // sectors (what follows is the next session's empty track on an open disc).
  void ExpectMediumHolds(const std::vector<std::uint8_t>& image, std::size_t padded) {
    std::vector<std::uint8_t> expected = image;
    expected.resize(padded * 2048, 0);
    std::vector<std::uint8_t> medium = ReadAll(Export());
    ASSERT_GE(medium.size(), expected.size());
    medium.resize(expected.size());
    EXPECT_TRUE(medium == expected);
  }
};

// The image burn on each kind of writable disc.
class ImageBurnFit : public ImageBurn, public ::testing::WithParamInterface<WritableDisc> {
 protected:
  // On the blank disc in the drive, an image of the largest size that fits,
  // numbered every `every` sectors, burns and reads back as itself.
  void ExpectAnImageThatFillsTheDiscBurnsAndReadsBack(std::uint64_t every) {
    const std::uint32_t sectors = GetParam().Fit();
    const std::string fits = dir_.path() + "/fits" + kOdd + ".iso";
    WriteNumberedImage(fits, sectors, sectors, every);
    auto sink = Advised();
    EXPECT_EQ(Burn(sink, fits), End(1, 0, 0)) << Said(*sink);
    std::int32_t done = 0;
    for (const auto& e : sink->events())
      if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusFileData) done = e.args[6].i4();
    EXPECT_EQ(done, std::int32_t(sectors)) << "the sectors the writer reports written";
    const std::string medium = Export();
    ExpectSameBytes(fits, 0, medium, 0, std::uint64_t(sectors) * 2048);
    std::filesystem::remove(fits);
    std::filesystem::remove(medium);
  }
};

}  // namespace zephrel::testing
