// Waiting for a drive to finish an operation it carries on with after it has
// answered (a blank, a format, a close, the flush of its cache). The drive is
// asked with READ DISC INFORMATION once an interval until it answers. The wait
// lasts as long as the drive's progress indicator moves: it is given up only
// when the drive has said nothing new for the stall limit (no answer, and no
// progress it reports moved). It ends at once when the medium has gone (ASC
// 3Ah) or the drive itself has (a command failed in the transport: unplugged,
// or no longer answering), since no answer will ever come then, and when the
// job is cancelled or stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "drive/mmc_drive.h"
#include "jobs/job_runner.h"

namespace zephrel {

// After a close the drive may write a lead-out for many minutes.
inline constexpr std::chrono::minutes kReadyAfterClose{15};
inline constexpr std::chrono::minutes kReadyOtherwise{5};
inline constexpr std::chrono::milliseconds kReadyPoll{1000};

// OnBuildingProcess status of an erase or a format the drive carries out
// (alone, or before a burn): TotalImageSize 100 and TotalImageProgress the
// percent done, as the drive's progress indicator tells, raised once per
// percent.
inline constexpr std::int32_t kStatusDriveOperation = 202;

struct Readiness {
  enum Outcome { kReady, kNoMedium, kNoDrive, kTimedOut, kStopped, kCancelled } outcome = kReady;
  std::string text;  // why the drive is not ready, for the user; empty when ready

  bool ready() const { return outcome == kReady; }
};

// What a job cancelled while the drive finishes tells the user.
inline constexpr const char* kCancelledWhileDriveBusy =
    "Cancelled while the drive was still finishing the disc: it may go on writing for some minutes.";

// Called with the progress the drive reports (0 to 65535 of 65536) each time
// it moves.
using DriveProgress = std::function<void(int)>;

// Asks the drive until it answers, on the job's clock, for as long as it
// reports progress that moves, and at most stall_limit after the last move
// (or the start).
Readiness WaitUntilReady(MmcDrive& drive, Job& job, JobClock::Duration stall_limit,
                         const DriveProgress& progress = {});

// Raises kStatusDriveOperation for each whole percent the drive reports.
DriveProgress ReportDriveProgress(Job& job);

}  // namespace zephrel
