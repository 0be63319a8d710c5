// Medium information: READ CAPACITY, READ DISC/TRACK INFORMATION, READ TOC/PMA/ATIP, READ DVD STRUCTURE and
// READ FORMAT CAPACITIES.
#include "emulated_drive_impl.h"

#include <algorithm>
#include <cstring>

namespace platform {
using namespace emu;

namespace {
// Data modes of READ TRACK INFORMATION (byte 6, bits 3-0).
constexpr int kDataModeOne = 0x01;
constexpr int kDataModeUnknown = 0x0F;
// Points of the full TOC besides the track numbers.
constexpr std::uint8_t kPointFirstTrack = 0xA0;
constexpr std::uint8_t kPointLastTrack = 0xA1;
constexpr std::uint8_t kPointLeadOut = 0xA2;
constexpr std::uint8_t kPointNextSession = 0xB0;
}  // namespace

Check EmulatedDrive::Impl::ReadCapacity(std::span<std::uint8_t> buffer, std::size_t* out) {
  const Medium& m = Active();
  std::uint32_t end = ClassOf(m) == MediumClass::kSequential ? RecordedEnd(m) : m.capacity;
  if (ClassOf(m) == MediumClass::kRandom && !m.formatted) end = 0;
  std::vector<std::uint8_t> r(8, 0);
  PutBe32(&r[0], end ? end - 1 : 0);
  PutBe32(&r[4], 2048);
  *out = Send(r, 8, buffer);
  return kGood;
}

Check EmulatedDrive::Impl::DiscInformation(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                           std::size_t* out) {
  if ((cdb[1] & 0x07) != 0) return kInvalidField;  // only standard disc information
  const Medium& m = Active();
  mmc::DiscInformation d;
  d.disc_status = DiscStatus(m);
  d.erasable = IsErasable(m.profile);
  d.last_session_state = LastSessionState(m) << 2;
  d.first_track = 1;
  d.sessions = int(SessionCount(m));
  int first = m.tracks.empty() ? 1 : int(m.tracks.back().number), last = first;
  for (const Track& t : m.tracks)
    if (t.session == std::uint32_t(d.sessions)) first = std::min(first, int(t.number));
  d.first_track_in_last_session = first;
  d.last_track_in_last_session = last;
  // A formatted DVD+RW whose format ran in no background here counts as one
  // whose background format was stopped, as a disc written elsewhere is.
  if (IsDvdPlusRw(m.profile)) d.background_format = m.formatted && m.bg_format == 0 ? 1 : m.bg_format;
  d.unrestricted_use = true;  // the emulator's media are all for general use
  if (IsCd(m.profile) && d.disc_status <= mmc::kDiscAppendable) {
    std::int32_t lead_in = MsfToLba(m.atip_lead_in);
    if (d.sessions > 1) {
      std::uint32_t end = 0;
      for (const Track& t : m.tracks)
        if (t.session < std::uint32_t(d.sessions)) end = std::max(end, t.start + t.size);
      const SessionClosure closure = ClosureOf(m.profile);
      lead_in = std::int32_t(end + (d.sessions == 2 ? closure.first_lead_out : closure.lead_out));
    }
    d.last_session_lead_in.emplace();
    d.last_possible_lead_out.emplace();
    PutAddress(d.last_session_lead_in->data(), lead_in, true);
    PutAddress(d.last_possible_lead_out->data(), std::int32_t(m.capacity), true);
  }
  *out = Send(mmc::BuildDiscInformation(d), GetBe16(cdb + 7), buffer);
  return kGood;
}

std::uint32_t EmulatedDrive::Impl::TrackSize(const Medium& m, const Track& t) const {
  return t.state == TrackState::kOpen ? (m.capacity > t.start ? m.capacity - t.start : 0) : t.size;
}

Check EmulatedDrive::Impl::TrackInformation(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                            std::size_t* out) {
  const Medium& m = Active();
  const int type = cdb[1] & 0x03;
  const std::uint32_t value = GetBe32(cdb + 2);
  mmc::TrackInformation r;
  if (ClassOf(m) == MediumClass::kRandom && !m.formatted) {
    // An unformatted DVD+RW or BD-RE holds one blank track over the whole
    // medium, as READ DISC INFORMATION counts it; it is written once formatted.
    const bool first =
        (type == 1 && value == 1) || (type == 2 && value == 1) || (type == 0 && value < m.capacity);
    if (!first) return type == 0 ? kOutOfRange : kInvalidField;
    r.track = 1, r.session = 1;
    r.track_mode = mmc::kTrackModeData;
    r.blank = true;
    r.data_mode = kDataModeUnknown;
    r.free_blocks = m.capacity;
    r.size = m.capacity;
    *out = Send(mmc::BuildTrackInformation(r), GetBe16(cdb + 7), buffer);
    return kGood;
  }
  const Track* found = nullptr;
  if (type == 0) {
    for (const Track& t : m.tracks)
      if (value >= t.start && value < t.start + TrackSize(m, t)) found = &t;
    if (!found) return kOutOfRange;
  } else if (type == 1 && value == 0) {
    if (!IsCd(m.profile)) return kInvalidField;
    // Track 0 of a CD is the lead-in of the last session.
    std::int32_t lead_in = MsfToLba(m.atip_lead_in);
    r.start = std::uint32_t(lead_in);
    r.size = std::uint32_t(-lead_in);
    r.session = int(SessionCount(m));
    r.track_mode = mmc::kTrackModeData;
    r.data_mode = kDataModeUnknown;
    *out = Send(mmc::BuildTrackInformation(r), GetBe16(cdb + 7), buffer);
    return kGood;
  } else if (type == 1) {
    for (const Track& t : m.tracks) {
      bool open = t.state == TrackState::kOpen || (t.state == TrackState::kReserved && t.written < t.size);
      if (value == 0xFF ? t.state == TrackState::kOpen
                        : (t.number == value || ((cdb[1] & 0x04) && open && t.number >= value))) {
        found = &t;
        break;
      }
    }
    if (!found) return kInvalidField;
  } else if (type == 2) {
    for (const Track& t : m.tracks)
      if (t.session == value) {
        found = &t;
        break;
      }
    if (!found) return kInvalidField;
  } else {
    return kInvalidField;
  }
  const Track& t = *found;
  const bool sequential = ClassOf(m) == MediumClass::kSequential;
  const bool incremental = IsDvdMinus(m.profile) && !t.dao && sequential;
  const std::uint32_t size = TrackSize(m, t);
  const bool writable =
      sequential && !m.finalized && !t.damaged &&
      (t.state == TrackState::kOpen || (t.state == TrackState::kReserved && t.written < t.size));
  r.track = int(t.number);
  r.session = int(t.session);
  r.damage = t.damaged;
  r.track_mode = IsCd(m.profile) ? (t.control & mmc::track_info::kTrackModeMask)
                 : incremental   ? mmc::kTrackModeDataIncremental
                                 : mmc::kTrackModeData;
  r.blank = t.written == 0 && t.state != TrackState::kComplete;
  r.reserved = t.state == TrackState::kReserved;
  // A BD-R's open track is recorded incrementally: invisible while blank.
  r.packet = incremental || (m.profile == kProfileBdRSrm && t.state == TrackState::kOpen);
  if (m.profile == kProfileDvdRwRestricted) {
    // Formatted in fixed packets of one ECC block: growisofs writes such a
    // disc only when its track says so.
    r.packet = r.fixed_packet = true;
    r.fixed_packet_size = 16;
  }
  r.data_mode = r.blank || t.audio ? kDataModeUnknown : kDataModeOne;
  r.start = t.start;
  if (writable) r.next_writable = t.next_writable();
  if (writable) r.free_blocks = size - t.written;
  r.size = size;
  // A closed DVD+R track tells no last recorded address, but where a DVD-ROM
  // drive finds the disc's file system (the same on every track of a disc).
  const bool plus_r = IsDvdPlusR(m.profile);
  if (t.written > 0 && sequential && !(plus_r && t.state == TrackState::kComplete))
    r.last_recorded = t.start + t.written - 1;
  if (plus_r) r.read_compatibility = KindOf(m.profile).layers > 1 ? 266240 : 270336;
  *out = Send(mmc::BuildTrackInformation(r), GetBe16(cdb + 7), buffer);
  return kGood;
}

void EmulatedDrive::Impl::FullToc(const Medium& m, const std::vector<const Track*>& listed, bool finalized,
                                  mmc::FullToc* r) const {
  const std::uint32_t last_session = listed.back()->session;
  r->first_session = 1;
  r->last_session = int(last_session);
  // A point of the lead-in's Q sub-channel, with its address as absolute time.
  auto point = [&](std::uint32_t session, std::uint8_t adr_control, std::uint8_t code, Msf time, Msf p) {
    r->descriptors.push_back({std::uint8_t(session), adr_control, 0, code, time, p});
  };
  for (std::uint32_t session = 1; session <= last_session; ++session) {
    std::vector<const Track*> tracks;
    for (const Track* t : listed)
      if (t->session == session) tracks.push_back(t);
    if (tracks.empty()) continue;
    const Track& first = *tracks.front();
    const Track& last = *tracks.back();
    const std::uint32_t end = last.start + last.size;
    const std::uint8_t control = std::uint8_t(first.control & 0x0F);
    point(session, std::uint8_t(0x10 | control), kPointFirstTrack, {}, {std::uint8_t(first.number), 0x00, 0});
    point(session, std::uint8_t(0x10 | (last.control & 0x0F)), kPointLastTrack, {},
          {std::uint8_t(last.number), 0, 0});
    point(session, std::uint8_t(0x10 | (last.control & 0x0F)), kPointLeadOut, {},
          LbaToMsf(std::int32_t(end)));
    for (const Track* t : tracks)
      point(session, std::uint8_t(0x10 | (t->control & 0x0F)), std::uint8_t(t->number), {},
            LbaToMsf(std::int32_t(t->start)));
    if (session == last_session && !finalized) {
      // Mode 5: where the next session's program area may start, and the
      // last possible start of the lead-out.
      const std::uint32_t next = NextSessionStart(m.profile, end, session);
      point(session, std::uint8_t(0x50 | control), kPointNextSession, LbaToMsf(std::int32_t(next)),
            LbaToMsf(std::int32_t(m.capacity)));
    }
  }
}

Check EmulatedDrive::Impl::ReadToc(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                   std::size_t* out) {
  const Medium& m = Active();
  const bool msf = cdb[1] & 0x02;
  int format = cdb[2] & 0x0F;
  if (format == 0 && (cdb[9] >> 6)) format = cdb[9] >> 6;  // the older place of the format
  const std::uint32_t number = cdb[6];
  const std::size_t allocation = GetBe16(cdb + 7);
  if (format == 4) {
    if (m.profile != kProfileCdR && m.profile != kProfileCdRw) return kInvalidField;
    mmc::Atip atip;
    atip.rewritable = m.profile == kProfileCdRw;
    atip.unrestricted_use = true;
    atip.lead_in = m.atip_lead_in;
    atip.lead_out = LbaToMsf(std::int32_t(m.capacity));
    *out = Send(mmc::BuildAtip(atip), allocation, buffer);
    return kGood;
  }
  if (format != 0 && format != 1 && !(format == 2 && IsCd(m.profile))) return kInvalidField;
  // Tracks in the table: those of closed sessions on CD, all recorded ones elsewhere.
  std::vector<const Track*> listed;
  const bool finalized = DiscStatus(m) >= 2;
  for (const Track& t : m.tracks) {
    bool closed = finalized || t.session < SessionCount(m);
    if (IsCd(m.profile) ? closed : (t.written > 0 || (closed && t.state == TrackState::kComplete)))
      listed.push_back(&t);
  }
  if (listed.empty()) return kInvalidField;
  if (format == 2) {
    mmc::FullToc full;
    FullToc(m, listed, finalized, &full);
    *out = Send(mmc::BuildFullToc(full), allocation, buffer);
    return kGood;
  }
  auto end_of = [&](const Track* t) {
    return t->start + (t->state == TrackState::kComplete ? t->size : t->written);
  };
  mmc::TocReply r;
  // Q sub-channel control on CD; a data track recorded uninterrupted elsewhere,
  // but for a DVD+RW's lead-out, which drives mark as copyable and recorded
  // incrementally.
  auto control_of = [&](const Track* t, bool lead_out) -> std::uint8_t {
    if (IsCd(m.profile)) return t->control;
    return lead_out && IsDvdPlusRw(m.profile) ? 0x07 : mmc::toc::kControlData;
  };
  auto descriptor = [&](std::uint8_t track, std::uint8_t control, std::int32_t lba) {
    mmc::TocDescriptor d;
    d.adr_control = std::uint8_t(0x10 | control);
    d.track = track;
    std::uint8_t address[4] = {};
    PutAddress(address, lba, msf);
    d.address = GetBe32(address);
    r.descriptors.push_back(d);
  };
  r.first = int(listed.front()->number);
  r.last = int(listed.back()->number);
  if (format == 0) {
    if (number > listed.back()->number && number != mmc::toc::kLeadOut) return kInvalidField;
    for (const Track* t : listed)
      if (t->number >= number && number != mmc::toc::kLeadOut)
        descriptor(std::uint8_t(t->number), control_of(t, false), std::int32_t(t->start));
    descriptor(mmc::toc::kLeadOut, control_of(listed.back(), true), std::int32_t(end_of(listed.back())));
  } else {
    // The last complete session (an open one only counts when none is).
    std::uint32_t session = finalized ? SessionCount(m) : SessionCount(m) - 1;
    if (session == 0) session = 1;
    const Track* first = listed.front();
    for (const Track* t : listed)
      if (t->session == session) {
        first = t;
        break;
      }
    r.first = 1;
    r.last = int(first->session);
    descriptor(std::uint8_t(first->number), control_of(first, false), std::int32_t(first->start));
  }
  *out = Send(mmc::BuildToc(r), allocation, buffer);
  return kGood;
}

Check EmulatedDrive::Impl::ReadDvdStructure(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                            std::size_t* out) {
  const Medium& m = Active();
  if (IsCd(m.profile)) return kCannotReadFormat;
  const int media_type = cdb[1] & 0x0F;
  const std::uint8_t format = cdb[7];
  if (IsBd(m.profile) && media_type == mmc::kStructureMediaTypeBd) return ReadBdStructure(cdb, buffer, out);
  if (IsBd(m.profile) || IsHdDvd(m.profile)) return kInvalidField;
  if (strict && media_type != 0) return kInvalidField;
  std::vector<std::uint8_t> r;
  if (format == 0x00 || format == 0x10) {
    // 10h: the physical format a DVD-R or DVD-RW carries from the start in
    // its pre-pits, whose data zone is the whole disc whatever is recorded.
    if (format == 0x10 && !IsDvdMinus(m.profile)) return kInvalidField;
    const MediumKind& kind = KindOf(m.profile);
    mmc::PhysicalFormat f;
    f.book_type = kind.book_type >> 4;
    f.part_version = kind.book_type & 0x0F;
    f.layers = kind.layers;
    f.data_start = mmc::dvd_structure::kFirstDataSector;
    // The data zone of a DVD+R ends at the disc's end until it is finalised.
    const bool recorded_end =
        ClassOf(m) == MediumClass::kSequential && format == 0x00 && !(IsDvdPlusR(m.profile) && !m.finalized);
    const std::uint32_t end = recorded_end ? RecordedEnd(m) : m.capacity;
    if (end) f.data_end = mmc::dvd_structure::kFirstDataSector + end - 1;
    const int layer_type = IsErasable(m.profile) ? 0x04 : m.profile == kProfileDvdRom ? 0x01 : 0x02;
    r = mmc::BuildPhysicalFormat(f, layer_type);
  } else if (format == 0x0E) {
    if (!IsDvdMinus(m.profile)) return kInvalidField;
    mmc::MediaIdentifier id;
    id.manufacturer = m.manufacturer_id;
    r = mmc::BuildPreRecorded(id);
  } else if (format == 0x20) {
    // The layer boundary of a dual-layer DVD+R: layer 0's data zone capacity.
    if (m.profile != kProfileDvdPlusRDl) return kInvalidField;
    r.assign(4 + 8, 0);
    if (!LayerZeroSettable(m)) r[4] = 0x80;  // the capacity can no longer be set
    PutBe32(&r[8], LayerZeroCapacity(m));
  } else if (format == 0xFF) {
    // The structures this medium answers, each readable, with its length.
    r.assign(4, 0);
    auto list = [&](std::uint8_t code, std::uint16_t length) {
      const std::uint8_t entry[4] = {code, 0x40, std::uint8_t(length >> 8), std::uint8_t(length)};
      r.insert(r.end(), entry, entry + 4);
    };
    list(0x00, 2048);
    if (IsDvdMinus(m.profile)) {
      list(0x0E, 64);
      list(0x10, 2048);
    }
    if (IsDvdPlusR(m.profile) || IsDvdPlusRw(m.profile)) list(0x11, 256);
    if (m.profile == kProfileDvdPlusRDl) list(0x20, 8);
    list(0xFF, std::uint16_t(4 * ((r.size() - 4) / 4 + 1)));
  } else if (format == 0x11) {
    if (!IsDvdPlusR(m.profile) && !IsDvdPlusRw(m.profile)) return kInvalidField;
    mmc::MediaIdentifier id;
    id.manufacturer = m.manufacturer_id;
    id.media_type = m.media_type_id;
    id.revision = 1;
    // Disc category and version: DVD+RW 9h or DVD+R Ah, in the high nibble.
    r = mmc::BuildAdip(id, IsDvdPlusRw(m.profile) ? 0x92 : 0xA1);
  } else {
    return kInvalidField;
  }
  PutBe16(&r[0], std::uint32_t(r.size() - 2));
  *out = Send(r, GetBe16(cdb + 8), buffer);
  return kGood;
}

Check EmulatedDrive::Impl::ReadBdStructure(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                           std::size_t* out) {
  const Medium& m = Active();
  std::vector<std::uint8_t> r;
  if (cdb[7] == 0x00) {
    mmc::MediaIdentifier id;
    id.manufacturer = m.manufacturer_id;
    id.media_type = m.media_type_id;
    id.revision = 1;
    const char* type = m.profile == kProfileBdRe ? "BDW" : m.profile == kProfileBdRom ? "BDO" : "BDR";
    r = mmc::BuildBdDiscInformation(type, id);
  } else if (cdb[7] == 0xFF) {
    // The structures this medium answers, each readable, with its length.
    r.assign(4, 0);
    for (const auto& [code, length] : {std::pair<std::uint8_t, std::uint16_t>{0x00, 4096}, {0xFF, 8}}) {
      const std::uint8_t entry[4] = {code, 0x40, std::uint8_t(length >> 8), std::uint8_t(length)};
      r.insert(r.end(), entry, entry + 4);
    }
    PutBe16(&r[0], std::uint32_t(r.size() - 2));
  } else {
    return kInvalidField;
  }
  *out = Send(r, GetBe16(cdb + 8), buffer);
  return kGood;
}

Check EmulatedDrive::Impl::SendDvdStructure(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                            std::string* terr) {
  Medium& m = Active();
  if (IsCd(m.profile)) return kCannotWriteFormat;
  if (Check c = Writable(m); c.failed()) return c;
  const std::size_t length = GetBe16(cdb + 8);
  if (buffer.size() < length) {
    *terr = "data buffer shorter than the parameter list length";
    return kGood;
  }
  if (cdb[7] != 0x20 || m.profile != kProfileDvdPlusRDl) return kInvalidField;
  if (length < 12 || GetBe16(buffer.data()) < 10) return kInvalidParameter;
  if (!LayerZeroSettable(m)) return kInvalidParameter;  // recording has begun: the boundary is fixed
  // Layer 0 holds whole ECC blocks, at most its half of the medium.
  const std::uint32_t blocks = GetBe32(buffer.data() + 8);
  if (blocks == 0 || blocks % 16 || blocks > m.capacity / 2 / 16 * 16) return kInvalidParameter;
  m.layer_zero = blocks;
  dirty = dirty || !simulation;
  return kGood;
}

bool EmulatedDrive::Impl::BlankBdR(const Medium& m) const {
  return m.profile == kProfileBdRSrm && !m.formatted && RecordedEnd(m) == 0 && SessionCount(m) == 1;
}

std::vector<mmc::CapacityDescriptor> EmulatedDrive::Impl::OfferedFormats(const Medium& m) const {
  std::vector<mmc::CapacityDescriptor> formats;
  if (!state.identity.writer) return formats;
  auto add = [&](std::uint32_t blocks, std::uint8_t type, std::uint32_t param) {
    formats.push_back({blocks, std::uint8_t(type << 2), param});
  };
  if (IsDvdPlusRw(m.profile)) add(m.capacity, 0x26, 0);
  if (m.profile == kProfileDvdRwSequential || m.profile == kProfileDvdRwRestricted) {
    add(m.capacity, 0x00, 16);
    add(m.capacity, 0x15, 16);
  }
  if (m.profile == kProfileBdRe) {
    add(m.capacity, 0x00, 0);
    add(m.capacity, 0x30, 0);
  }
  if (m.profile == kProfileDvdRam) add(m.capacity, 0x00, 0);
  if (BlankBdR(m)) {
    // Spare areas a blank BD-R may be formatted with: the default one (also
    // as format 00h, with its size in clusters), the largest and the
    // smallest, as a drive lists them.
    const BdRSpares spares = SparesOf(m);
    add(m.capacity - spares.standard, 0x00, spares.standard / kBdClusterSectors);
    add(m.capacity - spares.standard, 0x32, 0);
    add(m.capacity - spares.largest, 0x32, 0);
    add(m.capacity - spares.smallest, 0x32, 0);
  }
  return formats;
}

Check EmulatedDrive::Impl::ReadFormatCapacities(const std::uint8_t* cdb, std::span<std::uint8_t> buffer,
                                                std::size_t* out) {
  mmc::FormatCapacities r;
  if (!Loaded() || !Supported()) {
    r.current.type = mmc::kDescriptorNoMedium;
  } else {
    const Medium& m = *state.medium;
    // A BD-R without spare areas reads as unformatted until recorded.
    const bool unformatted = (ClassOf(m) == MediumClass::kRandom && !m.formatted) || BlankBdR(m);
    r.current.blocks = m.capacity;
    r.current.type = std::uint8_t(unformatted ? mmc::kDescriptorUnformatted : mmc::kDescriptorFormatted);
    r.current.parameter = platform::kSectorSize;
    r.formattable = OfferedFormats(m);
  }
  *out = Send(mmc::BuildFormatCapacities(r), GetBe16(cdb + 7), buffer);
  return kGood;
}

}  // namespace platform
