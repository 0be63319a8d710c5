// The data burn through the engine object on an emulated drive: what the
// medium holds afterwards, read back with xorriso, isoinfo, udfinfo and lsdvd
// from the drive's exported user data, against CreateIso of the same project
// at the same build time; the close commands each medium gets; how the job
// ends when the disc, the drive or the client gets in the way; and the discs
// it and the image and audio burns leave, as programs written for real drives
// read them through the emulated drive's preload shim.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/project_image.h"
#include "audio/audio_sources.h"
#include "audio/audio_testutil.h"
#include "burn/burn_pipeline.h"
#include "burn/burn_testutil.h"
#include "burn/data_burn_testutil.h"
#include "burn/image_burn_testutil.h"
#include "burn/readiness_wait.h"
#include "drive/mmc_commands.h"
#include "image/image_build_testutil.h"
#include "image/iso9660_format.h"
#include "image/iso9660_testutil.h"
#include "jobs/job_clock_testutil.h"
#include "jobs/job_state.h"
#include "platform/byte_order.h"
#include "testing/tools.h"
#include "tree/project_tree.h"
#include "zephrel/event_errors.h"
#include "zephrel_testing/test_hooks.h"

namespace zephrel {
namespace {

namespace fs = std::filesystem;
using platform::Variant;
using vantora::testing::RunTool;

using testing::DataBurn;
using testing::kOdd;
using testing::kTrue;
using testing::ReadAll;

// ---------------------------------------------------------------------------
// What the medium holds

TEST_F(DataBurn,
       AProjectBurnedOnADvdPlusRHoldsTheBytesOfCreateIsoPaddedToWholeBlocksAndReadsBackAsTheSource) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  const std::vector<std::uint8_t> image = ReadAll(CreateIso(sink));
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(Burn(sink, 0), End(1, 0, 0)) << Said(*sink);

  const std::string medium = Export();
  std::vector<std::uint8_t> burned = ReadAll(medium);
  const std::uint32_t sectors = static_cast<std::uint32_t>(image.size() / 2048);
  const std::uint32_t padded = (sectors + 31) / 32 * 32;
  ASSERT_EQ(burned.size(), padded * 2048ul);
  EXPECT_EQ(VolumeSpaceSize(burned), padded) << "the volume records the padded size";
  EXPECT_EQ(VolumeSpaceSize(image), sectors);
  // Apart from the recorded size, the burn laid out the same bytes.
  std::vector<std::uint8_t> expected = image;
  expected.resize(burned.size(), 0);
  for (std::uint32_t sector : {iso9660::kPrimaryDescriptorSector, iso9660::kJolietDescriptorSector})
    iso9660::PutBoth32(expected.data() + sector * 2048 + iso9660::vd::kVolumeSpaceSize, padded);
  EXPECT_TRUE(burned == expected);
  testing::ExpectIsoImageReadable(dir_, medium);

  EXPECT_EQ(Closes(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 255}, {6, 2}}))
      << "without multisession a DVD+R is finalised";
  EXPECT_EQ(DiscInfo()[2] & 0x03, 2) << "complete";
  EXPECT_EQ(Commands(mmc::kSynchronizeCache).size(), 1u);
}

TEST_F(DataBurn, EveryWriteIsOneWholeBlockAtTheNextAddressAndTheProgressCountsTheSectorsWritten) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  ASSERT_EQ(Burn(sink, 1), End(1, 0, 0));
  const auto writes = Commands(mmc::kWrite10);
  ASSERT_FALSE(writes.empty());
  std::uint32_t next = 0;
  for (const auto& w : writes) {
    EXPECT_EQ(platform::GetBe32(w.data() + 2), next);
    EXPECT_EQ(platform::GetBe16(w.data() + 7), 32u);
    next += 32;
  }
  std::int32_t last_total = 0, last_done = -1;
  for (const auto& e : sink->events()) {
    if (e.id != kOnBuildingProcess || e.args[0].i4() != 11) continue;
    EXPECT_GE(e.args[6].i4(), last_done);
    last_done = e.args[6].i4();
    last_total = e.args[5].i4();
  }
  EXPECT_EQ(last_total, static_cast<std::int32_t>(next));
  EXPECT_EQ(last_done, static_cast<std::int32_t>(next)) << "the last progress is the whole burn";
  EXPECT_GT(sink->Count(kBurnerBufferStatus), 0u);
  EXPECT_EQ(Closes(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 255}})) << "multisession: left open";
  EXPECT_EQ(DiscInfo()[2] & 0x03, 1) << "appendable";
}

TEST_F(DataBurn, ADvdMinusRIsReservedThenClosedTrackBySessionAndReadsBack) {
  MakeSource();
  UseMedium(platform::kProfileDvdR);
  auto sink = Advised();
  AddSource(sink);
  ASSERT_EQ(Burn(sink, 0), End(1, 0, 0)) << Said(*sink);
  ASSERT_EQ(Commands(mmc::kReserveTrack).size(), 1u);
  EXPECT_EQ(Closes(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 3}}));
  testing::ExpectIsoImageReadable(dir_, Export());
}

TEST_F(DataBurn, ACdRIsWrittenInBlocksOf27SectorsClosedBySessionAndReadsBack) {
  MakeSource();
  UseMedium(platform::kProfileCdR);
  auto sink = Advised();
  AddSource(sink);
  ASSERT_EQ(Burn(sink, 0), End(1, 0, 0)) << Said(*sink);
  const auto writes = Commands(mmc::kWrite10);
  ASSERT_FALSE(writes.empty());
  for (const auto& w : writes) EXPECT_EQ(platform::GetBe16(w.data() + 7), 27u);
  EXPECT_EQ(Closes(), (std::vector<std::pair<int, int>>{{2, 0}}));
  const std::string medium = Export();
  EXPECT_EQ(ReadAll(medium).size() % (27 * 2048), 0u);
  testing::ExpectIsoImageReadable(dir_, medium);
}

TEST_F(DataBurn, ASecondSessionStartsAtTheNextWritableAddressAndReadsAtThatSession) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  ASSERT_EQ(Burn(sink, 1), End(1, 0, 0));
  const std::uint32_t first_end = static_cast<std::uint32_t>(ReadAll(Export("first.iso")).size() / 2048);

  // The emulated drive puts the next session after a lead-out gap.
  NextJob();
  ProjectTree::Process().Clear();
  fs::remove_all(dir_.path() + "/src");
  dir_.MakeDir("src");
  dir_.WriteFile("src/second" + kOdd + ".txt", "second session\n");
  dir_.WriteFile("src/more.bin", "more", 200000);
  auto second = Advised();
  AddSource(second);
  ASSERT_EQ(Burn(second, 1), End(1, 0, 0)) << Said(*second);
  const auto writes = Commands(mmc::kWrite10);
  ASSERT_FALSE(writes.empty());
  const std::uint32_t session = platform::GetBe32(writes.front().data() + 2);
  ASSERT_GE(session, first_end);
  const std::string medium = Export("both.iso");
  const std::vector<std::uint8_t> bytes = ReadAll(medium);
  EXPECT_EQ(VolumeSpaceSize(bytes, session), bytes.size() / 2048 - session)
      << "the session's own sectors, padded to whole blocks";
  EXPECT_EQ(VolumeSpaceSize(bytes, session) % 32, 0u);

  const auto listing = RunTool({"isoinfo", "-J", "-f", "-T", std::to_string(session), "-i", medium});
  EXPECT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_NE(listing.output.find("/more.bin"), std::string::npos) << listing.output;
  const std::string out = dir_.path() + "/extracted";
  const auto extract = RunTool({"xorriso", "-osirrox", "on", "-load", "sbsector", std::to_string(session),
                                "-indev", medium, "-extract", "/", out});
  EXPECT_EQ(extract.exit_code, 0) << extract.output.substr(0, 4000);
  RunTool({"chmod", "-R", "u+w", out});
  const auto diff = RunTool({"diff", "-r", dir_.path() + "/src", out});
  EXPECT_EQ(diff.exit_code, 0) << diff.output.substr(0, 4000);
}

// ---------------------------------------------------------------------------
// Simulation

TEST_F(DataBurn, ASimulatedBurnOnADvdMinusRWritesNothingOnTheMedium) {
  MakeSource();
  UseMedium(platform::kProfileDvdR);
  auto sink = Advised();
  AddSource(sink);
  ASSERT_EQ(Burn(sink, 0, kTrue), End(1, 0, 0)) << Said(*sink);
  EXPECT_FALSE(Commands(mmc::kWrite10).empty()) << "the drive was sent the data";
  EXPECT_EQ(DiscInfo()[2] & 0x03, 0) << "and the disc is still blank";
}

TEST_F(DataBurn, ASimulatedBurnOnADvdPlusRIsRefusedBeforeAnythingIsWritten) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  EXPECT_EQ(Burn(sink, 0, kTrue), End(1, 0, 1));
  EXPECT_EQ(sink->Texts(kBurningErrorViewDescription),
            std::vector<std::string>{
                "This medium cannot be burned in simulation (test write): nothing was written."});
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
  EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
  EXPECT_EQ(DiscInfo()[2] & 0x03, 0);
}

TEST_F(DataBurn, AutomationTrueForBurnProofTurnsBufferUnderrunProtectionOnSoAnUnderrunDoesNoHarm) {
  MakeSource();
  UseMedium(platform::kProfileCdR);
  drive_->ArmUnderrun();  // without protection the next write ruins the disc
  auto sink = Advised();
  AddSource(sink);
  ASSERT_EQ(Burn(sink, 0), End(1, 0, 0)) << Said(*sink);
  testing::ExpectIsoImageReadable(dir_, Export());
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(DataBurn, AWriteErrorEndsTheJobOnceWithTheErrorFlagAndTheSenseText) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  drive_->InjectFault(
      {.opcode = mmc::kWrite10, .first_lba = 64, .count = 100, .key = 0x03, .asc = 0x0C, .ascq = 0x00});
  auto sink = Advised();
  AddSource(sink);
  const auto end = Burn(sink, 0);
  EXPECT_EQ(end[2].i4(), 1);
  const auto texts = sink->Texts(kBurningErrorViewDescription);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("Write Error"), std::string::npos) << texts[0];
  for (const auto& w : Commands(mmc::kWrite10)) EXPECT_LE(platform::GetBe32(w.data() + 2), 64u);
}

TEST_F(DataBurn, ADiscTooSmallGives1015AndOneEndAsCancelledWithNothingWritten) {
  MakeSource();
  platform::MediumSpec small;
  small.profile = platform::kProfileCdR;
  small.atip_lead_out = {0, 20, 0};  // 20 seconds: 1350 sectors
  UseDrive(&small);
  auto sink = Advised();
  AddSource(sink);
  EXPECT_EQ(Burn(sink, 0), End(1, 1, 0));
  EXPECT_EQ(Errors(*sink), std::vector<std::int32_t>{1015});
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
  EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
}

TEST_F(DataBurn, AnUnreadableNextWritableAddressOnASequentialMediumAbortsInsteadOfWritingFromSectorZero) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  drive_->InjectFault({.opcode = mmc::kReadTrackInformation, .count = 100, .key = 0x05, .asc = 0x24});
  auto sink = Advised();
  AddSource(sink);
  EXPECT_EQ(Burn(sink, 0), End(1, 0, 1));
  EXPECT_EQ(
      sink->Texts(kBurningErrorViewDescription),
      std::vector<std::string>{"The next writable address of the disc cannot be read: nothing was written."});
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
}

TEST_F(DataBurn, AFinalisedDiscThatReportsNoWritableAddressIsNotWrittenOver) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  ASSERT_EQ(Burn(sink, 0), End(1, 0, 0));
  const std::vector<std::uint8_t> before = ReadAll(Export("before.iso"));
  NextJob();
  auto again = Advised();
  EXPECT_EQ(Burn(again, 0), End(1, 0, 1));
  EXPECT_EQ(again->Texts(kBurningErrorViewDescription),
            std::vector<std::string>{
                "The disc takes no more data (it has no writable address): nothing was written."});
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
  EXPECT_TRUE(ReadAll(Export("after.iso")) == before);
}

TEST_F(DataBurn, AFailedCloseEndsWith1014AndTheSenseTextInsteadOfBurningComplete) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  drive_->InjectFault(
      {.opcode = mmc::kCloseTrackSession, .count = 1, .key = 0x05, .asc = 0x2C, .ascq = 0x00});
  auto sink = Advised();
  AddSource(sink);
  EXPECT_EQ(Burn(sink, 1), End(1, 0, 1));
  EXPECT_EQ(Errors(*sink), std::vector<std::int32_t>{1014});
  EXPECT_EQ(sink->Texts(kBurningErrorViewDescription).size(), 1u);
}

TEST_F(DataBurn, AFailedSynchronizeCacheOfADvdMinusRwInDiscAtOnceModeIsReportedToo) {
  MakeSource();
  UseMedium(platform::kProfileDvdRwSequential);
  drive_->InjectFault(
      {.opcode = mmc::kSynchronizeCache, .count = 100, .key = 0x03, .asc = 0x0C, .ascq = 0x00});
  auto sink = Advised();
  AddSource(sink);
  builder_->Burner_BurnData(0, 8, 2, 0, 0, kTrue, 0, 0);
  ASSERT_TRUE(sink->WaitFor(kBurnerOnEndBurn));
  builder_->UnloadCom();
  EXPECT_EQ(sink->events().back().args, End(1, 0, 1));
  EXPECT_EQ(Errors(*sink), std::vector<std::int32_t>{1014});
}

// Another program acts on the drive in the middle of the burn, through the
// emulated drive's tool: its tray button is refused while the burn holds the
// tray locked; a tray forced open or a write fault it sets reaches the burn,
// which ends once with its error flag and the drive's reason.
TEST_F(DataBurn, AnotherProgramsTrayOpeningOrWriteFaultMidBurnEndsTheJobOnceWithTheErrorFlag) {
  struct Case {
    std::vector<std::string> tool;
    const char* reason;
  };
  const Case cases[] = {
      {{"eject", "--force", root_.string()}, "Medium Not Present"},
      {{"fault", root_.string(), "2A", "3", "0C", "00", "1000"}, "Write Error"},
  };
  MakeSource();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    UseMedium(platform::kProfileDvdPlusR);
    auto sink = Advised();
    AddSource(sink);
    std::atomic<bool> acted{false};
    std::atomic<int> button = -1, tool = -1;
    sink->SetHook([&](const testing::RecordedEvent& e) {
      if (e.id != kOnBuildingProcess || e.args[0].i4() != 11 || acted.exchange(true)) return;
      button =
          RunTool({EMUDRIVE_TOOL, "eject", root_.string()}, vantora::testing::ToolErrors::kApart).exit_code;
      std::vector<std::string> argv = {EMUDRIVE_TOOL};
      argv.insert(argv.end(), c.tool.begin(), c.tool.end());
      tool = RunTool(argv).exit_code;
    });
    builder_->Burner_SetSizeBuffer(1);
    const auto end = Burn(sink, 0);
    EXPECT_EQ(button.load(), 1) << "the tray button is refused while the burn runs";
    EXPECT_EQ(tool.load(), 0);
    EXPECT_EQ(end[2].i4(), 1);
    const auto texts = sink->Texts(kBurningErrorViewDescription);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
    // A medium taken away is told once by the writer and once by the close,
    // which sends nothing more to an empty drive.
    const auto gone = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("Medium Not Present") != std::string::npos;
    });
    EXPECT_LE(gone, 2) << ::testing::PrintToString(texts);
    // The next case on a new drive.
    builder_->UnloadCom();
    source_.reset();
    raw_.reset();
    drive_.reset();
    fs::remove_all(root_);
    builder_ = CreateISOBuilder();
    ProjectTree::Process().Clear();
  }
}

TEST_F(DataBurn, UnloadComFromAHandlerOnTheDriveWritersThreadReturnsAndTheJobEndsOnce) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  std::atomic<bool> unloaded{false};
  sink->SetHook([&](const testing::RecordedEvent& e) {
    // The writer's progress is raised on its own thread.
    if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusFileData && !unloaded.exchange(true))
      builder_->UnloadCom();
  });
  builder_->Burner_SetSizeBuffer(1);
  builder_->Burner_BurnData(0, 8, 1, 0, 0, kTrue, 0, 0);
  ASSERT_TRUE(sink->WaitFor(kBurnerOnEndBurn)) << "UnloadCom never returned to the writer";
  builder_->UnloadCom();
  EXPECT_TRUE(unloaded.load());
  EXPECT_EQ(sink->Count(kBurnerOnEndBurn), 1u);
}

TEST_F(DataBurn, ACancelRightAfterTheStartIsNotLostAndEndsWithoutCloseCommands) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  sink->SetHook([&](const testing::RecordedEvent& e) {
    if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusLayoutFirst) builder_->CancelBurn();
  });
  EXPECT_EQ(Burn(sink, 0), End(1, 1, 0));
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
  EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
}

TEST_F(DataBurn, ACancelWhileTheDriveFinishesTheDiscEndsTheWaitAtOnceInsteadOfAfterFifteenMinutes) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  // The drive writes its lead-out for ever; the user cancels meanwhile.
  sink->SetHook([&](const testing::RecordedEvent& e) {
    if (e.id != kBurnerCloseSession) return;
    drive_->InjectFault(
        {.opcode = mmc::kReadDiscInformation, .count = 100000, .key = 0x02, .asc = 0x04, .ascq = 0x07});
    builder_->CancelBurn();
  });
  EXPECT_EQ(Burn(sink, 0), End(1, 1, 0)) << Said(*sink);
  EXPECT_LT(clock_->Elapsed(), std::chrono::seconds(2));
  EXPECT_EQ(Closes().size(), 1u) << "nothing is sent while the drive still closes the track";
  EXPECT_EQ(
      sink->Texts(kBurningErrorViewDescription),
      std::vector<std::string>{
          "Cancelled while the drive was still finishing the disc: it may go on writing for some minutes."});
}

TEST_F(DataBurn, ACancelBeforeTheFirstWriteSendsNoCloseCommandAndEndsCancelledWithoutError) {
  MakeSource();
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  AddSource(sink);
  // The producer fills the FIFO; the writer waits for it to be full, so the
  // first fill's report comes before any write.
  sink->SetHook([&](const testing::RecordedEvent& e) {
    if (e.id == kBurnerBufferStatus) builder_->CancelBurn();
  });
  EXPECT_EQ(Burn(sink, 0), End(1, 1, 0)) << Said(*sink);
  EXPECT_TRUE(Commands(mmc::kWrite10).empty());
  EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
  EXPECT_TRUE(Commands(mmc::kSynchronizeCache).empty());
  EXPECT_EQ(DiscInfo()[2] & 0x03, 0) << "still blank";
}

// ---------------------------------------------------------------------------
// How a cancelled burn of each kind ends

enum class BurnKind { kData, kImage, kAudio };
enum class CancelMoment { kRightAfterTheCall, kAtHalf, kWhileFormatting, kUnloadComAtHalf };
struct CancelledBurn {
  std::string name;
  BurnKind kind;
  CancelMoment moment;
  // The drive answers that it is still busy to the commands that follow the
  // cancel (the cache flush, the close), as one still writing its buffer does.
  bool busy_after = false;
};

// The tests' clock that never waits, calling back at each wait a job asks for.
class HookedJobClock final : public JobClock {
 public:
  explicit HookedJobClock(std::function<void()> on_sleep) : on_sleep_(std::move(on_sleep)) {}
  TimePoint Now() override { return clock_.Now(); }
  bool SleepFor(Duration duration, std::stop_token stop) override {
    on_sleep_();
    return clock_.SleepFor(duration, stop);
  }

 private:
  std::function<void()> on_sleep_;
  testing::ManualJobClock clock_;
};

class CancelledBurns : public DataBurn, public ::testing::WithParamInterface<CancelledBurn> {
 protected:
  void TearDown() override {
    EngineState::Instance().SetClockForTesting(clock_);
    builder_->Burner_ClearWavFile();
    DataBurn::TearDown();
  }
};

TEST_P(CancelledBurns, EndAsCancelledWithoutTheErrorFlagWhateverTheCancelCutShort) {
  const CancelledBurn& burn = GetParam();
  platform::MediumSpec medium;
  medium.profile = burn.kind == BurnKind::kAudio                   ? platform::kProfileCdR
                   : burn.moment == CancelMoment::kWhileFormatting ? platform::kProfileBdRe
                                                                   : platform::kProfileDvdPlusR;
  UseDrive(&medium);
  auto sink = Advised();
  std::string image;
  switch (burn.kind) {
    case BurnKind::kData:
      MakeSource();
      AddSource(sink);
      break;
    case BurnKind::kImage:
      image = dir_.path() + "/numbered.iso";
      testing::WriteNumberedImage(image, 2000, 2000, 1);
      break;
    case BurnKind::kAudio:
      builder_->Burner_AddWavFile(testing::MakeWav(dir_, "track.wav", testing::PatternPcm(2352 * 27 * 20)));
      break;
  }
  std::atomic<bool> cancelled{false};
  const auto cancel = [&] {
    if (cancelled.exchange(true)) return;
    if (burn.moment == CancelMoment::kUnloadComAtHalf)
      builder_->UnloadCom();
    else
      builder_->CancelBurn();
    if (burn.busy_after) drive_->BecomeNotReady(2);
  };
  const std::int32_t progress = burn.kind == BurnKind::kAudio ? kStatusAudioProgress : kStatusFileData;
  sink->SetHook([&](const testing::RecordedEvent& e) {
    if ((burn.moment == CancelMoment::kAtHalf || burn.moment == CancelMoment::kUnloadComAtHalf) &&
        e.id == kOnBuildingProcess && e.args[0].i4() == progress && e.args[6].i4() * 2 >= e.args[5].i4())
      cancel();
  });
  if (burn.moment == CancelMoment::kWhileFormatting) {
    // The drive formats a blank BD-RE before the burn writes: the user cancels
    // while the burn waits for it.
    EngineState::Instance().SetClockForTesting(std::make_shared<HookedJobClock>([&] {
      if (!Commands(mmc::kFormatUnit).empty()) cancel();
    }));
  }
  builder_->Burner_SetSizeBuffer(1);
  switch (burn.kind) {
    case BurnKind::kData:
      builder_->Burner_BurnData(0, 8, 1, 0, 0, kTrue, 0, 0);
      break;
    case BurnKind::kImage:
      builder_->Burner_BurnImage(0, image, 0, kTrue, 0);
      break;
    case BurnKind::kAudio:
      builder_->Burner_BurnAudio(0, 0, 0, kTrue);
      break;
  }
  if (burn.moment == CancelMoment::kRightAfterTheCall) cancel();
  const std::int32_t mode = burn.kind == BurnKind::kAudio ? 0 : 1;
  EXPECT_EQ(WaitForEnd(*sink, 0), End(mode, 1, 0)) << Said(*sink);
  EXPECT_TRUE(cancelled.load()) << "the moment came";
  EXPECT_TRUE(Errors(*sink).empty()) << Said(*sink);
  // Only what the cancel, or the shutdown, itself did is told.
  for (const std::string& text : sink->Texts(kBurningErrorViewDescription))
    EXPECT_TRUE(text.starts_with("Cancelled while") || text == "The disc engine is shutting down") << text;
}

INSTANTIATE_TEST_SUITE_P(
    EveryBurnKind, CancelledBurns,
    ::testing::Values(
        CancelledBurn{"DataRightAfterTheCall", BurnKind::kData, CancelMoment::kRightAfterTheCall},
        CancelledBurn{"DataAtHalf", BurnKind::kData, CancelMoment::kAtHalf},
        CancelledBurn{"DataWhileFormatting", BurnKind::kData, CancelMoment::kWhileFormatting},
        CancelledBurn{"DataUnloadComAtHalf", BurnKind::kData, CancelMoment::kUnloadComAtHalf},
        CancelledBurn{"ImageRightAfterTheCall", BurnKind::kImage, CancelMoment::kRightAfterTheCall},
        CancelledBurn{"ImageAtHalf", BurnKind::kImage, CancelMoment::kAtHalf},
        CancelledBurn{"ImageWhileFormatting", BurnKind::kImage, CancelMoment::kWhileFormatting},
        CancelledBurn{"ImageUnloadComAtHalf", BurnKind::kImage, CancelMoment::kUnloadComAtHalf},
        CancelledBurn{"AudioRightAfterTheCall", BurnKind::kAudio, CancelMoment::kRightAfterTheCall},
        CancelledBurn{"AudioAtHalf", BurnKind::kAudio, CancelMoment::kAtHalf},
        CancelledBurn{"AudioAtHalfWhileTheDriveIsBusy", BurnKind::kAudio, CancelMoment::kAtHalf, true},
        CancelledBurn{"AudioUnloadComAtHalf", BurnKind::kAudio, CancelMoment::kUnloadComAtHalf}),
    [](const ::testing::TestParamInfo<CancelledBurn>& info) { return info.param.name; });

// On every medium the drive writes, a project of exactly what the disc holds
// burns whole (a write-once disc is finalised); on a disc one sector smaller
// it is refused before any write.
TEST_F(DataBurn, AProjectOfExactlyTheFreeSpaceBurnsWholeAndADiscOneSectorSmallerRefusesItWith1015) {
  MakeSource();
  // The project in the sectors a burn writes, padding included: whole blocks
  // of 27 sectors on a CD, of 32 on a DVD or BD.
  std::uint32_t projects[2] = {};  // a DVD or BD, a CD
  for (const std::uint16_t profile : {platform::kProfileDvdPlusR, platform::kProfileCdR}) {
    platform::MediumSpec standard;
    standard.profile = profile;
    ReplaceMedium(standard);
    ProjectTree::Process().Clear();
    auto sizing = Advised();
    AddSource(sizing);
    ASSERT_EQ(Burn(sizing, 0), End(1, 0, 0)) << Said(*sizing);
    projects[profile == platform::kProfileCdR] = SectorsWritten();
  }
  ASSERT_EQ(projects[0] % 32, 0u);
  ASSERT_EQ(projects[1] % 27, 0u);
  for (const std::uint16_t profile :
       {platform::kProfileCdR, platform::kProfileCdRw, platform::kProfileDvdR,
        platform::kProfileDvdRwSequential, platform::kProfileDvdRwRestricted, platform::kProfileDvdPlusR,
        platform::kProfileDvdPlusRDl, platform::kProfileDvdPlusRw, platform::kProfileDvdRam,
        platform::kProfileBdRSrm, platform::kProfileBdRe}) {
    const std::uint32_t project =
        projects[profile == platform::kProfileCdR || profile == platform::kProfileCdRw];
    platform::MediumSpec spec;
    spec.profile = profile;
    for (const std::uint32_t capacity : {project, project - 1}) {
      SCOPED_TRACE(::testing::Message() << "profile " << profile << ", " << capacity << " sectors");
      spec.capacity = capacity;
      ReplaceMedium(spec);
      ProjectTree::Process().Clear();
      auto sink = Advised();
      AddSource(sink);
      if (capacity == project) {
        EXPECT_EQ(Burn(sink, 0), End(1, 0, 0)) << Said(*sink);
        EXPECT_EQ(SectorsWritten(), project);
        testing::ExpectIsoImageReadable(dir_, Export("medium" + std::to_string(profile) + ".iso"));
        if (profile == platform::kProfileDvdPlusR || profile == platform::kProfileDvdR) {
          EXPECT_EQ(DiscInfo()[2] & 0x03, 2) << "complete";
        }
      } else {
        EXPECT_EQ(Burn(sink, 0), End(1, 1, 0)) << Said(*sink);
        EXPECT_EQ(Errors(*sink), std::vector<std::int32_t>{kErrorNoSpace});
        EXPECT_TRUE(Commands(mmc::kWrite10).empty());
        EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
      }
    }
  }
}

// A project of sparse files as large as the standard disc holds is taken (the
// burn then cancelled before its first write; the big test burns it); one
// sector more is refused before any write.
TEST_F(DataBurn, OnAStandardDiscOfEveryKindAProjectOfTheFreeSpaceIsTakenAndOneSectorMoreIsRefusedWith1015) {
  for (const testing::WritableDisc& disc : testing::StandardDiscs()) {
    for (const std::uint32_t more : {0u, 1u}) {
      SCOPED_TRACE(disc.name + ", " + std::to_string(more) + " sector(s) more than the disc holds");
      ReplaceMedium(disc.Spec());
      const std::vector<std::string> files = ProjectOfSectors(disc.Fit() + more);
      auto sink = Advised();
      AddFiles(files);
      if (more == 0) {
        sink->SetHook([&](const testing::RecordedEvent& e) {
          if (e.id == kBurnerBufferStatus) builder_->CancelBurn();
        });
      }
      EXPECT_EQ(Burn(sink, 0), End(1, 1, 0)) << Said(*sink);
      EXPECT_EQ(Errors(*sink), more ? std::vector<std::int32_t>{kErrorNoSpace} : std::vector<std::int32_t>{});
      EXPECT_TRUE(Commands(mmc::kWrite10).empty());
      EXPECT_TRUE(Commands(mmc::kCloseTrackSession).empty());
      if (more && !disc.formatted &&
          (disc.profile == platform::kProfileBdRe || disc.profile == platform::kProfileDvdPlusRw)) {
        EXPECT_TRUE(Commands(mmc::kFormatUnit).empty())
            << "a disc too small is refused before it is formatted";
        drive_->CloseTray();
        EXPECT_EQ(MmcDrive(raw_shared()).MmcReadFormatCapacities(), mmc::kDescriptorUnformatted);
      }
    }
  }
}

// A blank BD-RE is formatted before the burn with quick certification, which
// the drive may still take minutes over: the burn waits as long as the drive
// reports progress, tells it, and then writes; a blank DVD+RW is formatted in
// the background as it is written. On the job's clock a command the drive
// answers busy is a second.
TEST_F(DataBurn, ABurnOntoABlankBdReOrDvdPlusRwFormatsItQuicklyWaitsForTheFormatWithProgressAndBurns) {
  struct Case {
    const char* name;
    std::uint16_t profile;
    bool image;
    int format_seconds;  // how long the drive formats (commands answered busy)
  };
  const Case cases[] = {
      {"BD-RE, data", platform::kProfileBdRe, false, 600},
      {"BD-RE, image", platform::kProfileBdRe, true, 600},
      {"DVD+RW, data", platform::kProfileDvdPlusRw, false, 60},
      {"DVD+RW, image", platform::kProfileDvdPlusRw, true, 60},
  };
  MakeSource(1u << 20);
  std::string image;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MediumSpec blank;
    blank.profile = c.profile;
    ReplaceMedium(blank);
    auto sink = Advised();
    AddSource(sink);
    if (image.empty()) image = CreateIso(sink);
    drive_->SetOperationLength(c.format_seconds);
    drive_->ClearCommandLog();
    const auto started = clock_->Elapsed();
    const std::size_t ends = sink->Count(kBurnerOnEndBurn);
    if (c.image)
      builder_->Burner_BurnImage(0, image, 0, kTrue, 0);
    else
      builder_->Burner_BurnData(0, 8, 1, 0, 0, kTrue, 0, 0);
    EXPECT_EQ(WaitForEnd(*sink, ends), End(1, 0, 0)) << Said(*sink);
    EXPECT_EQ(Commands(mmc::kFormatUnit).size(), 1u);
    EXPECT_GT(SectorsWritten(), 0u);
    if (c.profile == platform::kProfileBdRe) {
      EXPECT_GE(clock_->Elapsed() - started, std::chrono::seconds(c.format_seconds - 5))
          << "the format was waited for to its end";
      std::vector<std::int32_t> percents;
      for (const auto& e : sink->events())
        if (e.id == kOnBuildingProcess && e.args[0].i4() == kStatusDriveOperation) {
          EXPECT_EQ(e.args[5].i4(), 100);
          percents.push_back(e.args[6].i4());
        }
      ASSERT_GE(percents.size(), 90u) << "the format's progress is told as it goes";
      EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
      EXPECT_GE(percents.back(), 98);
    }
  }
}

TEST_F(DataBurn, ADvdVideoProjectBurnedOnADvdPlusRPassesLsdvdAndUdfinfo) {
  const fs::path video_ts =
      testing::AuthorDvdVideo(dir_.path() + "/dvd" + kOdd, 1, false, testing::TestClip("pal_43.mpg"), {});
  ASSERT_FALSE(video_ts.empty()) << "dvdauthor failed";
  UseMedium(platform::kProfileDvdPlusR);
  auto sink = Advised();
  builder_->AddVirtualDirectory(kRootId, "AUDIO_TS");
  builder_->AddVirtualDirectory(kRootId, "VIDEO_TS");
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_01_0.BUP"})
    builder_->AddFile(2, (video_ts / name).string());
  ASSERT_EQ(Burn(sink, 0, 0, 1), End(1, 0, 0)) << Said(*sink);
  const std::string medium = Export("video.iso");
  EXPECT_EQ(ReadAll(medium).size() % (32 * 2048), 0u);
  const auto udfinfo = RunTool({"udfinfo", medium});
  EXPECT_EQ(udfinfo.exit_code, 0) << udfinfo.output;
  EXPECT_EQ(udfinfo.output.find("rror"), std::string::npos) << udfinfo.output;
  const auto lsdvd = RunTool({"lsdvd", medium});
  EXPECT_EQ(lsdvd.exit_code, 0) << lsdvd.output;
}

// ---------------------------------------------------------------------------
// Discs the engine burned, as programs written for real drives read them

// Runs a program written for real drives on the drive folder, shown to it as
// /dev/sr7 by the emulated drive's preload shim.
vantora::testing::ToolResult RunOnDrive(const fs::path& folder, std::vector<std::string> argv) {
  std::vector<std::string> line = {
      "env", "EMUDRIVE_SHIM_DEVICE=/dev/sr7", "EMUDRIVE_SHIM_FOLDER=" + folder.string(),
      "LD_PRELOAD=" + std::string(VANTORA_BINARY_DIR) + "/platform/scsi/libemudrive_shim.so"};
  line.insert(line.end(), argv.begin(), argv.end());
  return RunTool(line, vantora::testing::ToolErrors::kMerged, std::chrono::minutes(2));
}

// How the engine burned the disc.
enum class Burned {
  kImage,        // Burner_BurnImage of genisoimage's image of the source
  kData,         // Burner_BurnData of the source, not multisession
  kTwoSessions,  // the source multisession, then its session imported with more files, not multisession
  kAudio,        // Burner_BurnAudio of two WAV files, not multisession
};

struct BurnedDisc {
  const char* name;
  Burned burned;
  std::uint16_t profile;
  std::uint32_t capacity;  // sectors
  // Each must appear in the report of dvd+rw-mediainfo (DVD, BD) or of
  // cd-info (CD).
  std::vector<std::string> report;
  // Each must appear in cdrskin's table of contents (none: not asked).
  std::vector<std::string> toc = {};
};

void PrintTo(const BurnedDisc& disc, std::ostream* os) { *os << disc.name; }

// xorriso's report of a check without what it says of run-out sectors: each
// region of two unreadable sectors, the read errors inside one, and the
// exit status they alone cause (32).
std::string WithoutRunOuts(const std::string& report, int* exit_code) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = std::min(report.find('\n', at), report.size());
    lines.push_back(report.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::uint32_t> run_out;  // the first sector of each region
  for (const std::string& line : lines) {
    unsigned first = 0, count = 0;
    if (std::sscanf(line.c_str(), "Media region : %u , %u , - unreadable", &first, &count) == 2 &&
        count == platform::mmc::kCdRunOutSectors)
      run_out.push_back(first);
  }
  auto in_run_out = [&](const std::string& line) {
    unsigned lba = 0;
    const std::size_t at = line.find("read_10(");
    if (at == std::string::npos || std::sscanf(line.c_str() + at, "read_10(%u,", &lba) != 1) return false;
    return std::any_of(run_out.begin(), run_out.end(),
                       [&](std::uint32_t first) { return lba >= first && lba < first + 2; });
  };
  std::string kept;
  bool other_problem = false;
  for (const std::string& line : lines) {
    unsigned first = 0, count = 0;
    const bool region =
        std::sscanf(line.c_str(), "Media region : %u , %u , - unreadable", &first, &count) == 2 &&
        count == platform::mmc::kCdRunOutSectors;
    const bool verdict =
        !run_out.empty() && (line.find("Tolerated problem event of severity 'SORRY'") != std::string::npos ||
                             line.find("-return_with SORRY 32") != std::string::npos);
    if (region || in_run_out(line) || verdict) continue;
    other_problem = other_problem || line.find("SORRY") != std::string::npos;
    kept += line + "\n";
  }
  if (!run_out.empty() && !other_problem && *exit_code == 32) *exit_code = 0;
  return kept;
}

class ProgramsReadBurnedDiscs : public DataBurn, public ::testing::WithParamInterface<BurnedDisc> {
 protected:
  // The source: a folder and files with odd names, one of varied bytes.
  void MakeVariedSource() {
    MakeSource(64u << 10);
    dir_.WriteFile("src/varied" + kOdd + ".bin", testing::PatternPcm(300000, 7));
  }
  // xorriso reads the disc through the drive, checks every block of it and
  // extracts its files, which must be those of the folders given. A CD's data
  // track written track at once ends with two run-out sectors that no drive
  // can read: xorriso may report them, and only them, as unreadable.
  void ExpectFilesRead(const std::vector<std::string>& folders, int sessions, bool cd) {
    const std::string expected = dir_.path() + "/expected", out = dir_.path() + "/read";
    for (const std::string& folder : folders)
      fs::copy(dir_.path() + "/" + folder, expected, fs::copy_options::recursive);
    auto read = RunOnDrive(root_, {"xorriso", "-osirrox", "on", "-indev", "/dev/sr7", "-toc", "-check_media",
                                   "--", "-extract", "/", out});
    if (cd) read.output = WithoutRunOuts(read.output, &read.exit_code);
    EXPECT_EQ(read.exit_code, 0) << read.output;
    EXPECT_NE(read.output.find(", + good"), std::string::npos) << read.output;
    for (const char* bad : {"unreadable", "damaged", "FAILURE", "SORRY", "WARNING"})
      EXPECT_EQ(read.output.find(bad), std::string::npos) << bad << "\n" << read.output;
    for (int s = 1; s <= sessions + 1; ++s) {
      const std::string line = "ISO session  :   " + std::to_string(s) + " ,";
      EXPECT_EQ(read.output.find(line) != std::string::npos, s <= sessions) << line << "\n" << read.output;
    }
    RunTool({"chmod", "-R", "u+w", out});
    const auto diff = RunTool({"diff", "-r", expected, out});
    EXPECT_EQ(diff.exit_code, 0) << diff.output.substr(0, 4000);
  }
};

TEST_P(ProgramsReadBurnedDiscs, AsACompleteAndCorrectDisc) {
  const BurnedDisc& disc = GetParam();
  for (const char* program : {"dvd+rw-mediainfo", "cd-info", "xorriso", "cdrskin"})
    if (!vantora::testing::HaveTool(program)) {
      if (std::getenv("VANTORA_SKIP_DRIVE_PROGRAMS")) GTEST_SKIP() << program << " is not installed";
      FAIL() << program << " is not installed (scripts/setup installs it)";
    }
  const bool cd = disc.profile == platform::kProfileCdR || disc.profile == platform::kProfileCdRw;
  platform::MediumSpec spec;
  spec.profile = disc.profile;
  spec.capacity = disc.capacity;
  UseDrive(&spec);
  std::string image;
  if (disc.burned == Burned::kAudio) {
    for (const std::uint32_t sectors : {310u, 302u}) {
      const std::string pcm = testing::PatternPcm(2352 * sectors - 100, sectors);
      builder_->Burner_AddWavFile(testing::MakeWav(dir_, std::to_string(sectors) + kOdd + ".wav", pcm));
    }
    auto sink = Advised();
    builder_->Burner_BurnAudio(0, 0, 0, kTrue);
    ASSERT_EQ(WaitForEnd(*sink, 0), End(0, 0, 0)) << Said(*sink);
    builder_->Burner_ClearWavFile();
  } else {
    MakeVariedSource();
    auto sink = Advised();
    if (disc.burned == Burned::kImage) {
      image = dir_.path() + "/peer.iso";
      const auto made = RunTool({"genisoimage", "-quiet", "-J", "-R", "-o", image, dir_.path() + "/src"});
      ASSERT_EQ(made.exit_code, 0) << made.output;
      builder_->Burner_BurnImage(0, image, 0, kTrue, 0);
      ASSERT_EQ(WaitForEnd(*sink, 0), End(1, 0, 0)) << Said(*sink);
    } else {
      AddSource(sink);
      ASSERT_EQ(Burn(sink, disc.burned == Burned::kTwoSessions ? 1 : 0), End(1, 0, 0)) << Said(*sink);
    }
  }
  if (disc.burned == Burned::kTwoSessions) {
    NextJob();
    ProjectTree::Process().Clear();
    dir_.MakeDir("more");
    dir_.WriteFile("more/second session" + kOdd + ".txt", "second session\n");
    auto sink = Advised();
    ASSERT_EQ(builder_->Burner_ImportLastSession(0), platform::S_OK);
    AddSource(sink, "more");
    ASSERT_EQ(Burn(sink, 0), End(1, 0, 0)) << Said(*sink);
  }
  drive_->CloseTray();  // the burn ejected the disc

  const auto report = cd ? RunOnDrive(root_, {"cd-info", "--no-device-info", "--no-cddb", "/dev/sr7"})
                         : RunOnDrive(root_, {"dvd+rw-mediainfo", "/dev/sr7"});
  EXPECT_EQ(report.exit_code, 0) << report.output;
  for (const std::string& e : disc.report)
    EXPECT_NE(report.output.find(e), std::string::npos) << e << "\n" << report.output;
  EXPECT_EQ(report.output.find(":-("), std::string::npos) << "an error of dvd+rw-mediainfo\n"
                                                          << report.output;
  if (!disc.toc.empty()) {
    const auto toc = RunOnDrive(root_, {"cdrskin", "dev=/dev/sr7", "-toc"});
    EXPECT_EQ(toc.exit_code, 0) << toc.output;
    for (const std::string& e : disc.toc)
      EXPECT_NE(toc.output.find(e), std::string::npos) << e << "\n" << toc.output;
  }
  if (disc.burned == Burned::kAudio) return;
  if (!image.empty()) {
    // The medium holds the image's bytes.
    const std::vector<std::uint8_t> bytes = ReadAll(image), medium = ReadAll(Export());
    ASSERT_GE(medium.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), medium.begin()));
  }
  if (disc.burned == Burned::kTwoSessions) {
    ExpectFilesRead({"src", "more"}, 2, cd);
  } else {
    ExpectFilesRead({"src"}, 1, cd);
  }
}

// Small discs, so that each row reads its whole disc in a few seconds. A
// DVD-R left appendable holds its first border padded to 65264 sectors, the
// border-out and the next border-in, and room for another session.
constexpr std::uint32_t kDvd = 8192, kCd = 30000, kAppendableDvdMinusR = 131072;
const std::string kDataCd = "Disc mode is listed as: CD-DATA (Mode 1)";

const BurnedDisc kBurnedDiscs[] = {
    {"ImageDvdPlusR",
     Burned::kImage,
     platform::kProfileDvdPlusR,
     kDvd,
     {"1Bh, DVD+R", "Disc status:           appendable", "Number of Sessions:    2"}},
    {"DataDvdPlusR",
     Burned::kData,
     platform::kProfileDvdPlusR,
     kDvd,
     {"1Bh, DVD+R", "Disc status:           complete", "Number of Sessions:    1"}},
    {"TwoSessionsDvdPlusR",
     Burned::kTwoSessions,
     platform::kProfileDvdPlusR,
     kDvd,
     {"Disc status:           complete", "Number of Sessions:    2"},
     // The second session after the first one's closure (2048 sectors).
     {"track:   1 lba:         0", "track:   2 lba:      2272", "Media summary: 2 sessions"}},
    // Written incrementally with the fixed packets of 16 sectors that
    // growisofs and libburn select too, which the drive takes for ECC blocks:
    // the tracks stay variable-packet incremental ones.
    {"ImageDvdMinusR",
     Burned::kImage,
     platform::kProfileDvdR,
     kAppendableDvdMinusR,
     {"11h, DVD-R Sequential", "Disc status:           appendable",
      "Track State:           complete incremental", "Track State:           invisible incremental"}},
    {"DataDvdMinusR",
     Burned::kData,
     platform::kProfileDvdR,
     kDvd,
     {"11h, DVD-R Sequential", "Disc status:           complete",
      "Track State:           complete incremental"}},
    {"TwoSessionsDvdMinusR",
     Burned::kTwoSessions,
     platform::kProfileDvdR,
     kAppendableDvdMinusR,
     {"Disc status:           complete", "Number of Sessions:    2", "Track Size:            65264*2KB"},
     // The second session after the first border, padded, its border-out and
     // the next border-in.
     {"track:   1 lba:         0", "track:   2 lba:     93952", "Media summary: 2 sessions"}},
    {"ImageDvdMinusRwSequential",
     Burned::kImage,
     platform::kProfileDvdRwSequential,
     kDvd,
     {"14h, DVD-RW Sequential", "Disc status:           complete"}},
    {"DataDvdMinusRwSequential",
     Burned::kData,
     platform::kProfileDvdRwSequential,
     kDvd,
     {"14h, DVD-RW Sequential", "Disc status:           complete"}},
    {"ImageDvdMinusRwRestrictedOverwrite",
     Burned::kImage,
     platform::kProfileDvdRwRestricted,
     kDvd,
     {"13h, DVD-RW Restricted Overwrite", "Disc status:           complete"}},
    {"DataDvdMinusRwRestrictedOverwrite",
     Burned::kData,
     platform::kProfileDvdRwRestricted,
     kDvd,
     {"13h, DVD-RW Restricted Overwrite", "Disc status:           complete"}},
    {"ImageDvdPlusRw",
     Burned::kImage,
     platform::kProfileDvdPlusRw,
     kDvd,
     {"1Ah, DVD+RW", "Disc status:           complete", "formatted:"}},
    {"DataDvdPlusRw",
     Burned::kData,
     platform::kProfileDvdPlusRw,
     kDvd,
     {"1Ah, DVD+RW", "Disc status:           complete", "formatted:"}},
    {"ImageDvdPlusRDl",
     Burned::kImage,
     platform::kProfileDvdPlusRDl,
     kDvd,
     {"2Bh, DVD+R Double Layer", "Disc status:           appendable"}},
    {"DataDvdPlusRDl",
     Burned::kData,
     platform::kProfileDvdPlusRDl,
     kDvd,
     {"2Bh, DVD+R Double Layer", "Disc status:           complete"}},
    {"ImageBdR",
     Burned::kImage,
     platform::kProfileBdRSrm,
     kDvd,
     {"41h, BD-R SRM", "Disc status:           appendable", "State of Last Session: empty"}},
    {"DataBdR",
     Burned::kData,
     platform::kProfileBdRSrm,
     kDvd,
     {"41h, BD-R SRM", "Disc status:           complete", "State of Last Session: complete"}},
    {"ImageBdRe", Burned::kImage, platform::kProfileBdRe, kDvd, {"43h, BD-RE", "formatted:"}},
    {"DataBdRe", Burned::kData, platform::kProfileBdRe, kDvd, {"43h, BD-RE", "formatted:"}},
    {"ImageCdR", Burned::kImage, platform::kProfileCdR, kCd, {kDataCd}, {"track:   1 lba:         0"}},
    {"DataCdR", Burned::kData, platform::kProfileCdR, kCd, {kDataCd}, {"track:   1 lba:         0"}},
    {"TwoSessionsCdR",
     Burned::kTwoSessions,
     platform::kProfileCdR,
     kCd,
     {kDataCd},
     // The second session after the first track's run-out (2 sectors), its
     // session's lead-out, the next lead-in and a pregap (11400 sectors).
     {"track:   1 lba:         0", "track:   2 lba:     11618",
      "Media summary: 2 sessions, 2 tracks, closed CD-R"}},
    {"ImageCdRw", Burned::kImage, platform::kProfileCdRw, kCd, {kDataCd}, {"track:   1 lba:         0"}},
    {"DataCdRw", Burned::kData, platform::kProfileCdRw, kCd, {kDataCd}, {"track:   1 lba:         0"}},
    // Two tracks of 310 and 302 sectors, the second after the link blocks
    // and its pregap (157 sectors).
    {"AudioCdR",
     Burned::kAudio,
     platform::kProfileCdR,
     kCd,
     {"Disc mode is listed as: CD-DA", "  1: 00:02:00  000000 audio", "  2: 00:08:17  000467 audio",
      "170: 00:12:19  000769 leadout"},
     {"track:   1 lba:         0", "track:   2 lba:       467", "track:lout lba:       769"}},
};

INSTANTIATE_TEST_SUITE_P(Discs, ProgramsReadBurnedDiscs, ::testing::ValuesIn(kBurnedDiscs),
                         [](const ::testing::TestParamInfo<BurnedDisc>& info) { return info.param.name; });

}  // namespace
}  // namespace zephrel
