// The selection value of the ripping members. What ends a rip or its current
// track is the rip job's own cancel (jobs/job_runner.h).
#pragma once

#include <cstdint>

namespace zephrel {

// The one selection value that selects a track for ripping (automation TRUE).
inline constexpr std::int32_t kTrackSelected = -1;

}  // namespace zephrel
