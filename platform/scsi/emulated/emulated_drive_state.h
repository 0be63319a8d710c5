// The persistent state of an emulated drive: its identity, the tray and the
// medium with its sessions and tracks, kept as a small text file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "emulated_drive_kinds.h"
#include "platform/emulated_drive.h"

namespace platform::emu {

enum class TrackState : std::uint8_t {
  kOpen,      // the invisible track of an appendable disc (incomplete once written)
  kReserved,  // fixed size, being filled
  kComplete,
};

struct Track {
  std::uint32_t number = 1;
  std::uint32_t session = 1;
  std::uint32_t start = 0;
  std::uint32_t size = 0;     // fixed size; for kOpen derived from the free space
  std::uint32_t written = 0;  // sectors recorded from start
  TrackState state = TrackState::kOpen;
  bool audio = false;
  std::uint8_t control = 4;  // Q sub-channel control nibble: 4 data, 0 audio, 1 pre-emphasis, 2 copy
  bool damaged = false;
  bool dao = false;  // reserved for disc-at-once: the disc closes when it is full
  std::uint32_t next_writable() const { return start + written; }
};

struct Medium {
  std::uint16_t profile = kProfileDvdPlusR;
  std::uint32_t capacity = 0;
  bool write_protected = false;
  bool formatted = false;
  bool finalized = false;        // sequential media: no further session can be added
  int bg_format = 0;             // 0 none, 1 started but stopped, 2 running, 3 complete
  std::uint32_t layer_zero = 0;  // dual-layer DVD+R: layer 0's data zone capacity the host set (0: none)
  Msf atip_lead_in;
  std::string manufacturer_id, media_type_id;
  std::vector<Track> tracks;  // disc order; an appendable disc ends with its kOpen track
};

// Everything every program that opens the drive sees alike, as on a real
// drive: the tray, the medium, the tray lock, and the test controls.
struct DriveState {
  EmulatedIdentity identity;
  bool tray_open = false;
  std::optional<Medium> medium;
  bool prevent = false;       // medium removal prevented
  std::uint32_t changes = 0;  // counts the medium changes (tray, insert, removal)
  int not_ready = 0;          // medium commands still to answer 02/04/01
  int operation_length = 3;   // commands an immediate operation takes when writes are not paced (0: none)
  std::vector<InjectedFault> faults;
  bool underrun = false;  // the next WRITE underruns
  std::uint32_t pacing_kbps = 0;
  std::uint32_t pacing_buffer = 0;  // bytes
  // The process recording on the medium, whose last sectors may not be in
  // this file yet (0: none), and how many times other programs asked it to
  // save them.
  std::uint32_t recording_pid = 0;
  std::uint32_t save_requests = 0;
};

// Facts of a medium's kind (emulated_drive_kinds.h).
inline bool IsCd(std::uint16_t profile) { return KindOf(profile).family == Family::kCd; }
inline bool IsDvdMinus(std::uint16_t profile) { return KindOf(profile).family == Family::kDvdMinus; }
inline bool IsBd(std::uint16_t profile) { return KindOf(profile).family == Family::kBd; }
inline bool IsErasable(std::uint16_t profile) { return KindOf(profile).erasable; }
inline bool SupportsTestWrite(std::uint16_t profile) { return KindOf(profile).test_write; }
inline MediumClass ClassOf(const Medium& medium) { return KindOf(medium.profile).medium_class; }
inline std::uint32_t SectorSize(std::uint16_t profile) { return KindOf(profile).sector_bytes; }
inline std::uint32_t DefaultCapacity(std::uint16_t profile) { return KindOf(profile).default_capacity; }

// What lies between a closed session of a kind and the next session.
inline const SessionClosure& ClosureOf(std::uint16_t profile) { return KindOf(profile).closure; }
// Where the session after closed_session, which ends at end, starts.
std::uint32_t NextSessionStart(std::uint16_t profile, std::uint32_t end, std::uint32_t closed_session);

// A fresh medium; its recorded content (if any) is written by the caller.
Medium MakeMedium(const MediumSpec& spec, std::uint32_t content_sectors);
// Clears the recording: a blank sequential disc, or an unformatted one.
void MakeBlank(Medium& medium);
// The open (invisible or incomplete) track, or null.
Track* OpenTrack(Medium& medium);
const Track* OpenTrack(const Medium& medium);
// Appends a new open track after the last one, in the given session.
void AppendOpenTrack(Medium& medium, std::uint32_t session, std::uint32_t start);

std::string Serialise(const DriveState& state);
std::optional<DriveState> Parse(const std::string& text, std::string* error);

}  // namespace platform::emu
