// Track-at-once spacing of the emulated drive: where the track after a closed
// or reserved one starts.
#pragma once

#include <cstdint>

#include "emulated_drive_state.h"

namespace platform::emu {

// The run-out that ends a data track written track at once (write type 1) on
// CD: the first sectors of the link after its data, counted in the track and
// never readable. Audio tracks and other write types have none.
std::uint32_t RunOutSectors(const Medium& medium, const Track& track, int write_type);

// The size of an incomplete track once closed: what was written, padded to
// the medium's recording unit, and its run-out.
std::uint32_t ClosedTrackSize(const Medium& medium, const Track& track, int write_type);

// The start of the track that follows one ending at end (its first sector
// after the last one). On a CD written track at once the link and the next
// track's pregap lie between them (less the run-out, which the track counts);
// otherwise tracks follow one another directly.
std::uint32_t FollowingTrackStart(const Medium& medium, std::uint32_t end, int write_type,
                                  std::uint32_t run_out = 0);

}  // namespace platform::emu
