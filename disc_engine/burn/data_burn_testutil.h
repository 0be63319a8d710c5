// The data burn tests' fixture: a project from a folder, or of sparse files
// as large as a disc holds, burned through the engine object, and CreateIso
// of the same project at the same build time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "api/project_image.h"
#include "burn/burn_testutil.h"
#include "image/iso9660_testutil.h"
#include "tree/project_tree.h"
#include "zephrel_testing/test_hooks.h"

namespace zephrel::testing {

class DataBurn : public BurnTest {
 protected:
  void SetUp() override {
    BurnTest::SetUp();
    ProjectTree::Process().Clear();
    SetBuildClockForTesting(PinnedClock(1700000000));
  }
  void TearDown() override {
    BurnTest::TearDown();
    SetBuildClockForTesting(nullptr);
    ProjectTree::Process().Clear();
  }

  // The project: every entry of dir/folder at the root.
  void AddSource(const std::shared_ptr<RecordingSink>& sink, const std::string& folder = "src") {
    std::size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/" + folder)) {
      if (entry.is_directory()) {
        builder_->AddDirectory(kRootId, entry.path().string());
        ASSERT_TRUE(sink->WaitFor(kOnEndAddingElements, ++folders));
      } else {
        builder_->AddFile(kRootId, entry.path().string());
      }
    }
  }
  void MakeSource(std::uint64_t big_bytes = 3u << 20) {
    dir_.MakeDir("src");
    dir_.MakeDir("src/folder" + kOdd);
    dir_.WriteFile("src/folder" + kOdd + "/inner" + kOdd + ".txt", "inner\n");
    dir_.WriteFile("src/folder" + kOdd + "/big.bin", "big", big_bytes);
    dir_.WriteFile("src/top.txt", "top\n");
  }

  // Burns the project and waits for the end.
  std::vector<platform::Variant> Burn(const std::shared_ptr<RecordingSink>& sink, std::int32_t multisession,
                                      std::int32_t fake = 0, std::int32_t video = 0) {
    const std::size_t ends = sink->Count(kBurnerOnEndBurn);
    builder_->Burner_BurnData(0, 8, 1, multisession, fake, kTrue, 0, video);
    return WaitForEnd(*sink, ends);
  }
  // CreateIso of the same project.
  std::string CreateIso(const std::shared_ptr<RecordingSink>& sink, int video = 0) {
    const std::string image = dir_.path() + "/same" + kOdd + ".iso";
    const std::size_t ends = sink->Count(kBurnerOnEndBurn);
    builder_->CreateIso(image, 0, video);
    EXPECT_TRUE(sink->WaitFor(kBurnerOnEndBurn, ends + 1));
    return image;
  }
  // Sparse files in dir/standard, marked with their paths every 4096 sectors
  // (WriteMarkedFile), whose project a burn writes as exactly `sectors`
  // sectors, its file system included; their paths.
  std::vector<std::string> ProjectOfSectors(std::uint64_t sectors) {
    constexpr std::uint64_t kPiece = 1u << 20;  // sectors of one file: 2 GiB, under what a file may hold
    const std::filesystem::path folder = std::filesystem::path(dir_.path()) / "standard";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::size_t files = sectors / kPiece + 1;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files; ++i) {
      paths.push_back((folder / ("part " + std::to_string(i) + kOdd + ".bin")).string());
      WriteMarkedFile(paths.back(), 1, 0);
    }
    // What the project takes besides its files' data.
    auto sizing = Advised();
    AddFiles(paths);
    const std::string image = CreateIso(sizing);
    const std::uint64_t overhead = std::filesystem::file_size(image) / 2048 - files;
    std::filesystem::remove(image);
    const std::uint64_t data = sectors - overhead;
    if (data <= (files - 1) * kPiece) {
      ADD_FAILURE() << sectors << " sectors leave the last file no data";
      return {};
    }
    for (std::size_t i = 0; i < files; ++i)
      WriteMarkedFile(paths[i], i + 1 < files ? kPiece : data - (files - 1) * kPiece, 4096, paths[i]);
    return paths;
  }
  // The project: these files at the root.
  void AddFiles(const std::vector<std::string>& paths) {
    ProjectTree::Process().Clear();
    for (const std::string& path : paths) builder_->AddFile(kRootId, path);
  }
};

}  // namespace zephrel::testing
