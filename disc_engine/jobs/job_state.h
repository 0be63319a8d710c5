// The disc engine's job state: the flags that members and worker threads share
// (atomics), each job's cancel, the single job slot, and the threads the
// engine owns. One disc job (burn, image build, erase, format, close, copy,
// rip) runs at a time per process.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "drive/drive_list.h"
#include "drive/media_listener.h"
#include "drive/medium_snapshot.h"
#include "jobs/job_clock.h"
#include "platform/scsi.h"

namespace zephrel {

// What a job works with, copied when the job starts, so members called while
// it runs cannot change it under the job.
struct JobContext {
  int drive = -1;
  std::shared_ptr<platform::ScsiDevice> device;  // the drive's device, kept alive by the job
  int priority = 0;                              // 1 raises the job thread's priority
  int fifo_mib = 32;
  int eject_after_erase = 0;
};

// Which member cancels a job: CancelBurn, or CancelRip (a rip, a disc copy).
enum class CancelBy { kBurn, kRip };

// One job's cancel, made when the job starts: a flag for the loops and parts
// that poll one, and a stop request for the waits that must end the moment it
// is set. Request sets both; the job's body may set the flag alone, to end its
// parts as a cancel does. The track flag ends the track a rip is reading
// (CencelRipCurrentTrack); the rip clears it as each track starts.
class JobCancel {
 public:
  explicit JobCancel(CancelBy by) : by_(by) {}
  JobCancel(const JobCancel&) = delete;
  JobCancel& operator=(const JobCancel&) = delete;

  CancelBy by() const { return by_; }
  void Request() {
    flag_.store(true);
    source_.request_stop();
  }
  std::atomic<bool>& flag() { return flag_; }
  std::atomic<bool>& track() { return track_; }
  std::stop_token token() const { return source_.get_token(); }

 private:
  const CancelBy by_;
  std::atomic<bool> flag_{false};
  std::atomic<bool> track_{false};
  std::stop_source source_;
};

// The cancel of the job that runs (or ran last), through which the members
// that cancel reach it. A cancel while no job runs reaches none: each job
// starts with a cancel of its own.
class RunningJobCancel {
 public:
  // A fresh cancel for the job that starts now.
  std::shared_ptr<JobCancel> Begin(CancelBy by) {
    auto cancel = std::make_shared<JobCancel>(by);
    std::lock_guard lock(mutex_);
    job_ = cancel;
    return cancel;
  }
  // CancelBurn, CancelRip: cancels the job when by is what cancels it.
  void Cancel(CancelBy by) {
    std::lock_guard lock(mutex_);
    if (job_ && job_->by() == by) job_->Request();
  }
  // The engine's shutdown cancels the job whatever cancels it.
  void CancelAny() {
    std::lock_guard lock(mutex_);
    if (job_) job_->Request();
  }
  void CancelTrack() {
    std::lock_guard lock(mutex_);
    if (job_) job_->track().store(true);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<JobCancel> job_;
};

// Flags polled across threads. Jobs read their settings from their JobContext;
// these are the live signals between members, jobs and the listener.
struct JobFlags {
  std::atomic<bool> busy{false};  // a long job runs; the listener pauses
  std::atomic<int> job_drive{-1};
  // Settings members store for the next job.
  std::atomic<int> priority{0};
  std::atomic<int> fifo_mib{32};
  std::atomic<int> eject_after_erase{0};
  RunningJobCancel cancel;  // the running job's, reached by the members that cancel
};

// Ownership of the single job slot. Release it before raising the job's end
// event, so that a client may start the next job from its handler; the
// destructor releases it too.
class JobTicket {
 public:
  explicit JobTicket(std::atomic<bool>& slot) : slot_(&slot) {}
  ~JobTicket() { Release(); }
  JobTicket(const JobTicket&) = delete;
  JobTicket& operator=(const JobTicket&) = delete;
  void Release() {
    if (slot_) slot_->store(false);
    slot_ = nullptr;
  }

 private:
  std::atomic<bool>* slot_;
};

// Marks the calling thread, for its lifetime, as a helper of the engine thread
// that started it (a burn's drive writer, whose job thread joins it). A client
// handler that calls UnloadCom on the helper does not wait for that engine
// thread, which is waiting for the helper: it is joined later, as the calling
// engine thread itself is.
class ScopedHelperThread {
 public:
  explicit ScopedHelperThread(std::thread::id owner);
  ~ScopedHelperThread();
  ScopedHelperThread(const ScopedHelperThread&) = delete;
  ScopedHelperThread& operator=(const ScopedHelperThread&) = delete;
};

// The threads of the engine. Every thread started here is joined by
// StopAndJoin, which is what UnloadCom and the engine's shutdown call.
class EngineThreads {
 public:
  ~EngineThreads();

  // Claims the job slot; null when another job holds it.
  std::unique_ptr<JobTicket> TryClaimJob();
  bool JobRunning() const { return job_slot_.load(); }

  // Runs body on a new thread; body must return when its stop token is set.
  // Refused (false) once StopAndJoin has begun until Reopen.
  bool Start(std::function<void(std::stop_token)> body);

  // Requests every thread to stop and joins them all, except the calling
  // thread itself when it is one of them (a handler running on a worker) and
  // the thread the caller is a helper of (see ScopedHelperThread).
  void StopAndJoin();
  // Accepts new threads again after StopAndJoin.
  void Reopen();

 private:
  void ReapFinished();  // caller holds mutex_

  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::atomic<bool> job_slot_{false};
  std::mutex mutex_;
  std::vector<Worker> workers_;
  bool closed_ = false;
};

// The engine of the process: the drive list, the job state and threads, the
// media-change listener and the open refreshes of the drives' media. The
// library makes one (Instance) and hands it to every ISOBuilder, whose members
// reach it through their own pointer; so there is one job slot and one
// listener per process.
struct EngineState {
  EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

  DriveList drives;
  JobFlags flags;
  // Polls on the engine's threads; pauses while a disc job runs. Declared
  // before threads, which joins its loops should the engine ever go.
  MediaListener listener;
  MediumRefreshes refreshes;
  EngineThreads threads;
  std::mutex init_mutex;  // serialises Burner_Init and UnloadCom

  // The process's engine, made at the first call; lives to process exit.
  static EngineState& Instance();

  // The clock that jobs starting from now on take their time from: the
  // system's unless a test has put its own in place (null puts it back).
  std::shared_ptr<JobClock> Clock() const;
  void SetClockForTesting(std::shared_ptr<JobClock> clock);

 private:
  mutable std::mutex clock_mutex_;
  std::shared_ptr<JobClock> clock_;
};

}  // namespace zephrel
