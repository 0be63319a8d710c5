// Burning image files on an emulated drive: each format is recognised by its
// volume descriptor and its user data lands on the medium from the next
// writable address, padded with zeros to a whole block; images that do not
// fit, that were built for another start, or that are no image at all are
// refused before anything is written. Media read back with isoinfo and
// xorriso.
#include "burn/image_burn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "audio/audio_testutil.h"
#include "burn/burn_pipeline.h"
#include "burn/burn_testutil.h"
#include "burn/image_burn_testutil.h"
#include "drive/mmc_drive.h"
#include "image/image_build_testutil.h"
#include "image/iso9660_format.h"
#include "image/raw_sector.h"
#include "testing/tools.h"
#include "tree/project_tree.h"
#include "zephrel/event_errors.h"

namespace zephrel {
namespace {

namespace fs = std::filesystem;
using testing::ImageBurn;
using testing::ImageBurnFit;
using testing::kOdd;
using testing::kTrue;
using testing::ReadAll;
using testing::WriteAll;
using testing::WriteNumberedImage;
using vantora::testing::RunTool;

TEST_F(ImageBurn, AnIsoImageOnADvdPlusRIsWrittenAsItIsAndReadsBackAsItsSource) {
  const std::string image = PeerImage();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  ASSERT_EQ(Burn(sink, image), End(1, 0, 0)) << Said(*sink);
  const std::vector<std::uint8_t> bytes = ReadAll(image);
  const std::size_t sectors = bytes.size() / 2048;
  ExpectMediumHolds(bytes, (sectors + 31) / 32 * 32);
  const std::string out = dir_.path() + "/extracted";
  const auto extract =
      RunTool({"xorriso", "-osirrox", "on", "-indev", Export("again.iso"), "-extract", "/", out});
  EXPECT_EQ(extract.exit_code, 0) << extract.output;
  EXPECT_EQ(RunTool({"diff", "-r", dir_.path() + "/src", out}).exit_code, 0);
  EXPECT_EQ(Closes(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 255}}));
  // The start event gives the sectors to write.
  for (const auto& e : sink->events())
    if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusImageBurnStart) {
      EXPECT_EQ(e.args[1].i4(), 1);
      EXPECT_EQ(e.args[5].i4(), static_cast<std::int32_t>((sectors + 31) / 32 * 32));
    }
}

TEST_F(ImageBurn, AThousandSectorImageOnACdRWrites1026SectorsTheLast26Zeros) {
  std::vector<std::uint8_t> image(1000 * 2048, 0x5A);
  std::memset(image.data() + 16 * 2048, 0, 2048);
  image[16 * 2048] = 1;
  std::memcpy(image.data() + 16 * 2048 + 1, "CD001", 5);
  const std::string path = dir_.path() + "/thousand" + kOdd + ".iso";
  WriteAll(path, image);
  UseMedium(platform::kProfileCdR);
  auto sink = Advised();
  ASSERT_EQ(Burn(sink, path), End(1, 0, 0)) << Said(*sink);
  EXPECT_EQ(SectorsWritten(), 1026u);
  for (const auto& w : Commands(mmc::kWrite10)) EXPECT_EQ(platform::GetBe16(w.data() + 7), 27u);
  ExpectMediumHolds(image, 1026);
  EXPECT_EQ(Closes(), (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST_F(ImageBurn, RawMode1Mode2AndShortSectorImagesAreRecognisedAndWrittenAsTheirUserData) {
  const std::string iso = PeerImage();
  const std::vector<std::uint8_t> plain = ReadAll(iso);
  const std::size_t padded = (plain.size() / 2048 + 31) / 32 * 32;
  for (const auto& [bytes, at, mode] :
       {std::tuple{2352, 16, int(kRawMode1)}, std::tuple{2352, 24, -1}, std::tuple{2336, 8, -1}}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes, data at " + std::to_string(at));
    const std::string raw = Wrapped(iso, std::size_t(bytes), std::size_t(at), mode);
    platform::MediumSpec rw;
    rw.profile = platform::kProfileDvdPlusRw;
    rw.formatted = true;
    rw.capacity = 4096;
    if (!drive_) {
      UseDrive(&rw);
    } else {
      NextJob();
      std::string error;
      ASSERT_TRUE(drive_->InsertMedium(rw, &error)) << error;
    }
    fs::remove(dir_.path() + "/medium.iso");
    auto sink = Advised();
    ASSERT_EQ(Burn(sink, raw), End(1, 0, 0)) << Said(*sink);
    const std::vector<std::uint8_t> medium = ReadAll(Export());
    ASSERT_GE(medium.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), medium.begin()));
    EXPECT_EQ(SectorsWritten(), padded);
  }
}

TEST_F(ImageBurn, ARawImageFromCreateIsoBurnsTheSameBytesAsItsPlainImage) {
  dir_.MakeDir("src");
  dir_.WriteFile("src/x" + kOdd + ".txt", "x\n");
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  builder_->AddFile(kRootId, dir_.path() + "/src/x" + kOdd + ".txt");
  builder_->CreateIso(dir_.path() + "/plain.iso", 0, 0);
  ASSERT_TRUE(sink->WaitFor(kBurnerOnEndBurn, 1));
  builder_->CreateIso(dir_.path() + "/raw.iso", 1, 0);
  ASSERT_TRUE(sink->WaitFor(kBurnerOnEndBurn, 2));
  ASSERT_EQ(Burn(sink, dir_.path() + "/raw.bin"), End(1, 0, 0)) << Said(*sink);
  const std::vector<std::uint8_t> plain = ReadAll(dir_.path() + "/plain.iso");
  ExpectMediumHolds(plain, (plain.size() / 2048 + 31) / 32 * 32);
}

TEST_F(ImageBurn, ALowerCaseVolumeDescriptorIsAcceptedAsAnIsoImage) {
  std::vector<std::uint8_t> image(40 * 2048, 0);
  image[16 * 2048] = 1;
  std::memcpy(image.data() + 16 * 2048 + 1, "cd001", 5);
  const std::string path = dir_.path() + "/lower.iso";
  WriteAll(path, image);
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  ASSERT_EQ(Burn(sink, path), End(1, 0, 0)) << Said(*sink);
  EXPECT_EQ(SectorsWritten(), 64u);
}

TEST_F(ImageBurn, AFileOfNoKnownFormatGives1055AndEndsAsCancelledWithNothingWritten) {
  const std::string path = dir_.path() + "/notes" + kOdd + ".iso";
  WriteAll(path, std::vector<std::uint8_t>(100000, 'n'));
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  EXPECT_EQ(Burn(sink, path), End(1, 1, 0));
  EXPECT_EQ(Errors(*sink), std::vector<std::int32_t>{1055});
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
}

TEST_F(ImageBurn, AFolderOrAMissingFileGivenAsTheImageIsRefusedByName) {
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  const std::string folder = dir_.MakeDir("folder" + kOdd);
  EXPECT_EQ(Burn(sink, folder), End(1, 0, 1));
  EXPECT_EQ(sink->Texts(kBurningErrorViewDescription).back(),
            "Can't read : " + folder + " (it is not a regular file)");
  NextJob();
  auto second = Advised();
  EXPECT_EQ(Burn(second, dir_.path() + "/missing.iso"), End(1, 0, 1));
  EXPECT_EQ(Said(*second), "Can't read : " + dir_.path() + "/missing.iso (No such file or directory)\n");
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
}

TEST_F(ImageBurn, AnImageLargerThanTheDiscGives1015) {
  const std::string path = dir_.path() + "/large.iso";
  std::vector<std::uint8_t> head(17 * 2048, 0);
  head[16 * 2048] = 1;
  std::memcpy(head.data() + 16 * 2048 + 1, "CD001", 5);
  WriteAll(path, head);
  fs::resize_file(path, 2000ull * 2048);
  platform::MediumSpec small;
  small.profile = platform::kProfileCdR;
  small.atip_lead_out = {0, 20, 0};
  UseDrive(&small);
  auto sink = Advised();
  EXPECT_EQ(Burn(sink, path), End(1, 1, 0));
  EXPECT_EQ(Errors(*sink), std::vector<std::int32_t>{1015});
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
}

TEST_F(ImageBurn, AnImageBuiltForSectorZeroIsRefusedOnALaterSessionButOneBuiltForThatStartBurns) {
  const std::string first = PeerImage();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  ASSERT_EQ(Burn(sink, first), End(1, 0, 0)) << Said(*sink);
  NextJob();
  auto second = Advised();
  EXPECT_EQ(Burn(second, first), End(1, 0, 1));
  EXPECT_NE(Said(*second).find("was built for a disc that starts at sector 0"), std::string::npos)
      << Said(*second);
  EXPECT_TRUE(Commands(mmc::kWrite10).empty()) << "nothing was written";

  // The next session as a peer builds it for its start.
  NextJob();
  std::vector<std::uint8_t> info(28, 0);
  const mmc::Cdb cdb = mmc::ReadTrackInformation(mmc::kTrackByNumber, 2, 28);
  ASSERT_TRUE(Raw().exec(cdb.span(), platform::DataDirection::kIn, info, {}).ok());
  const std::uint32_t start = platform::GetBe32(info.data() + 12);
  fs::remove_all(dir_.path() + "/src");
  dir_.MakeDir("src");
  dir_.WriteFile("src/later.txt", "later\n");
  const std::string later = dir_.path() + "/later.iso";
  const auto made = RunTool({"genisoimage", "-quiet", "-J", "-R", "-C", "0," + std::to_string(start), "-o",
                             later, dir_.path() + "/src"});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  auto third = Advised();
  ASSERT_EQ(Burn(third, later), End(1, 0, 0)) << Said(*third);
  ASSERT_FALSE(Commands(mmc::kWrite10).empty());
  EXPECT_EQ(platform::GetBe32(Commands(mmc::kWrite10).front().data() + 2), start);
  const std::string medium = Export("both.iso");
  const auto listing = RunTool({"isoinfo", "-J", "-f", "-T", std::to_string(start), "-i", medium});
  EXPECT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_NE(listing.output.find("/later.txt"), std::string::npos) << listing.output;
}

TEST_F(ImageBurn, ASimulationIsRefusedOnADvdPlusRAndWritesNothingOnACdR) {
  const std::string image = PeerImage();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  EXPECT_EQ(Burn(sink, image, kTrue), End(1, 0, 1));
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
  NextJob();
  std::string error;
  platform::MediumSpec cd;
  cd.profile = platform::kProfileCdR;
  ASSERT_TRUE(drive_->InsertMedium(cd, &error)) << error;
  auto second = Advised();
  EXPECT_EQ(Burn(second, image, kTrue), End(1, 0, 0)) << Said(*second);
  EXPECT_FALSE(Commands(mmc::kWrite10).empty());
  EXPECT_EQ(DiscInfo()[2] & 0x03, 0) << "blank still";
}

TEST_F(ImageBurn, ACancelAtTheStartStopsTheFeedOfARawImage) {
  const std::string raw = Wrapped(PeerImage(), 2352, 16, kRawMode1);
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  sink->SetHook([&](const testing::RecordedEvent& e) {
    if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusImageBurnStart) builder_->CancelBurn();
  });
  EXPECT_EQ(Burn(sink, raw), End(1, 1, 0));
  EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
}

TEST_F(ImageBurn, UnloadComFromAHandlerOnTheDriveWritersThreadReturnsAndTheJobEndsOnce) {
  const std::string image = PeerImage();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  std::atomic<bool> unloaded{false};
  sink->SetHook([&](const testing::RecordedEvent& e) {
    // The writer's progress is raised on its own thread.
    if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusFileData && !unloaded.exchange(true))
      builder_->UnloadCom();
  });
  builder_->Burner_SetSizeBuffer(1);
  builder_->Burner_BurnImage(0, image, 0, kTrue, 0);
  ASSERT_TRUE(sink->WaitFor(kBurnerOnEndBurn)) << "UnloadCom never returned to the writer";
  builder_->UnloadCom();
  EXPECT_TRUE(unloaded.load());
  EXPECT_EQ(sink->Count(kBurnerOnEndBurn), 1u);
}

TEST_F(ImageBurn, ACancelWhileTheDriveFinishesTheDiscEndsTheWaitAtOnce) {
  const std::string image = PeerImage();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  // The drive writes its lead-out for ever; the user cancels meanwhile.
  sink->SetHook([&](const testing::RecordedEvent& e) {
    if (e.id != kBurnerCloseSession) return;
    drive_->InjectFault(
        {.opcode = mmc::kReadDiscInformation, .count = 100000, .key = 0x02, .asc = 0x04, .ascq = 0x07});
    builder_->CancelBurn();
  });
  EXPECT_EQ(Burn(sink, image), End(1, 1, 0)) << Said(*sink);
  EXPECT_LT(clock_->Elapsed(), std::chrono::seconds(2));
  EXPECT_EQ(
      sink->Texts(kBurningErrorViewDescription),
      std::vector<std::string>{
          "Cancelled while the drive was still finishing the disc: it may go on writing for some minutes."});
}

// ---------------------------------------------------------------------------
// The fit of an image on every medium the drive can write

TEST_P(ImageBurnFit, AnImageOfExactlyTheFreeSpaceBurnsAndReadsBackAndOneSectorMoreIsRefusedBeforeAnyWrite) {
  const testing::WritableDisc& disc = GetParam();
  ReplaceMedium(disc.Spec());
  float total = 0;
  builder_->Burner_GetMediaTotalSpace(0, total);
  EXPECT_EQ(total, SectorsToMB(disc.free)) << "the disc's own figure";

  // A standard disc is filled by the big test.
  if (disc.capacity != 0) {
    ExpectAnImageThatFillsTheDiscBurnsAndReadsBack(1);
    EXPECT_EQ(SectorsWritten(), disc.Fit());
    ReplaceMedium(disc.Spec());
  }
  const std::string more = dir_.path() + "/more.iso";
  WriteNumberedImage(more, disc.Fit() + 1, disc.Fit() + 1, disc.capacity == 0 ? 0 : 1);
  auto sink = Advised();
  EXPECT_EQ(Burn(sink, more), End(1, 1, 0)) << Said(*sink);
  EXPECT_EQ(Errors(*sink), std::vector<std::int32_t>{kErrorNoSpace});
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
  EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
  if (!disc.formatted &&
      (disc.profile == platform::kProfileBdRe || disc.profile == platform::kProfileDvdPlusRw)) {
    EXPECT_TRUE(Commands(mmc::kFormatUnit).empty()) << "a disc too small is refused before it is formatted";
    drive_->CloseTray();
    EXPECT_EQ(MmcDrive(raw_shared()).MmcReadFormatCapacities(), mmc::kDescriptorUnformatted);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWritableMedium, ImageBurnFit,
                         ::testing::ValuesIn(testing::StandardAndSmallDiscs()), testing::DiscName);

// ---------------------------------------------------------------------------
// A disc whose last session an earlier burn left unfinished

// A medium written in sequence, left with its last session open by a burn
// that was cancelled halfway, or by one whose process died after its first
// write.
struct UnfinishedDisc {
  std::string name;
  std::uint16_t profile;
  bool killed;
};

class ImageBurnUnfinished : public ImageBurn, public ::testing::WithParamInterface<UnfinishedDisc> {
 protected:
  void SetUp() override {
    ImageBurn::SetUp();
    ProjectTree::Process().Clear();
  }
  void TearDown() override {
    ImageBurn::TearDown();
    ProjectTree::Process().Clear();
  }
  // Leaves the disc in the drive with an open session holding part of a track.
  void LeaveTheLastSessionUnfinished() {
    UseMedium(GetParam().profile);
    if (GetParam().killed) {
      // What a burn sends before its process dies: its write parameters, the
      // track reserved where the medium needs it, the first block.
      MmcDrive drive(raw_shared());
      const int code = drive.MmcGetMediaTypeCode();
      ASSERT_TRUE(
          drive.MmcSetWriteParameters(mmc::kDataBlockMode1, mmc::kWriteTypeTrackAtOnce, true, true, false)
              .ok());
      if (ReservesTrack(drive, code)) {
        ASSERT_TRUE(drive.MmcReserveTrack(64).ok());
      }
      const std::vector<std::uint8_t> block(32 * 2048, 0x4B);
      ASSERT_TRUE(drive.MmcWrite10(block, 0, 32, true).ok());
      return;
    }
    const std::string half = dir_.path() + "/half.iso";
    WriteNumberedImage(half, 2000, 2000, 1);
    auto sink = Advised();
    std::atomic<bool> cancelled{false};
    sink->SetHook([&](const testing::RecordedEvent& e) {
      if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusFileData &&
          e.args[6].i4() * 2 >= e.args[5].i4() && !cancelled.exchange(true))
        builder_->CancelBurn();
    });
    builder_->Burner_SetSizeBuffer(1);
    ASSERT_EQ(Burn(sink, half), End(1, 1, 0)) << Said(*sink);
    NextJob();
  }
};

TEST_P(ImageBurnUnfinished, EveryBurnAndTheImportRefuseTheDiscBeforeAnyWriteSayingWhyAndLeaveItAsItWas) {
  LeaveTheLastSessionUnfinished();
  if (HasFatalFailure()) return;
  ASSERT_EQ(DiscInfo()[2] & 0x0F, mmc::kSessionIncomplete | mmc::kDiscAppendable) << "the session is open";
  drive_->ClearCommandLog();
  const std::vector<std::uint8_t> before = ReadAll(Export("before.iso"));
  const std::vector<std::uint8_t> info = DiscInfo();
  const std::string file = dir_.WriteFile("new" + kOdd + ".txt", "new\n");
  const std::string image = PeerImage();
  const bool cd = GetParam().profile == platform::kProfileCdR || GetParam().profile == platform::kProfileCdRw;

  struct Attempt {
    std::string what;
    std::function<void()> start;  // none: the import, which raises no end
    std::int32_t mode;
  };
  const std::vector<Attempt> attempts = {
      {"data burn", [&] { builder_->Burner_BurnData(0, 8, 1, 0, 0, kTrue, 0, 0); }, 1},
      {"multisession data burn", [&] { builder_->Burner_BurnData(0, 8, 1, 1, 0, kTrue, 1, 0); }, 1},
      {"image burn", [&] { builder_->Burner_BurnImage(0, image, 0, kTrue, 0); }, 1},
      {"import", nullptr, 0},
      {"audio burn",
       cd ? std::function<void()>([&] { builder_->Burner_BurnAudio(0, 0, 0, kTrue); }) : nullptr, 0},
  };
  for (const Attempt& attempt : attempts) {
    if (attempt.what == "audio burn" && !cd) continue;
    SCOPED_TRACE(attempt.what);
    NextJob();
    ProjectTree::Process().Clear();
    builder_->AddFile(kRootId, file);
    builder_->Burner_ClearWavFile();
    builder_->Burner_AddWavFile(testing::MakeWav(dir_, "track.wav", testing::PatternPcm(2352 * 400)));
    auto sink = Advised();
    const std::string said = std::string(kUnfinishedSession);
    if (!attempt.start) {
      builder_->Burner_ImportLastSession(0);
      EXPECT_EQ(sink->Texts(kBurningErrorViewDescription),
                std::vector<std::string>{said + " Nothing was imported."});
      std::int32_t files = -1;
      builder_->GetFileCount(files);
      EXPECT_EQ(files, 1) << "nothing imported beside the new file";
    } else {
      const std::size_t ends = sink->Count(kBurnerOnEndBurn);
      attempt.start();
      EXPECT_EQ(WaitForEnd(*sink, ends), End(attempt.mode, 0, 1)) << Said(*sink);
      EXPECT_EQ(Said(*sink), said + " Nothing was written.\n");
    }
    EXPECT_TRUE(Commands(mmc::kWrite10).empty());
    EXPECT_TRUE(Commands(mmc::kReserveTrack).empty());
    EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
    EXPECT_TRUE(Commands(mmc::kSynchronizeCache).empty());
    EXPECT_EQ(DiscInfo(), info);
    EXPECT_TRUE(ReadAll(Export("after.iso")) == before) << "the medium is as it was";
    fs::remove(dir_.path() + "/after.iso");
  }
  builder_->Burner_ClearWavFile();

  // What the text says to do: once the session is closed, a new one is added
  // after it and readers find it there (a DVD-RW is written in one session,
  // which its close completes: it is erased instead).
  if (GetParam().profile == platform::kProfileDvdRwSequential) return;
  NextJob();
  auto closing = Advised();
  std::int32_t started = 0;
  builder_->Burner_CloseLastSession(0, started);
  ASSERT_TRUE(closing->WaitFor(kOnBurnerOnEndCloseSession));
  NextJob();
  ProjectTree::Process().Clear();
  builder_->AddFile(kRootId, file);
  auto sink = Advised();
  builder_->Burner_BurnData(0, 8, 1, 1, 0, kTrue, 0, 0);
  ASSERT_EQ(WaitForEnd(*sink, 0), End(1, 0, 0)) << Said(*sink);
  ASSERT_FALSE(Commands(mmc::kWrite10).empty());
  const std::uint32_t start = platform::GetBe32(Commands(mmc::kWrite10).front().data() + 2);
  EXPECT_GT(start, 0u);
  const auto listing =
      RunTool({"isoinfo", "-J", "-f", "-T", std::to_string(start), "-i", Export("closed.iso")});
  EXPECT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_NE(listing.output.find("/new"), std::string::npos) << listing.output;
}

INSTANTIATE_TEST_SUITE_P(
    EverySequentialMedium, ImageBurnUnfinished,
    ::testing::Values(UnfinishedDisc{"CdRCancelled", platform::kProfileCdR, false},
                      UnfinishedDisc{"CdRKilled", platform::kProfileCdR, true},
                      UnfinishedDisc{"CdRwCancelled", platform::kProfileCdRw, false},
                      UnfinishedDisc{"DvdPlusRCancelled", platform::kProfileDvdPlusR, false},
                      UnfinishedDisc{"DvdPlusRKilled", platform::kProfileDvdPlusR, true},
                      UnfinishedDisc{"DvdPlusRDlCancelled", platform::kProfileDvdPlusRDl, false},
                      UnfinishedDisc{"BdRCancelled", platform::kProfileBdRSrm, false},
                      UnfinishedDisc{"BdRKilled", platform::kProfileBdRSrm, true},
                      UnfinishedDisc{"DvdRCancelled", platform::kProfileDvdR, false},
                      UnfinishedDisc{"DvdRKilled", platform::kProfileDvdR, true},
                      UnfinishedDisc{"DvdRwSequentialCancelled", platform::kProfileDvdRwSequential, false}),
    [](const ::testing::TestParamInfo<UnfinishedDisc>& info) { return info.param.name; });

TEST_F(ImageBurn, ACutImageIsRefusedBeforeAnyWriteNamingTheFileAndBothSizes) {
  UseMedium(platform::kProfileDvdPlusR);
  const std::string cut = dir_.path() + "/cut" + kOdd + ".iso";
  WriteNumberedImage(cut, 8288, 16560, 1);
  auto sink = Advised();
  EXPECT_EQ(Burn(sink, cut), End(1, 0, 1));
  EXPECT_EQ(Said(*sink), "The image " + cut +
                             " is shorter than the volume it holds: it has 8288 whole sectors, its volume "
                             "declares 16560: nothing was written.\n");
  // Only the system area and the descriptor, and a raw image cut inside a sector.
  NextJob();
  WriteNumberedImage(cut, 17, 16560, 1);
  auto head = Advised();
  EXPECT_EQ(Burn(head, cut), End(1, 0, 1));
  NextJob();
  WriteNumberedImage(cut, 64, 64, 1);
  const std::string raw = Wrapped(cut, 2352, 16, kRawMode1);
  fs::resize_file(raw, 64 * 2352 - 1);
  auto cut_raw = Advised();
  EXPECT_EQ(Burn(cut_raw, raw), End(1, 0, 1));
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
}

}  // namespace
}  // namespace zephrel
