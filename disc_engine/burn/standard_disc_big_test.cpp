// Standard-size discs of every writable kind filled to the last sector: an
// image, and a data project of sparse files, of exactly what the blank disc
// holds (in the sectors a burn writes) burn and read back. A BD row writes
// 25 GB, so the sources and the media are mostly holes, marked every 4096
// sectors, and are compared with what was burned as streams.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "burn/burn_testutil.h"
#include "burn/data_burn_testutil.h"
#include "burn/image_burn_testutil.h"
#include "testing/tools.h"

namespace zephrel {
namespace {

namespace fs = std::filesystem;
using testing::ImageBurnFit;
using testing::WritableDisc;

constexpr std::uint64_t kMarkEvery = 4096;

TEST_P(ImageBurnFit, AnImageOfExactlyTheFreeSpaceBurnsAndReadsBack) {
  end_wait_ = std::chrono::minutes(10);
  ReplaceMedium(GetParam().Spec());
  ExpectAnImageThatFillsTheDiscBurnsAndReadsBack(kMarkEvery);
}

INSTANTIATE_TEST_SUITE_P(EveryStandardDisc, ImageBurnFit, ::testing::ValuesIn(testing::StandardDiscs()),
                         testing::DiscName);

class DataBurnFit : public testing::DataBurn, public ::testing::WithParamInterface<WritableDisc> {};

// xorriso finds every file of the project on the disc; each file's extent
// there holds the file.
TEST_P(DataBurnFit, AProjectOfExactlyTheFreeSpaceBurnsAndEveryFileReadsBack) {
  const WritableDisc& disc = GetParam();
  end_wait_ = std::chrono::minutes(10);
  ReplaceMedium(disc.Spec());
  const std::vector<std::string> files = ProjectOfSectors(disc.Fit());
  auto sink = Advised();
  AddFiles(files);
  ASSERT_EQ(Burn(sink, 0), End(1, 0, 0)) << Said(*sink);
  const std::string medium = Export();
  const auto volume = vantora::testing::RunTool({"isoinfo", "-d", "-i", medium});
  EXPECT_EQ(volume.exit_code, 0) << volume.output;
  EXPECT_NE(volume.output.find("Volume size is: " + std::to_string(disc.Fit()) + "\n"), std::string::npos)
      << volume.output;
  const auto layout = vantora::testing::RunTool({"xorriso", "-abort_on", "FAILURE", "-indev", medium, "-find",
                                                 "/", "-type", "f", "-exec", "report_lba", "--"},
                                                vantora::testing::ToolErrors::kApart);
  ASSERT_EQ(layout.exit_code, 0) << layout.output;
  // "File data lba:  0 , <start> , <blocks> , <bytes> , '<path>'": where each
  // file starts and its size.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> found;
  std::istringstream lines(layout.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("File data lba:", 0) != 0) continue;
    std::istringstream fields(line.substr(14));
    std::uint64_t extent = 0, start = 0, blocks = 0, bytes = 0;
    char comma = 0;
    fields >> extent >> comma >> start >> comma >> blocks >> comma >> bytes >> comma;
    std::string path;
    std::getline(fields, path);
    path = path.substr(path.find('\'') + 1);
    path = path.substr(0, path.rfind('\''));
    EXPECT_EQ(extent, 0u) << line;
    found[path] = {start, bytes};
  }
  EXPECT_EQ(found.size(), files.size()) << layout.output;
  for (const std::string& file : files) {
    const auto at = found.find("/" + fs::path(file).filename().string());
    if (at == found.end()) {
      ADD_FAILURE() << file << " is not on the disc:\n" << layout.output;
      continue;
    }
    const auto [start, bytes] = at->second;
    EXPECT_EQ(bytes, fs::file_size(file)) << file;
    testing::ExpectSameBytes(file, 0, medium, start * 2048, bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStandardDisc, DataBurnFit, ::testing::ValuesIn(testing::StandardDiscs()),
                         testing::DiscName);

}  // namespace
}  // namespace zephrel
