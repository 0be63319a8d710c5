// The DVD program-stream check reads whatever an encoder left behind; what it
// accepts, the engine's analysis of a movie accepts too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "morvix/dvd_stream_check.h"
#include "mpeg_analysis.h"
#include "mpeg_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const int fd = memfd_create("dvd_stream", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const morvix::DvdStreamReport r = morvix::CheckDvdProgramStream(path);
    if (r.ok) {
      if (size % morvix::mpeg::kPackSize != 0 || r.packs == 0) __builtin_trap();
      morvix::MpegFile file(path);
      morvix::ErrorContext error;
      if (file.Analyse(morvix::AnalysisRequest{}, error) != morvix::kOk) __builtin_trap();
    }
  }
  close(fd);
  return 0;
}
