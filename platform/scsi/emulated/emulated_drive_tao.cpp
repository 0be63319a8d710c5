#include "emulated_drive_tao.h"

#include <algorithm>

namespace platform::emu {

std::uint32_t RunOutSectors(const Medium& m, const Track& t, int write_type) {
  return IsCd(m.profile) && write_type == kWriteTypeTrackAtOnce && !t.audio ? kCdRunOutSectors : 0;
}

std::uint32_t ClosedTrackSize(const Medium& m, const Track& t, int write_type) {
  // A DVD track ends on an ECC block (16 sectors), a BD track on a cluster
  // (32): the drive pads what was written, and the next track starts there.
  const std::uint32_t unit = KindOf(m.profile).recording_unit;
  const std::uint64_t size =
      (std::uint64_t(t.written) + unit - 1) / unit * unit + RunOutSectors(m, t, write_type);
  return std::uint32_t(std::min<std::uint64_t>(size, m.capacity > t.start ? m.capacity - t.start : 0));
}

std::uint32_t FollowingTrackStart(const Medium& medium, std::uint32_t end, int write_type,
                                  std::uint32_t run_out) {
  if (IsCd(medium.profile) && write_type == kWriteTypeTrackAtOnce) return end - run_out + kCdTaoTrackGap;
  return end;
}

}  // namespace platform::emu
