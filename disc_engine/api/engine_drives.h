// The engine's drives as the members reach them: the MMC command set on a
// drive of the engine's drive list.
#pragma once

#include <cstdint>

#include "drive/mmc_drive.h"
#include "jobs/job_state.h"

namespace zephrel {

// Drive `drive` of the drive list, with its speed list; every command fails
// for a number outside the list.
MmcDrive DriveFor(EngineState& engine, std::int32_t drive);

// Drive `drive` as the media members ask it: through the open refresh's look
// at its medium (see ISOBuilder::BeginMediaRefresh), else directly, or with
// look_outside through a look of its own.
MmcDrive MediumDriveFor(EngineState& engine, std::int32_t drive, bool look_outside = false);

}  // namespace zephrel
