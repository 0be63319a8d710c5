#include "burn/readiness_wait.h"

namespace zephrel {
namespace {

// A wait that a cancel or the engine's shutdown ended.
Readiness Ended(Job& job) {
  Readiness readiness;
  if (job.stop_token().stop_requested()) {
    readiness.outcome = Readiness::kStopped;
    readiness.text = "The disc engine is shutting down";
  } else {
    readiness.outcome = Readiness::kCancelled;
    readiness.text = kCancelledWhileDriveBusy;
  }
  return readiness;
}

}  // namespace

Readiness WaitUntilReady(MmcDrive& drive, Job& job, JobClock::Duration stall_limit,
                         const DriveProgress& progress) {
  using platform::ScsiResult;
  JobClock& clock = job.clock();
  JobClock::TimePoint moved = clock.Now();
  int reported = -1;
  Readiness readiness;
  for (;;) {
    // Any good answer will do: the drive is taking commands again.
    const ScsiResult last = drive.MmcGetCdMediaCode();
    if (last.ok()) return readiness;
    if (last.transport != ScsiResult::Transport::kOk) {
      readiness.outcome = Readiness::kNoDrive;
      readiness.text = FailureText(last);
      return readiness;
    }
    if (last.sense.valid && last.sense.asc == platform::mmc::kAscMediumNotPresent) {
      readiness.outcome = Readiness::kNoMedium;
      readiness.text = FailureText(last);
      return readiness;
    }
    const JobClock::TimePoint now = clock.Now();
    if (last.sense.progress >= 0 && last.sense.progress != reported) {
      if (reported >= 0 || last.sense.progress > 0) moved = now;
      reported = last.sense.progress;
      if (progress) progress(reported);
    }
    if (job.wait_token().stop_requested()) return Ended(job);
    if (now - moved >= stall_limit) {
      readiness.outcome = Readiness::kTimedOut;
      readiness.text = "The drive did not become ready: " + FailureText(last);
      return readiness;
    }
    if (!job.SleepFor(std::min<JobClock::Duration>(kReadyPoll, stall_limit - (now - moved))))
      return Ended(job);
  }
}

DriveProgress ReportDriveProgress(Job& job) {
  return [&job, last = -1](int progress) mutable {
    const int percent = static_cast<int>(std::int64_t(progress) * 100 / 65536);
    if (percent == last) return;
    last = percent;
    job.events().OnBuildingProcess(kStatusDriveOperation, 0, "", 0, 0, 100, percent);
  };
}

}  // namespace zephrel
