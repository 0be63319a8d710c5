// ISOBuilder's drive members: the media-change listener, the state of the
// medium in a drive, write speeds and tray actions.
#include <memory>

#include "api/engine_drives.h"
#include "burn/erase_jobs.h"
#include "drive/media.h"
#include "drive/mmc_drive.h"
#include "drive/session_tracks.h"
#include "drive/write_speeds.h"
#include "jobs/job_runner.h"
#include "jobs/job_state.h"
#include "zephrel/iso_builder.h"

namespace zephrel {

using platform::HResult;
using platform::S_OK;

MmcDrive DriveFor(EngineState& engine, std::int32_t drive) {
  return MmcDrive(engine.drives.Device(drive), &engine.drives, drive);
}

MmcDrive MediumDriveFor(EngineState& engine, std::int32_t drive, bool look_outside) {
  DriveList& drives = engine.drives;
  return MmcDrive(engine.refreshes.DeviceFor(
                      drive, drives.Device(drive),
                      [&drives, drive] { return drives.MediumGeneration(drive); }, look_outside),
                  &drives, drive);
}

// ---------------------------------------------------------------------------
// Media-change listener

HResult ISOBuilder::Burner_ListenDrive(std::int32_t DriveNum) {
  engine_->listener.Listen(DriveNum, [events = events_] { events->BurnerOnMediaChange(); });
  return S_OK;
}

HResult ISOBuilder::Burner_StopListenDrive() {
  engine_->listener.Stop();
  return S_OK;
}

HResult ISOBuilder::Burner_PauseListener() { return S_OK; }

// ---------------------------------------------------------------------------
// The medium in a drive

void ISOBuilder::BeginMediaRefresh(std::int32_t DriveNum) { engine_->refreshes.Begin(DriveNum); }

bool ISOBuilder::EndMediaRefresh(std::int32_t DriveNum) {
  return engine_->refreshes.End(DriveNum, engine_->drives.MediumGeneration(DriveNum));
}

HResult ISOBuilder::Burner_MediaIsEmpty(std::int32_t DriveNum, std::int32_t& pVal) {
  MmcDrive drive = MediumDriveFor(*engine_, DriveNum);
  const int code = drive.MmcGetMediaTypeCode();
  if (code == kMediaDvdPlusRw || code == kMediaBdRe) {
    // A formatted disc always reads as complete: empty is "holds no volume".
    pVal = drive.ReadIsoVolumeSize().value_or(0) == 0 ? 1 : 0;
  } else {
    pVal = code != kMediaNone && drive.MmcDiscIsBlank().value_or(false) ? 1 : 0;
  }
  return S_OK;
}

HResult ISOBuilder::Burner_MediaIsRW(std::int32_t DriveNum, std::int32_t& pVal) {
  pVal = MediumDriveFor(*engine_, DriveNum).MmcDiscIsErasable().value_or(false) ? 1 : 0;
  return S_OK;
}

HResult ISOBuilder::Burner_GetSessionCount(std::int32_t DriveNum, std::int32_t& pVal) {
  pVal = MediumDriveFor(*engine_, DriveNum).MmcGetSessionCount().value_or(0);
  return S_OK;
}

HResult ISOBuilder::Burner_DiskIsStillWritable(std::int32_t DriveNum, std::int32_t& pVal) {
  pVal = MediumDriveFor(*engine_, DriveNum).MmcDiscIsWritable().value_or(false) ? 1 : 0;
  return S_OK;
}

HResult ISOBuilder::Burner_GetStateLastSession(std::int32_t DriveNum, std::int32_t& pVal) {
  pVal = MediumDriveFor(*engine_, DriveNum).MmcGetLastSessionState().value_or(-1);
  return S_OK;
}

// The invisible track that ends an appendable disc is where the next session
// goes (the track of that number, whatever number the sessions have).
HResult ISOBuilder::Burner_NewSessionAdressStart(std::int32_t DriveIndex, std::int32_t& pVal) {
  MmcDrive drive = DriveFor(*engine_, DriveIndex);
  pVal = static_cast<std::int32_t>(NewSessionStart(drive));
  return S_OK;
}

// ---------------------------------------------------------------------------
// Write speeds

// The speeds are probed once for each medium (ProbeWriteSpeeds): again only
// when the drive shows that its medium changed, or the medium's type did.
HResult ISOBuilder::Burner_SpeedWriteCount(std::int32_t DriveNum, std::int32_t& pVal) {
  DriveList& drives = engine_->drives;
  // A look of its own outside a refresh: its TEST UNIT READY is what tells a
  // medium put in since the last probe.
  MmcDrive drive = MediumDriveFor(*engine_, DriveNum, true);
  const int code = drive.MmcGetMediaTypeCode();
  const std::uint64_t medium = drives.MediumGeneration(DriveNum);
  if (!drives.SpeedsProbedFor(DriveNum, medium, code)) {
    ProbeWriteSpeeds(drive, drives, DriveNum, code);
    drives.SetSpeedsProbedFor(DriveNum, medium, code);
  }
  pVal = drives.SpeedCount(DriveNum);
  return S_OK;
}

// The divisor follows the medium in the drive now: a DVD-ROM (code 0) was
// probed in CD steps but is divided in DVD steps.
HResult ISOBuilder::Burner_GetSpeedWrite(std::int32_t DriveNum, std::int32_t index, std::int32_t& pVal) {
  const long speed = engine_->drives.SpeedAt(DriveNum, index);
  const int code = MediumDriveFor(*engine_, DriveNum).MmcGetMediaTypeCode();
  pVal = static_cast<std::int32_t>(speed / (code >= 0 && code <= 15 ? kDvdSpeedStep : kCdSpeedStep));
  return S_OK;
}

HResult ISOBuilder::isRealBurnerDevice(std::int32_t DriveNum, std::int32_t& pVal) {
  pVal = engine_->drives.Device(DriveNum) && DriveFor(*engine_, DriveNum).MmcGetCurrentProfile() ? 1 : 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Tray

HResult ISOBuilder::Burner_Eject(std::int32_t DriveNum) {
  engine_->drives.MediumMayHaveChanged(DriveNum);
  DriveFor(*engine_, DriveNum).MmcEject();
  return S_OK;
}

// Acts on the drive of the current or last job: the tray closes and opens
// again, so a disc left locked by a job can be taken out.
HResult ISOBuilder::Burner_AllowMedium(std::int32_t /*DriveNum*/) {
  const int job_drive = engine_->flags.job_drive.load();
  engine_->drives.MediumMayHaveChanged(job_drive);
  MmcDrive drive = DriveFor(*engine_, job_drive);
  drive.MmcAllowRemoval();
  drive.MmcLoadMedium();
  drive.MmcEjectMedium();
  return S_OK;
}

// ---------------------------------------------------------------------------
// Erase, format and closing

HResult ISOBuilder::Burner_EraseDisk(std::int32_t DriveNum, std::int32_t EraseMode) {
  StartJob(
      *engine_, events_, JobEnd::kEraseComplete, DriveNum,
      [EraseMode](Job& job) { EraseOrFormat(job, EraseMode); }, JobOptions{.writes_drive = true});
  return S_OK;
}

HResult ISOBuilder::Burner_CloseSession(std::int32_t /*DriveNum*/) { return S_OK; }

HResult ISOBuilder::Burner_CloseLastSession(std::int32_t DriveNum, std::int32_t& pVal) {
  pVal = StartJob(
             *engine_, events_, JobEnd::kEndCloseSession, DriveNum, [](Job& job) { CloseLastSession(job); },
             JobOptions{.writes_drive = true})
             ? 1
             : 0;
  return S_OK;
}

}  // namespace zephrel
