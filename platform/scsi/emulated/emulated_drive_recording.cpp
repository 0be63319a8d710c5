// Recording and closing: WRITE(10), RESERVE TRACK, CLOSE TRACK/SESSION, SYNCHRONIZE CACHE, BLANK and FORMAT
// UNIT.
#include "emulated_drive_impl.h"
#include "emulated_drive_tao.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {
using namespace emu;

namespace {

// The share of a BD-RE that a quick certification reads back, and that a
// quick reformat (defect lists and spare areas only) goes over.
constexpr std::uint64_t kQuickCertificationShare = 50;
constexpr std::uint64_t kQuickReformatShare = 1000;

}  // namespace

Check EmulatedDrive::Impl::Writable(const Medium& m) const {
  if (m.write_protected) return kWriteProtected;
  if (ClassOf(m) == MediumClass::kRom || IsHdDvd(m.profile)) return kCannotWriteFormat;
  return kGood;
}

Check EmulatedDrive::Impl::Write10(const std::uint8_t* cdb, std::span<std::uint8_t> buffer, std::size_t* out,
                                   std::string* terr) {
  std::uint32_t lba = GetBe32(cdb + 2);
  std::uint32_t count = GetBe16(cdb + 7);
  Medium& m = Active();
  if (Check c = Writable(m); c.failed()) return c;
  const bool cd = IsCd(m.profile);
  // Session at once: each track's data form (from the cue sheet) sets the
  // block size, and the first pregap (from LBA -150) is taken and dropped.
  const bool sao = cd && SessionAtOnce() && ClassOf(m) == MediumClass::kSequential;
  const Track* first_sao = nullptr;
  for (const Track& t : m.tracks)
    if (sao && t.dao && !first_sao) first_sao = &t;
  const mmc::WriteParameters parameters = WriteParams();
  bool audio = cd && parameters.data_block_type == kDataBlockRaw;
  if (first_sao) {
    const bool pregap = std::int32_t(lba) < 0;
    for (const Track& t : m.tracks)
      if (t.dao && (pregap ? &t == first_sao : lba >= t.start && lba < t.start + t.size)) audio = t.audio;
  }
  const std::size_t block = audio ? 2352 : 2048;
  if (buffer.size() < count * block) {
    *terr = "data buffer shorter than the transfer length";
    return kGood;
  }
  if (count == 0) return kGood;
  const std::size_t moved = count * block;
  if (first_sao && std::int32_t(lba) < 0) {
    if (std::int32_t(lba) < -std::int32_t(kCdPregapSectors)) return kInvalidWriteAddress;
    const std::uint32_t pregap = std::min<std::uint32_t>(count, std::uint32_t(-std::int32_t(lba)));
    if (pregap == count) {
      *out = moved;
      return kGood;
    }
    buffer = buffer.subspan(pregap * block);
    lba = 0;
    count -= pregap;
  }
  const std::uint64_t end = std::uint64_t(lba) + count;
  if (ClassOf(m) == MediumClass::kRandom) {
    if (!m.formatted) return kNotFormatted;
    if (end > m.capacity) return kOutOfRange;
    if (m.profile == kProfileDvdRwRestricted && (lba % 16 || count % 16)) return kInvalidWriteAddress;
    if (!Record(lba, count, buffer.data(), false)) return kWriteError;
    *out = moved;
    return kGood;
  }
  // Sequential recording: only at the next writable address of an open track.
  const int write_type = parameters.write_type;
  if (cd && write_type >= kWriteTypeSessionAtOnce && !first_sao)
    return kSequenceError;  // session at once needs a cue sheet
  Track* target = nullptr;
  for (Track& t : m.tracks)
    if ((t.state == TrackState::kOpen || t.state == TrackState::kReserved) && !m.finalized) {
      if (t.next_writable() == lba) target = &t;
    }
  if (IsDvdMinus(m.profile) && write_type == 2 && (!target || !target->dao)) return kSequenceError;
  const bool ran_dry = pacing.BeforeWrite(count * block);
  if (ran_dry || state.underrun) {
    if (state.underrun) state.underrun = false, dirty = true;
    if (!parameters.bufe) {
      Track* open = target ? target : OpenTrack(m);
      if (open && !simulation) {
        open->damaged = true;
        dirty = true;
      }
      return kLossOfStreaming;
    }
  }
  if (!target) return end > m.capacity ? kOutOfRange : kInvalidWriteAddress;
  if (target->damaged) return kInvalidWriteAddress;
  if (target->state == TrackState::kOpen ? end > m.capacity
                                         : end > std::uint64_t(target->start) + target->size)
    return target->state == TrackState::kOpen ? kOutOfRange : kInvalidWriteAddress;
  if (cd && !first_sao) {
    const bool data_mode = (parameters.track_mode & kTrackModeData) != 0;
    if (data_mode == audio || (target->written > 0 && target->audio != audio)) return kIllegalModeForTrack;
  }
  // Storing the sectors in the medium file (the page cache, its writeback
  // under a busy disk) is the emulator's time, not the drive's: a real
  // drive's buffer goes on draining only while the host is away.
  const auto storing = std::chrono::steady_clock::now();
  if (!simulation && !Record(lba, count, buffer.data(), audio)) return kWriteError;
  pacing.Exclude(std::chrono::steady_clock::now() - storing);
  // The first sectors of a track and its completion change what the disc
  // is; the sectors in between only the written extent.
  const bool first = target->written == 0;
  target->audio = audio;
  if (first && !first_sao)
    target->control = cd ? std::uint8_t(parameters.track_mode) : mmc::toc::kControlData;
  target->written += count;
  const bool complete =
      target->state == TrackState::kReserved && target->written == target->size && !target->dao;
  if (complete) target->state = TrackState::kComplete;
  if (!simulation) recorded = true, dirty = dirty || first || complete;
  *out = moved;
  return kGood;
}

Check EmulatedDrive::Impl::ReserveTrack(const std::uint8_t* cdb) {
  Medium& m = Active();
  if (Check c = Writable(m); c.failed()) return c;
  if (ClassOf(m) != MediumClass::kSequential) return kSequenceError;
  if (cdb[1] & 0x01) return kInvalidField;  // reservation by address is not offered
  std::uint32_t size = GetBe32(cdb + 5);
  if (size == 0) return kInvalidField;
  Track* open = OpenTrack(m);
  if (!open || open->written > 0) return kSequenceError;
  const int write_type = WriteParams().write_type;
  const bool dao = IsDvdMinus(m.profile) && write_type == kWriteTypeSessionAtOnce;
  // An incremental track holds whole ECC blocks; a disc-at-once track is
  // complete once the host has sent the size it reserved.
  if (!IsCd(m.profile) && !dao) size = (size + 15) / 16 * 16;
  if (std::uint64_t(open->start) + size > m.capacity) return kOutOfRange;
  if (dao && (open->number != 1 || open->session != 1)) return kSequenceError;
  open->state = TrackState::kReserved;
  open->size = size;
  open->dao = dao;
  const std::uint32_t session = open->session;
  const std::uint32_t next = FollowingTrackStart(m, open->start + size, write_type);
  if (!dao) AppendOpenTrack(m, session, next);
  dirty = dirty || !simulation;
  return kGood;
}

Check EmulatedDrive::Impl::CloseOpenSession(Medium& m, bool allow_empty) {
  const std::uint32_t session = SessionCount(m);
  bool any = false;
  for (const Track& t : m.tracks) {
    if (t.session != session) continue;
    if (t.state == TrackState::kReserved && t.written < t.size) return kSessionFixationError;
    any = any || t.written > 0;
  }
  if (!any && !allow_empty) return kSequenceError;
  if (OpenTrack(m) && OpenTrack(m)->written == 0) m.tracks.pop_back();
  for (Track& t : m.tracks) {
    if (t.session != session) continue;
    if (t.state == TrackState::kOpen) t.size = ClosedTrackSize(m, t, WriteParams().write_type);
    t.state = TrackState::kComplete;
  }
  return kGood;
}

void EmulatedDrive::Impl::CloseIncompleteTrack(Medium& m, Track& t) {
  const int write_type = WriteParams().write_type;
  t.size = ClosedTrackSize(m, t, write_type);
  t.state = TrackState::kComplete;
  const std::uint32_t session = t.session;
  const std::uint32_t next =
      FollowingTrackStart(m, t.start + t.size, write_type, RunOutSectors(m, t, write_type));
  AppendOpenTrack(m, session, next);  // t is no longer valid
}

Check EmulatedDrive::Impl::CloseTrackSession(const std::uint8_t* cdb) {
  pacing.EndSession();
  Medium& m = Active();
  if (Check c = Writable(m); c.failed()) return c;
  const int function = cdb[2] & 0x07;
  const std::uint32_t number = GetBe16(cdb + 4);
  const bool sequential = ClassOf(m) == MediumClass::kSequential;
  if (sequential && m.finalized) return kSequenceError;
  if (!(KindOf(m.profile).closes & (1u << function))) return kInvalidField;
  if (IsDvdPlusRw(m.profile)) {
    if (m.bg_format == 2) m.bg_format = 1;
    bg_remaining = 0;
  } else if (!sequential) {
    // Restricted overwrite: nothing is left open to close.
  } else if (function == 1) {
    Track* t = nullptr;
    for (Track& candidate : m.tracks)
      if (candidate.number == number) t = &candidate;
    if (!t) return kInvalidField;
    if (t->state == TrackState::kReserved) {
      t->written = t->size;
      t->state = TrackState::kComplete;
      if (t->dao) m.finalized = true;
    } else if (t->state == TrackState::kOpen && t->written > 0) {
      CloseIncompleteTrack(m, *t);
    }
  } else if (function == 2) {
    const std::uint32_t session = SessionCount(m);
    if (Check c = CloseOpenSession(m, false); c.failed()) return c;
    const bool more =
        UsesWriteParameters(m.profile) ? WriteParams().multi_session == mmc::kMultiSessionNext : true;
    // A first session closed for another to follow is padded to the medium's
    // least one: the drive records the padding at the end of its last track.
    Track& last = m.tracks.back();
    const std::uint32_t least = std::min(ClosureOf(m.profile).least_first_session, m.capacity);
    if (more && session == 1 && last.start + last.size < least) last.size = last.written = least - last.start;
    const std::uint32_t end = last.start + last.size;
    const std::uint32_t next = NextSessionStart(m.profile, end, session);
    if (more && next < m.capacity && session < 99) {
      AppendOpenTrack(m, session + 1, next);
    } else {
      m.finalized = true;
    }
  } else {
    // Finalising (the closes the kind takes besides track and session)
    // closes an open session first; an empty last session is dropped when
    // earlier ones hold data.
    if (Check c = CloseOpenSession(m, SessionCount(m) > 1); c.failed()) return c;
    m.finalized = true;
  }
  dirty = dirty || !simulation;
  StartOperation(kOperationInProgress, LeadOutSectors(m), cdb[1] & 0x01);
  return kGood;
}

Check EmulatedDrive::Impl::SynchronizeCache(const std::uint8_t* cdb) {
  pacing.EndSession();
  Medium& m = Active();
  // Track at once on CD: flushing what the drive holds ends the track being
  // written (its run-out and link follow), and the next track may start.
  if (IsCd(m.profile) && ClassOf(m) == MediumClass::kSequential && !m.finalized &&
      WriteParams().write_type == kWriteTypeTrackAtOnce) {
    if (Track* open = OpenTrack(m); open && open->written > 0) {
      CloseIncompleteTrack(m, *open);
      dirty = dirty || !simulation;
    }
  }
  bool closed = false, pending = false;
  for (Track& t : m.tracks) {
    if (t.dao && t.state == TrackState::kReserved && t.written == t.size) {
      t.state = TrackState::kComplete;
      t.dao = false;
      closed = true;
    }
    pending = pending || (t.dao && t.state == TrackState::kReserved);
  }
  if (closed && !pending) {
    // The lead-out follows: a CD written at once with multisession set stays
    // open for another session.
    const Track& last = m.tracks.back();
    const std::uint32_t session = last.session;
    const std::uint32_t next = NextSessionStart(m.profile, last.start + last.size, session);
    if (IsCd(m.profile) && WriteParams().multi_session == mmc::kMultiSessionNext && next < m.capacity)
      AppendOpenTrack(m, session + 1, next);
    else
      m.finalized = true;
  }
  if (closed) {
    dirty = dirty || !simulation;
    StartOperation(kLongWriteInProgress, LeadOutSectors(m), cdb[1] & 0x02);
  }
  return kGood;
}

Check EmulatedDrive::Impl::SendCueSheet(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                        std::string* terr) {
  Medium& m = Active();
  if (Check c = Writable(m); c.failed()) return c;
  if (!IsCd(m.profile) || ClassOf(m) != MediumClass::kSequential) return kCannotWriteFormat;
  if (!SessionAtOnce()) return kSequenceError;
  const std::size_t length = GetBe24(cdb + 6);
  if (buffer.size() < length) {
    *terr = "data buffer shorter than the cue sheet length";
    return kGood;
  }
  Track* open = OpenTrack(m);
  if (!open || open->written > 0 || m.finalized) return kSequenceError;
  if (length == 0 || length % 8) return kInvalidParameter;
  auto bcd = [](std::uint8_t b) { return std::uint32_t((b >> 4) * 10 + (b & 0x0F)); };
  struct Start {
    std::uint32_t number;
    std::int32_t lba;
    bool audio;
    std::uint8_t control;
  };
  std::vector<Start> starts;
  std::int32_t lead_out = -1;
  for (std::size_t at = 0; at < length; at += 8) {
    const std::uint8_t* e = buffer.data() + at;
    const std::int32_t lba = MsfToLba(Msf{e[5], e[6], e[7]});
    const std::uint8_t form = e[3] & 0x3F;
    if (e[1] == 0xAA) {
      lead_out = lba;
    } else if (e[1] != 0 && e[2] == 1) {
      if (form != 0x00 && form != 0x10) return kInvalidParameter;  // CD-DA or Mode 1, sent by the host
      starts.push_back({bcd(e[1]), lba, form == 0x00, std::uint8_t(e[0] >> 4)});
    } else if (e[1] != 0 && (form & 0x0F) == 0x01) {
      return kInvalidParameter;  // pregaps the drive would generate are not offered
    }
  }
  if (starts.empty() || lead_out < 0 || starts.front().lba != std::int32_t(open->start))
    return kInvalidParameter;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::int32_t end = i + 1 < starts.size() ? starts[i + 1].lba : lead_out;
    if (end <= starts[i].lba || (i && starts[i].number != starts[i - 1].number + 1)) return kInvalidParameter;
  }
  if (std::uint32_t(lead_out) > m.capacity) return kOutOfRange;
  const std::uint32_t session = open->session, first_number = open->number;
  m.tracks.pop_back();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    Track t;
    t.number = first_number + std::uint32_t(i);
    t.session = session;
    t.start = std::uint32_t(starts[i].lba);
    t.size = std::uint32_t((i + 1 < starts.size() ? starts[i + 1].lba : lead_out) - starts[i].lba);
    t.state = TrackState::kReserved;
    t.audio = starts[i].audio;
    t.control = starts[i].control;
    t.dao = true;
    m.tracks.push_back(t);
  }
  dirty = dirty || !simulation;
  return kGood;
}

Check EmulatedDrive::Impl::BlankLastSession(Medium& m, bool erase) {
  const std::uint32_t open_session = SessionCount(m);
  const bool open_has_data = !m.finalized && SessionHasData(m, open_session);
  if (!erase) {
    if (open_has_data || (!m.finalized && open_session == 1)) return kSequenceError;
    if (!m.finalized) m.tracks.pop_back();  // the empty open session
  } else {
    if (m.tracks.empty() || (!m.finalized && !open_has_data && open_session == 1))
      return kGood;  // blank already
    if (!m.finalized && !open_has_data) m.tracks.pop_back();
    const std::uint32_t session = m.tracks.back().session;
    const std::uint32_t start = std::find_if(m.tracks.begin(), m.tracks.end(), [&](const Track& t) {
                                  return t.session == session;
                                })->start;
    std::erase_if(m.tracks, [&](const Track& t) { return t.session == session; });
    m.finalized = false;
    AppendOpenTrack(m, session, start);
    return kGood;
  }
  m.finalized = false;
  const Track& last = m.tracks.back();
  const std::uint32_t session = last.session, end = last.start + last.size;
  AppendOpenTrack(m, session, end);
  return kGood;
}

Check EmulatedDrive::Impl::Blank(const std::uint8_t* cdb) {
  Medium& m = *state.medium;
  const MediumKind& kind = KindOf(m.profile);
  if (!kind.erasable || (kind.family != Family::kCd && kind.family != Family::kDvdMinus))
    return kIncompatibleMedium;
  if (m.write_protected) return kWriteProtected;
  const int type = cdb[1] & kBlankTypeMask;
  if (type == kBlankUncloseSession || type == kBlankSession) {
    if (m.profile == kProfileDvdRwRestricted) return kInvalidField;
    if (Check c = BlankLastSession(m, type == kBlankSession); c.failed()) return c;
  } else if (type == kBlankDisc || type == kBlankMinimal) {
    if (m.profile == kProfileDvdRwRestricted) m.profile = kProfileDvdRwSequential;
    m.formatted = false;
    MakeBlank(m);
    if (type == kBlankDisc && ::ftruncate(media_fd, 0) != 0) return kWriteError;
  } else {
    return kInvalidField;  // track blanking is not offered
  }
  simulation.reset();
  if (TestWrite()) simulation = m;
  dirty = true;
  StartOperation(kOperationInProgress, type == 0 ? m.capacity : LeadOutSectors(m), cdb[1] & 0x10);
  return kGood;
}

Check EmulatedDrive::Impl::FormatUnit(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                      std::string* terr) {
  Medium& m = *state.medium;
  if ((cdb[1] & 0x17) != 0x11) return kInvalidField;  // format data with format code 1
  if (buffer.size() < 12) {
    *terr = "data buffer shorter than the format parameter list";
    return kGood;
  }
  const std::uint8_t* d = buffer.data();
  if (GetBe16(d + 2) != 8) return kInvalidParameter;
  const bool immed = d[1] & 0x02;
  const std::uint32_t blocks = GetBe32(d + 4);
  const int type = d[8] >> 2;
  const bool dvd_rw = m.profile == kProfileDvdRwSequential || m.profile == kProfileDvdRwRestricted;
  if (!KindOf(m.profile).formattable) return kCannotFormat;
  if (m.write_protected) return kWriteProtected;
  if (blocks > m.capacity && blocks != 0xFFFFFFFFu) return kInvalidParameter;
  if (IsDvdPlusRw(m.profile)) {
    if (type != 0x26) return kInvalidParameter;
    m.formatted = true;
    MakeBlank(m);
    m.bg_format = state.operation_length > 0 ? 2 : 3;  // an operation of no length is done at once
    bg_remaining = state.operation_length;
  } else if (m.profile == kProfileBdRSrm) {
    // Spare areas for a blank BD-R (format 00h or 32h, sequential recording
    // either way): what they take is no longer the user's.
    if (type != 0x00 && type != 0x32) return kInvalidParameter;
    if (m.formatted || RecordedEnd(m) != 0 || SessionCount(m) > 1) return kSequenceError;
    if (blocks == 0 || blocks > m.capacity || blocks % kBdClusterSectors) return kInvalidParameter;
    m.capacity = blocks;
    m.formatted = true;
    MakeBlank(m);
    StartOperation(kFormatInProgress, LeadOutSectors(m), immed);
  } else if (dvd_rw) {
    if (type != 0x00 && type != 0x15 && type != 0x10) return kInvalidParameter;
    m.profile = kProfileDvdRwRestricted;
    MakeBlank(m);
    StartOperation(kFormatInProgress, m.capacity, immed);
  } else {
    if (type != 0x00 && type != 0x30 && type != 0x31) return kInvalidParameter;
    // A BD-RE's format with spare areas certifies as its sub-type asks: every
    // sector (as type 00h and 31h do), a sample of them, or none. Its time
    // is that of the sectors the drive goes over.
    std::uint64_t sectors = m.capacity;
    if (m.profile == kProfileBdRe && type == 0x30) {
      switch (d[8] & kFormatSubtypeMask) {
        case kBdReFullCertification:
          break;
        case kBdReQuickCertification:
          sectors = m.capacity / kQuickCertificationShare;
          break;
        case kBdReQuickReformat:
          sectors = m.capacity / kQuickReformatShare;
          break;
        default:
          return kInvalidParameter;
      }
    }
    m.formatted = true;
    MakeBlank(m);
    StartOperation(kFormatInProgress, sectors, immed);
  }
  simulation.reset();
  dirty = true;
  return kGood;
}

Check EmulatedDrive::Impl::SendOpcInformation(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                              std::string* terr) {
  if (Check c = Writable(Active()); c.failed()) return c;
  if (buffer.size() < GetBe16(cdb + 7)) *terr = "data buffer shorter than the parameter list length";
  return kGood;
}

}  // namespace platform
