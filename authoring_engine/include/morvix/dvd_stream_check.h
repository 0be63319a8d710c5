// Checks that a file is an MPEG-2 program stream the engine can author, laid
// out as a DVD encoder writes it. The file is read once, front to back, by
// the same reader that authoring uses, with the encoder's layout added (see
// mpeg_scanner.h): whole 2048-byte packs, each starting with an MPEG-2 pack
// header; a navigation pack first and at the start of every video object
// unit; only the streams DVD-Video has; a video sequence header with a
// picture size, aspect ratio and frame rate DVD-Video allows; audio it can
// describe. A file this check accepts, the engine's analysis of a title's
// movie accepts too (size limits aside).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "morvix/export.h"

namespace morvix {

// The fields of a video sequence header that DVD-Video restricts, as coded.
struct SequenceHeader {
  int width = 0;
  int height = 0;
  int aspect_code = 0;      // 2 = 4:3, 3 = 16:9
  int frame_rate_code = 0;  // 3 = 25, 4 = 30000/1001
  bool operator==(const SequenceHeader&) const = default;
};

struct DvdStreamReport {
  bool ok = false;
  std::string problem;  // why the file is not such a stream (empty when ok)
  std::uint64_t packs = 0;
  std::uint64_t nav_packs = 0;
  std::uint64_t video_packs = 0;
  std::uint64_t audio_packs = 0;  // holding AC-3, LPCM or MPEG audio
  std::uint64_t sequence_headers = 0;
  SequenceHeader first_sequence;  // of the first sequence header
};

MORVIX_API DvdStreamReport CheckDvdProgramStream(const std::filesystem::path& file);

}  // namespace morvix
