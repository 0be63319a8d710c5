#include "morvix/dvd_stream_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpeg_analysis.h"
#include "mpeg_testutil.h"
#include "testing/temp_folder.h"

namespace morvix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReadAll;
using testing::WriteAll;
using vantora::testing::TempFolder;

std::filesystem::path Media(const char* name) {
  const std::filesystem::path clip = testing::SharedClip(name);
  EXPECT_FALSE(clip.empty()) << name << " is missing from the test media";
  return clip;
}

TEST(CheckDvdProgramStream, AcceptsTheDvdTestClipsWithTheirSequenceHeaders) {
  const DvdStreamReport pal = CheckDvdProgramStream(Media("pal_43.mpg"));
  ASSERT_TRUE(pal.ok) << pal.problem;
  EXPECT_EQ(pal.first_sequence, (SequenceHeader{720, 576, 2, 3}));
  EXPECT_GT(pal.nav_packs, 1u);
  EXPECT_GT(pal.audio_packs, 0u);
  const DvdStreamReport ntsc = CheckDvdProgramStream(Media("ntsc_169.mpg"));
  ASSERT_TRUE(ntsc.ok) << ntsc.problem;
  EXPECT_EQ(ntsc.first_sequence, (SequenceHeader{720, 480, 3, 4}));
  const DvdStreamReport silent = CheckDvdProgramStream(Media("pal_noaudio.mpg"));
  ASSERT_TRUE(silent.ok) << silent.problem;
  EXPECT_EQ(silent.audio_packs, 0u);
}

TEST(CheckDvdProgramStream, RefusesDamagedAndForeignFiles) {
  TempFolder dir;
  const Bytes good = ReadAll(Media("pal_43.mpg"));
  ASSERT_GT(good.size(), 4096u * 4);

  WriteAll(dir / "empty", {});
  EXPECT_FALSE(CheckDvdProgramStream(dir / "empty").ok);
  EXPECT_FALSE(CheckDvdProgramStream(dir / "missing").ok);

  WriteAll(dir / "short", Bytes(good.begin(), good.end() - 100));
  EXPECT_NE(CheckDvdProgramStream(dir / "short").problem.find("2048"), std::string::npos);

  Bytes broken = good;
  broken[2048 * 3] = 0x47;  // a pack without its start code
  WriteAll(dir / "broken", broken);
  EXPECT_NE(CheckDvdProgramStream(dir / "broken").problem.find("pack 3"), std::string::npos);

  // Without its first (navigation) pack the stream begins with video.
  WriteAll(dir / "nonav", Bytes(good.begin() + 2048, good.end()));
  EXPECT_FALSE(CheckDvdProgramStream(dir / "nonav").ok);

  // Every navigation pack turned into padding: the video object units lose theirs.
  Bytes stripped = good;
  for (std::size_t p = 2048; p < stripped.size(); p += 2048) {
    const std::size_t pos = p + 14 + (stripped[p + 13] & 7);
    if (stripped[pos] == 0 && stripped[pos + 1] == 0 && stripped[pos + 2] == 1 && stripped[pos + 3] == 0xbb) {
      const std::size_t after = pos + 6 + (stripped[pos + 4] << 8 | stripped[pos + 5]);
      for (std::size_t q = after; q + 6 <= p + 2048;) {
        if (stripped[q + 3] == 0xbf) stripped[q + 3] = 0xbe;
        q += 6 + (stripped[q + 4] << 8 | stripped[q + 5]);
      }
    }
  }
  WriteAll(dir / "stripped", stripped);
  const DvdStreamReport r = CheckDvdProgramStream(dir / "stripped");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.problem.find("navigation pack"), std::string::npos) << r.problem;

  WriteAll(dir / "zeros", Bytes(2048 * 2, 0));
  EXPECT_FALSE(CheckDvdProgramStream(dir / "zeros").ok);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The check holds the layout an encoder writes on top of what authoring
// needs: the first rows are streams the engine authors that the check
// refuses, the last ones a refusal of the engine's own and streams both take.
TEST(CheckDvdProgramStream, HoldsAnEncodersLayoutBeyondWhatAuthoringReads) {
  namespace t = testing;
  const Bytes picture = t::PictureHeader(0, 1);
  const Bytes gop = Join({t::SequenceHeader(720, 576, 2, 3), picture});
  const Bytes first = t::VideoPack(gop, 90000);
  // A video pack whose payload ends with the first three bytes of a
  // sequence header's start code, and one that begins with the rest.
  const Bytes ending = t::VideoPack(Join({picture, {0, 0, 1}}), -1);
  Bytes rest = t::SequenceHeader(720, 576, 2, 3);
  rest.erase(rest.begin(), rest.begin() + 3);
  const Bytes beginning = t::VideoPack(Join({rest, picture}), -1);
  Bytes odd_dsi = t::NavPack();
  odd_dsi[1030] = 0x05;
  struct Row {
    const char* name;
    Bytes stream;
    const char* problem;  // nullptr: accepted
    Status authoring;
  } rows[] = {
      {"second GOP in a VOBU", Join({t::NavPack(), first, t::VideoPack(gop, 93600)}),
       "the video object unit at pack 2 does not begin with a navigation pack", kOk},
      {"sequence header begun in a later video pack", Join({t::NavPack(), first, ending, beginning}),
       "the video object unit at pack 3 does not begin with a navigation pack", kOk},
      {"program stream map", Join({t::NavPack(), first, t::AudioPack(0xBC, {1, 2})}),
       "pack 2 holds an unexpected stream", kOk},
      {"navigation packet in a video VOBU", Join({t::NavPack(), first, t::AudioPack(0xBF, {1, 2})}),
       "pack 2 is half a navigation pack", kOk},
      {"DSI sub-stream id", Join({odd_dsi, first}), "pack 0 is half a navigation pack", kOk},
      {"picture size",
       Join({t::NavPack(), t::VideoPack(Join({t::SequenceHeader(640, 480, 2, 4), picture}), 0)}),
       "the video's picture size 640x480 is not one DVD-Video has", kErrResolution},
      {"sequence header begun in the VOBU's first video pack",
       Join({t::NavPack(), t::VideoPack(Join({picture, {0, 0, 1}}), 0), beginning}), nullptr, kOk},
      {"one GOP a VOBU", Join({t::NavPack(), first, t::NavPack(), t::VideoPack(gop, 93600)}), nullptr, kOk},
  };
  TempFolder dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteAll(dir / "clip.mpg", row.stream);
    const DvdStreamReport r = CheckDvdProgramStream(dir / "clip.mpg");
    EXPECT_EQ(r.ok, row.problem == nullptr);
    EXPECT_EQ(r.problem, row.problem == nullptr ? "" : row.problem);
    MpegFile mpeg(dir / "clip.mpg");
    ErrorContext error;
    EXPECT_EQ(mpeg.Analyse(AnalysisRequest{}, error), row.authoring);
  }
}

}  // namespace
}  // namespace morvix
