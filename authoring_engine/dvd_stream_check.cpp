#include "morvix/dvd_stream_check.h"

#include <vector>

#include "mpeg_scanner.h"
#include "platform/fileio.h"

namespace morvix {

DvdStreamReport CheckDvdProgramStream(const std::filesystem::path& file) {
  DvdStreamReport r;
  platform::FileError error;
  platform::File f = platform::File::Open(file, platform::File::Mode::kRead, &error);
  if (!f.is_open()) {
    r.problem = error.message;
    return r;
  }
  f.AdviseSequential();
  std::vector<std::uint8_t> buffer(mpeg::kPackSize * 256);
  mpeg::StreamScanner scanner(mpeg::StreamScanner::Layout::kEncoded);
  for (;;) {
    const std::size_t got = f.ReadFully(buffer.data(), buffer.size(), &error);
    if (error) {
      r.problem = error.message;
      return r;
    }
    if (got % mpeg::kPackSize != 0) {
      r.problem = "the size is not a whole number of 2048-byte packs";
      return r;
    }
    for (std::size_t at = 0; at < got; at += mpeg::kPackSize, ++r.packs) {
      if (scanner.AddPack(buffer.data() + at, static_cast<std::int64_t>(r.packs)) != kOk) {
        r.problem = scanner.refusal();
        return r;
      }
    }
    if (got < buffer.size()) break;
  }
  if (scanner.Finish(static_cast<std::int64_t>(r.packs)) != kOk) {
    r.problem = scanner.refusal();
    return r;
  }
  r.nav_packs = scanner.vobus().size();
  r.video_packs = static_cast<std::uint64_t>(scanner.video_packs());
  r.audio_packs = static_cast<std::uint64_t>(scanner.audio_packs());
  r.sequence_headers = static_cast<std::uint64_t>(scanner.sequence_headers());
  r.first_sequence = scanner.first_sequence();
  r.ok = true;
  return r;
}

}  // namespace morvix
