// For the end-to-end tests: the authoring engine's own analysis of a
// converted file, and the disc it authors from it read by lsdvd and
// libdvdread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "dvd_checks.h"
#include "morvix/error_text.h"
#include "morvix/morvix_api.h"
#include "mpeg_analysis.h"
#include "platform/text.h"

namespace vantora::testing {

// The authoring engine's MPEG-2 analysis must accept the file with this TV
// system (1 NTSC, 2 PAL) and aspect (1 = 4:3, 2 = 16:9).
inline void ExpectAuthoringAccepts(const std::filesystem::path& file, int tv_system, int aspect,
                                   int audio_streams) {
  morvix::MpegFile mpeg(file);
  morvix::ErrorContext error;
  ASSERT_EQ(mpeg.Analyse(morvix::AnalysisRequest{}, error), 0);
  EXPECT_EQ(mpeg.video().tv_system, tv_system);
  EXPECT_EQ(mpeg.video().aspect, aspect);
  EXPECT_EQ(mpeg.video().size_class, 1);
  EXPECT_EQ(mpeg.audio_stream_count(), audio_streams);
  EXPECT_GT(mpeg.vobu_count(), 1);
}

// The authoring engine makes file the one title of a disc in the folder dir.
// lsdvd must find that title seconds long (within a frame) in the TV
// system's format (1 NTSC, 2 PAL) with audio_streams, and libdvdread must
// read every table and navigation pack of the folder.
inline void ExpectOneTitleDiscReads(const std::filesystem::path& file, const std::filesystem::path& dir,
                                    int tv_system, double seconds, int audio_streams) {
  std::filesystem::create_directories(dir);
  morvix::CMorvixAPI api;
  const std::wstring title = platform::Utf8ToWide(file.string());
  ASSERT_EQ(api.AddTitle(title.c_str(), 1, nullptr), 1);
  const std::wstring folder = platform::Utf8ToWide(dir.string());
  ASSERT_EQ(api.SetOutputDir(folder.c_str()), morvix::kOk);
  const morvix::Status built = api.Build(nullptr);
  ASSERT_EQ(built, morvix::kOk) << platform::WideToUtf8(
      morvix::ComposeErrorMessage(built, api.error_context()));

  std::string out;
  EXPECT_EQ(dvdcheck::RunTool({"lsdvd", "-x", dir.string()}, &out), 0) << out;
  const bool ntsc = tv_system == 1;
  const double fps = ntsc ? 30000.0 / 1001.0 : 25.0;
  int titles = 0;
  for (const std::string& line : dvdcheck::Lines(out)) {
    int number = 0, h = 0, m = 0, s = 0, ms = 0, chapters = 0, cells = 0, audio = 0;
    if (std::sscanf(line.c_str(), "Title: %d, Length: %d:%d:%d.%d Chapters: %d, Cells: %d, Audio streams: %d",
                    &number, &h, &m, &s, &ms, &chapters, &cells, &audio) != 8)
      continue;
    ++titles;
    EXPECT_NEAR(h * 3600 + m * 60 + s + ms / 1000.0, seconds, 1 / fps + 0.001) << line;
    EXPECT_EQ(chapters, 1) << line;
    EXPECT_EQ(audio, audio_streams) << line;
  }
  EXPECT_EQ(titles, 1) << out;
  EXPECT_EQ(dvdcheck::CountOf(out, ntsc ? "Format: NTSC" : "Format: PAL"), 1) << out;
  EXPECT_EQ(dvdcheck::CountOf(out, ntsc ? "FPS: 29.97" : "FPS: 25.00"), 1) << out;
  dvdcheck::ExpectDvdreadAcceptsEverything(dir);
}

}  // namespace vantora::testing
