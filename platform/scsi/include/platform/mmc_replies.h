// Layout of the MMC replies and parameter pages the disc engine reads and the
// emulated drive writes: READ DISC INFORMATION, READ TRACK INFORMATION, READ
// TOC/PMA/ATIP formats 0, 1, 2 and 4, the GET CONFIGURATION header and
// feature descriptors, mode pages 05h and 2Ah, READ FORMAT CAPACITIES, READ
// DVD STRUCTURE formats 00h, 0Eh and 11h, READ BUFFER CAPACITY, GET PERFORMANCE
// types 00h and 03h and the media event of GET EVENT STATUS NOTIFICATION. Offsets are byte positions from the
// start of the reply (of the page, for mode pages; of the descriptor, for
// descriptors); multi-byte fields are big-endian.
//
// Each Parse function takes the bytes the drive moved and the allocation
// length the command asked with. A reply is short when the drive moved fewer
// bytes than it declares and than were asked for: its record says so
// (short_reply), holds what the moved bytes hold, and a field they do not hold
// is absent, never read as zero. A Parse gives nothing when the moved bytes do
// not hold the reply's fixed part. Each Build function lays out a whole reply
// (the data length field included) from a record; the drive cuts it to the
// allocation length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cd_sector.h"
#include "platform/mmc.h"

namespace platform::mmc {

// ---- mode pages -------------------------------------------------------------

// Mode parameter header of MODE SENSE(10) and MODE SELECT(10); the first page
// follows the block descriptors.
namespace mode {
inline constexpr std::size_t kDataLength = 0;  // 16 bits, excludes itself
inline constexpr std::size_t kMediumType = 2;
inline constexpr std::size_t kBlockDescriptorLength = 6;  // 16 bits
inline constexpr std::size_t kHeaderLength = 8;
// Byte 0 of every page.
inline constexpr std::size_t kPageCode = 0;
inline constexpr std::uint8_t kPageCodeMask = 0x3F;
inline constexpr std::size_t kPageLength = 1;  // bytes after this one
}  // namespace mode

// Write parameters mode page (05h).
namespace write_page {
inline constexpr std::size_t kWriteType = 2;
inline constexpr std::uint8_t kBufe = 0x40;
inline constexpr std::uint8_t kLinkSizeValid = 0x20;
inline constexpr std::uint8_t kTestWrite = 0x10;
inline constexpr std::uint8_t kWriteTypeMask = 0x0F;
inline constexpr std::size_t kTrackMode = 3;
inline constexpr std::uint8_t kMultiSessionMask = 0xC0;  // 11b: next session allowed
inline constexpr std::uint8_t kMultiSessionShift = 6;
inline constexpr std::uint8_t kFixedPacket = 0x20;
inline constexpr std::uint8_t kCopy = 0x10;
inline constexpr std::uint8_t kTrackModeMask = 0x0F;
inline constexpr std::size_t kDataBlockType = 4;
inline constexpr std::uint8_t kDataBlockTypeMask = 0x0F;
inline constexpr std::size_t kLinkSize = 5;
inline constexpr std::size_t kSessionFormat = 8;
inline constexpr std::size_t kPacketSize = 10;        // 32 bits
inline constexpr std::size_t kAudioPauseLength = 14;  // 16 bits, in sectors
inline constexpr std::size_t kSubheader = 48;         // 4 bytes; byte 2 is the sub-mode
inline constexpr std::size_t kSubmode = 50;
inline constexpr std::uint8_t kPageLengthValue = 0x32;
inline constexpr std::size_t kLength = 52;  // page code, page length and 50 bytes
inline constexpr std::uint16_t kDefaultAudioPause = 150;
inline constexpr std::uint8_t kPacketAndLinkSizeDvdMinus = 16;
}  // namespace write_page

// The multi-session field of page 05h (byte 3, bits 7-6): 00b and 01b close
// the disc with the session, 10b is reserved, 11b lets a next session follow.
inline constexpr int kMultiSessionNone = 0;
inline constexpr int kMultiSessionReserved = 2;
inline constexpr int kMultiSessionNext = 3;

// Page 05h as read, its fields by name; the MCN, ISRC and vendor bytes are
// not kept.
struct WriteParameters {
  bool bufe = false;  // buffer underrun protection
  bool link_size_valid = false;
  bool test_write = false;
  int write_type = kWriteTypePacket;
  int multi_session = kMultiSessionNone;
  bool fixed_packet = false;
  bool copy = false;
  int track_mode = kTrackModeAudio;
  int data_block_type = kDataBlockRaw;
  std::uint8_t link_size = 0;
  std::uint8_t session_format = 0;
  std::uint32_t packet_size = 0;
  std::uint16_t audio_pause = 0;  // sectors
  std::uint8_t submode = 0;       // byte 2 of the sub-header
};
// page: from the page code byte. Nothing when it is another page or holds
// fewer than write_page::kLength bytes.
std::optional<WriteParameters> ParseWriteParameters(std::span<const std::uint8_t> page);
// The page of write_page::kLength bytes, code and length included, the
// fields not named zero.
std::array<std::uint8_t, write_page::kLength> BuildWriteParameters(const WriteParameters& parameters);

// CD/DVD capabilities and mechanical status mode page (2Ah).
namespace caps_page {
inline constexpr std::size_t kReadCapabilities = 2;
inline constexpr std::size_t kWriteCapabilities = 3;
inline constexpr std::size_t kFeatures = 4;
inline constexpr std::size_t kCdDa = 5;
inline constexpr std::size_t kMechanism = 6;                   // loading mechanism, eject, lock
inline constexpr std::size_t kMaximumReadSpeed = 8;            // 16 bits, obsolete
inline constexpr std::size_t kBufferSize = 12;                 // 16 bits, kB
inline constexpr std::size_t kCurrentReadSpeed = 14;           // 16 bits, obsolete
inline constexpr std::size_t kMaximumWriteSpeed = 18;          // 16 bits, obsolete
inline constexpr std::size_t kCurrentWriteSpeed = 20;          // 16 bits, obsolete
inline constexpr std::size_t kCurrentWriteSpeedSelected = 28;  // 16 bits
inline constexpr std::size_t kWriteSpeedDescriptorCount = 30;  // 16 bits
inline constexpr std::size_t kWriteSpeedDescriptors = 32;      // 4 bytes each
inline constexpr std::size_t kWriteSpeedDescriptorLength = 4;
inline constexpr std::size_t kDescriptorWriteSpeed = 2;  // 16 bits, in the descriptor
}  // namespace caps_page

// Page 2Ah as read: the write speeds in kB/s.
struct CapabilitiesPage {
  std::optional<std::uint32_t> current_write_speed_selected;  // 0 when the drive leaves it out
  std::optional<std::uint32_t> current_write_speed;           // the older field
  std::vector<std::uint32_t> write_speeds;                    // descriptors, as listed
};

// The page (code and length bytes included) in a MODE SENSE(10) reply:
// where it starts and the bytes of it that were moved, or nothing when the
// reply holds another page or none.
std::optional<std::span<const std::uint8_t>> FindModePage(std::span<const std::uint8_t> moved,
                                                          std::uint8_t page);
std::optional<CapabilitiesPage> ParseCapabilitiesPage(std::span<const std::uint8_t> page);

// ---- READ DISC INFORMATION (standard disc information) ------------------------

namespace disc_info {
inline constexpr std::size_t kDataLength = 0;  // 16 bits, excludes itself
inline constexpr std::size_t kStatus = 2;
inline constexpr std::uint8_t kErasable = 0x10;
inline constexpr std::uint8_t kLastSessionStateMask = 0x0C;
inline constexpr std::uint8_t kDiscStatusMask = 0x03;
inline constexpr std::size_t kFirstTrack = 3;
inline constexpr std::size_t kSessionsLsb = 4;
inline constexpr std::size_t kFirstTrackInLastSessionLsb = 5;
inline constexpr std::size_t kLastTrackInLastSessionLsb = 6;
inline constexpr std::size_t kFlags = 7;  // DID_V, DBC_V, URU, DAC_V, Dbit, background format status
inline constexpr std::uint8_t kUnrestrictedUse = 0x20;  // URU
inline constexpr std::uint8_t kBackgroundFormatMask = 0x03;
inline constexpr std::size_t kDiscType = 8;
inline constexpr std::size_t kSessionsMsb = 9;
inline constexpr std::size_t kFirstTrackInLastSessionMsb = 10;
inline constexpr std::size_t kLastTrackInLastSessionMsb = 11;
inline constexpr std::size_t kLastSessionLeadIn = 16;    // 4 bytes: 00h, M, S, F on CD
inline constexpr std::size_t kLastPossibleLeadOut = 20;  // 4 bytes: 00h, M, S, F on CD
inline constexpr std::size_t kFixedLength = 7;           // through the last track's low byte
inline constexpr std::size_t kLength = 34;
}  // namespace disc_info

// Disc status (byte 2, bits 1-0) and state of the last session (bits 3-2,
// given here as byte 2 AND 0Ch).
inline constexpr int kDiscEmpty = 0;
inline constexpr int kDiscAppendable = 1;
inline constexpr int kDiscComplete = 2;
inline constexpr int kDiscOther = 3;  // random-access media
inline constexpr int kSessionEmpty = 0x00;
inline constexpr int kSessionIncomplete = 0x04;
inline constexpr int kSessionDamaged = 0x08;
inline constexpr int kSessionComplete = 0x0C;

// An address field of four bytes as the reply holds it (00h, M, S, F on CD;
// FFFFFFFFh where the medium has none).
using Address4 = std::array<std::uint8_t, 4>;

struct DiscInformation {
  bool erasable = false;
  int last_session_state = kSessionEmpty;  // byte 2 AND 0Ch
  int disc_status = kDiscEmpty;
  int first_track = 0;
  int sessions = 0;
  int first_track_in_last_session = 0;
  int last_track_in_last_session = 0;
  int background_format = 0;
  bool unrestricted_use = false;  // not a disc restricted to one use (as audio-only CD-R)
  int disc_type = 0;
  std::optional<Address4> last_session_lead_in;  // absent when not moved
  std::optional<Address4> last_possible_lead_out;
  bool short_reply = false;
};
std::optional<DiscInformation> ParseDiscInformation(std::span<const std::uint8_t> moved,
                                                    std::size_t allocation);
std::vector<std::uint8_t> BuildDiscInformation(const DiscInformation& info);

// ---- READ TRACK INFORMATION ---------------------------------------------------

namespace track_info {
inline constexpr std::size_t kDataLength = 0;  // 16 bits, excludes itself
inline constexpr std::size_t kTrackNumberLsb = 2;
inline constexpr std::size_t kSessionNumberLsb = 3;
inline constexpr std::size_t kTrackMode = 5;  // damage 20h, copy 10h, track mode in bits 3-0
inline constexpr std::uint8_t kDamage = 0x20;
inline constexpr std::uint8_t kTrackModeMask = 0x0F;
inline constexpr std::size_t kDataMode = 6;  // RT 80h, blank 40h, packet/inc 20h, FP 10h, data mode
inline constexpr std::uint8_t kReserved = 0x80;
inline constexpr std::uint8_t kBlankTrack = 0x40;
inline constexpr std::uint8_t kPacket = 0x20;
inline constexpr std::uint8_t kFixedPacket = 0x10;
inline constexpr std::uint8_t kDataModeMask = 0x0F;
inline constexpr std::size_t kValid = 7;
inline constexpr std::uint8_t kLastRecordedValid = 0x02;
inline constexpr std::uint8_t kNextWritableValid = 0x01;
inline constexpr std::size_t kTrackStart = 8;            // 32 bits
inline constexpr std::size_t kNextWritableAddress = 12;  // 32 bits
inline constexpr std::size_t kFreeBlocks = 16;           // 32 bits
inline constexpr std::size_t kFixedPacketSize = 20;      // 32 bits
inline constexpr std::size_t kTrackSize = 24;            // 32 bits
inline constexpr std::size_t kLastRecordedAddress = 28;  // 32 bits
inline constexpr std::size_t kTrackNumberMsb = 32;
inline constexpr std::size_t kSessionNumberMsb = 33;
inline constexpr std::size_t kReadCompatibilityLba = 36;  // 32 bits, DVD+R
inline constexpr std::size_t kFixedLength = 12;           // through the track start
inline constexpr std::size_t kLength = 48;
}  // namespace track_info

struct TrackInformation {
  int track = 0;
  int session = 0;
  bool damage = false;
  int track_mode = 0;
  bool reserved = false;
  bool blank = false;
  bool packet = false;
  bool fixed_packet = false;
  int data_mode = 0;
  std::uint32_t start = 0;
  std::optional<std::uint32_t> next_writable;  // when valid and moved
  std::optional<std::uint32_t> free_blocks;
  std::optional<std::uint32_t> fixed_packet_size;
  std::optional<std::uint32_t> size;
  std::optional<std::uint32_t> last_recorded;  // when valid and moved
  // DVD+R: where a DVD-ROM drive looks for the disc's file system.
  std::optional<std::uint32_t> read_compatibility;  // when moved
  bool short_reply = false;
};
std::optional<TrackInformation> ParseTrackInformation(std::span<const std::uint8_t> moved,
                                                      std::size_t allocation);
// next_writable and last_recorded set their valid bits; absent fields are 0.
std::vector<std::uint8_t> BuildTrackInformation(const TrackInformation& info);

// ---- READ TOC/PMA/ATIP ----------------------------------------------------------

namespace toc {
inline constexpr std::size_t kDataLength = 0;  // 16 bits, excludes itself
inline constexpr std::size_t kFirst = 2;       // track (format 0) or session (1, 2)
inline constexpr std::size_t kLast = 3;
inline constexpr std::size_t kHeaderLength = 4;
// Formats 0 and 1: descriptors of 8 bytes.
inline constexpr std::size_t kDescriptorLength = 8;
inline constexpr std::size_t kAdrControl = 1;  // ADR in bits 7-4, control in 3-0
inline constexpr std::size_t kTrackNumber = 2;
inline constexpr std::size_t kAddress = 4;  // 32 bits: LBA, or 00h, M, S, F
inline constexpr std::uint8_t kLeadOut = 0xAA;
inline constexpr std::uint8_t kControlData = 0x04;
// Format 2 (full TOC): descriptors of 11 bytes.
inline constexpr std::size_t kFullDescriptorLength = 11;
inline constexpr std::size_t kFullSession = 0;
inline constexpr std::size_t kFullAdrControl = 1;
inline constexpr std::size_t kFullTno = 2;
inline constexpr std::size_t kFullPoint = 3;
inline constexpr std::size_t kFullTime = 4;   // M, S, F
inline constexpr std::size_t kFullPTime = 8;  // PMIN, PSEC, PFRAME
// Format 4 (ATIP).
inline constexpr std::size_t kAtipWritingPower = 4;
inline constexpr std::size_t kAtipUse = 5;  // URU 40h: a disc for unrestricted use
inline constexpr std::uint8_t kAtipUnrestrictedUse = 0x40;
inline constexpr std::size_t kAtipDiscType = 6;  // 80h, disc type 40h (CD-RW), sub-type, A1-A3 valid
inline constexpr std::uint8_t kAtipRewritable = 0x40;
inline constexpr std::size_t kAtipLeadIn = 8;    // M, S, F
inline constexpr std::size_t kAtipLeadOut = 12;  // M, S, F
inline constexpr std::size_t kAtipLength = 28;
}  // namespace toc

// A descriptor of format 0 (a track or the lead-out) or format 1 (the first
// track of the last complete session).
struct TocDescriptor {
  std::uint8_t adr_control = 0;
  std::uint8_t track = 0;
  std::uint32_t address = 0;  // LBA, or as read: 00h, M, S, F
};
struct TocReply {
  int first = 0, last = 0;
  std::vector<TocDescriptor> descriptors;  // those wholly moved
  bool short_reply = false;
};
std::optional<TocReply> ParseToc(std::span<const std::uint8_t> moved, std::size_t allocation);
std::vector<std::uint8_t> BuildToc(const TocReply& toc);

// A descriptor of the full TOC: a point of the lead-in's Q sub-channel.
struct FullTocDescriptor {
  std::uint8_t session = 0, adr_control = 0, tno = 0, point = 0;
  Msf time;
  Msf p;
};
struct FullToc {
  int first_session = 0, last_session = 0;
  std::vector<FullTocDescriptor> descriptors;
  bool short_reply = false;
};
std::optional<FullToc> ParseFullToc(std::span<const std::uint8_t> moved, std::size_t allocation);
std::vector<std::uint8_t> BuildFullToc(const FullToc& toc);

struct Atip {
  bool rewritable = false;
  bool unrestricted_use = false;  // URU: not a disc restricted to one use
  Msf lead_in;                    // start of lead-in
  Msf lead_out;                   // last possible start of lead-out
  bool short_reply = false;
};
std::optional<Atip> ParseAtip(std::span<const std::uint8_t> moved, std::size_t allocation);
std::vector<std::uint8_t> BuildAtip(const Atip& atip);

// ---- GET CONFIGURATION ------------------------------------------------------------

namespace feature {
inline constexpr std::size_t kDataLength = 0;      // 32 bits, excludes itself
inline constexpr std::size_t kCurrentProfile = 6;  // 16 bits
inline constexpr std::size_t kHeaderLength = 8;
// Every feature descriptor.
inline constexpr std::size_t kCode = 0;  // 16 bits
inline constexpr std::size_t kFlags = 2;
inline constexpr std::uint8_t kVersionShift = 2;
inline constexpr std::uint8_t kPersistent = 0x02;
inline constexpr std::uint8_t kCurrent = 0x01;
inline constexpr std::size_t kAdditionalLength = 3;
inline constexpr std::size_t kDescriptorHeaderLength = 4;
// Profile list descriptors, 4 bytes each after the feature header.
inline constexpr std::size_t kProfileDescriptorLength = 4;
inline constexpr std::size_t kProfileNumber = 0;  // 16 bits
inline constexpr std::size_t kCurrentProfileFlag = 2;
}  // namespace feature

struct FeatureDescriptor {
  std::uint16_t code = 0;
  int version = 0;
  bool persistent = false;
  bool current = false;
  std::vector<std::uint8_t> data;  // the additional bytes as moved
};
struct Configuration {
  std::uint16_t current_profile = 0;
  std::vector<FeatureDescriptor> features;  // those whose header was moved
  bool short_reply = false;
};
std::optional<Configuration> ParseConfiguration(std::span<const std::uint8_t> moved, std::size_t allocation);
// The header with the current profile, then each feature.
std::vector<std::uint8_t> BuildConfiguration(const Configuration& configuration);
// The profile numbers of a profile list feature's data.
std::vector<std::uint16_t> ProfileNumbers(const FeatureDescriptor& profile_list);

// ---- READ FORMAT CAPACITIES --------------------------------------------------------

namespace format_capacities {
inline constexpr std::size_t kListLength = 3;  // bytes of descriptors that follow
inline constexpr std::size_t kHeaderLength = 4;
// Every descriptor, 8 bytes; the first is the current/maximum capacity.
inline constexpr std::size_t kDescriptorLength = 8;
inline constexpr std::size_t kBlocks = 0;  // 32 bits
inline constexpr std::size_t kType = 4;    // current: descriptor type in bits 1-0; others: format type << 2
inline constexpr std::uint8_t kDescriptorTypeMask = 0x03;
inline constexpr std::size_t kParameter = 5;  // 24 bits: block length, or the format's parameter
}  // namespace format_capacities

// Descriptor types of the current capacity.
inline constexpr int kDescriptorUnformatted = 1;
inline constexpr int kDescriptorFormatted = 2;
inline constexpr int kDescriptorNoMedium = 3;
// Format byte of the full DVD+RW format (format type 26h): what FORMAT UNIT
// is given when the drive lists only its current capacity.
inline constexpr std::uint8_t kFormatDvdPlusRwFull = 0x26 << 2;
inline constexpr std::uint32_t kFormatWholeMedium = 0x00FFFFFF;
// BD-RE formats: type 30h with spare areas (the descriptor's parameter is
// the spare size), 31h without. The format byte's low two bits, given in
// FORMAT UNIT, pick how much of the disc the drive certifies: quick reformat
// (none), full or quick certification. A drive answers a blank disc quickly
// with 30h quick certification; full certification reads back every sector.
inline constexpr std::uint8_t kFormatTypeMask = 0xFC;
inline constexpr std::uint8_t kFormatSubtypeMask = 0x03;
inline constexpr std::uint8_t kFormatBdRe = 0x30 << 2;
inline constexpr std::uint8_t kFormatBdReNoSpare = 0x31 << 2;
inline constexpr std::uint8_t kBdReQuickReformat = 0x00;
inline constexpr std::uint8_t kBdReFullCertification = 0x02;
inline constexpr std::uint8_t kBdReQuickCertification = 0x03;

struct CapacityDescriptor {
  std::uint32_t blocks = 0;
  std::uint8_t type = 0;  // byte 4 as given: descriptor type, or format type << 2 | sub-type
  std::uint32_t parameter = 0;
};
struct FormatCapacities {
  CapacityDescriptor current;
  std::vector<CapacityDescriptor> formattable;  // those wholly moved
  bool short_reply = false;
};
std::optional<FormatCapacities> ParseFormatCapacities(std::span<const std::uint8_t> moved,
                                                      std::size_t allocation);
std::vector<std::uint8_t> BuildFormatCapacities(const FormatCapacities& capacities);

// ---- READ DVD STRUCTURE ------------------------------------------------------------

namespace dvd_structure {
inline constexpr std::size_t kDataLength = 0;  // 16 bits, excludes itself
inline constexpr std::size_t kHeaderLength = 4;
// Format 00h, physical format information.
inline constexpr std::size_t kBookType = 4;  // book type in bits 7-4, part version in 3-0
inline constexpr std::size_t kDiscSize = 5;
inline constexpr std::size_t kLayers = 6;  // layers - 1 in bits 6-5, track path 10h, layer type 3-0
inline constexpr std::size_t kDensity = 7;
inline constexpr std::size_t kDataStart = 8;      // 32 bits (24 used)
inline constexpr std::size_t kDataEnd = 12;       // 32 bits (24 used)
inline constexpr std::size_t kLayerZeroEnd = 16;  // 32 bits (24 used)
inline constexpr std::size_t kPhysicalLength = 4 + 2048;
inline constexpr std::uint32_t kFirstDataSector = 0x030000;
// Format 0Eh, pre-recorded information of DVD-R/-RW: fields of 8 bytes, a
// field id and then its data.
inline constexpr std::size_t kPreRecordedField = 4;
inline constexpr std::size_t kPreRecordedFieldLength = 8;
inline constexpr std::size_t kManufacturerIdPart1 = 21;  // field 3's data, 6 bytes
inline constexpr std::size_t kManufacturerIdPart2 = 29;  // field 4's data, 6 bytes
inline constexpr std::size_t kManufacturerPartLength = 6;
inline constexpr std::size_t kPreRecordedLength = 4 + 64;
// Format 11h, ADIP information of DVD+R/+RW.
inline constexpr std::size_t kAdipCategory = 4;
inline constexpr std::size_t kAdipManufacturerId = 23;  // 8 bytes
inline constexpr std::size_t kAdipManufacturerIdLength = 8;
inline constexpr std::size_t kAdipMediaTypeId = 31;  // 3 bytes
inline constexpr std::size_t kAdipMediaTypeIdLength = 3;
inline constexpr std::size_t kAdipRevision = 34;
inline constexpr std::size_t kAdipLength = 4 + 256;
}  // namespace dvd_structure

struct PhysicalFormat {
  int book_type = 0, part_version = 0;
  int layers = 1;
  std::uint32_t data_start = 0;  // sector numbers of the data area
  std::uint32_t data_end = 0;
  std::uint32_t layer_zero_end = 0;
  bool short_reply = false;
};
std::optional<PhysicalFormat> ParsePhysicalFormat(std::span<const std::uint8_t> moved,
                                                  std::size_t allocation);
// disc_size, density and layer type as a 120 mm DVD gives them; layer_type is
// 1 read-only, 2 recordable, 4 rewritable.
std::vector<std::uint8_t> BuildPhysicalFormat(const PhysicalFormat& format, int layer_type);

// The manufacturer and media type texts of a pre-recorded (0Eh) or ADIP (11h)
// structure, as the bytes stand (zeros included).
struct MediaIdentifier {
  std::string manufacturer;  // 12 bytes (0Eh: both parts) or 8 (11h)
  std::string media_type;    // 11h only: 3 bytes
  std::uint8_t revision = 0;
  // 0Eh only: the reserved byte after the first part, which the disc's
  // identifier and its maker's lookup key have always been read with.
  std::uint8_t after_first_part = 0;
  bool short_reply = false;
};
std::optional<MediaIdentifier> ParsePreRecorded(std::span<const std::uint8_t> moved, std::size_t allocation);
std::optional<MediaIdentifier> ParseAdip(std::span<const std::uint8_t> moved, std::size_t allocation);
std::vector<std::uint8_t> BuildPreRecorded(const MediaIdentifier& id);
// category: the ADIP's disc category and version byte.
std::vector<std::uint8_t> BuildAdip(const MediaIdentifier& id, std::uint8_t category);

// ---- READ BUFFER CAPACITY ------------------------------------------------------------

namespace buffer_capacity {
inline constexpr std::size_t kDataLength = 0;    // 16 bits, excludes itself
inline constexpr std::size_t kBufferLength = 4;  // 32 bits, bytes (reserved in block mode)
inline constexpr std::size_t kAvailable = 8;     // 32 bits, bytes, or blocks in block mode
inline constexpr std::size_t kLength = 12;
}  // namespace buffer_capacity

struct BufferCapacity {
  std::uint32_t length = 0;     // 0 in block mode
  std::uint32_t available = 0;  // bytes, or blocks in block mode
  bool short_reply = false;
};
std::optional<BufferCapacity> ParseBufferCapacity(std::span<const std::uint8_t> moved,
                                                  std::size_t allocation);
std::vector<std::uint8_t> BuildBufferCapacity(const BufferCapacity& capacity);

// ---- GET PERFORMANCE -----------------------------------------------------------------

// The header, then descriptors of one type: the nominal performance (type 00h)
// or the write speeds (type 03h).
namespace performance {
inline constexpr std::size_t kDataLength = 0;  // 32 bits, excludes itself
inline constexpr std::size_t kFlags = 4;
inline constexpr std::uint8_t kWrite = 0x02;  // the descriptors are for writing
inline constexpr std::size_t kHeaderLength = 8;
inline constexpr std::size_t kDescriptorLength = 16;
// Nominal performance descriptor, kB/s at the start and end LBA.
inline constexpr std::size_t kStartLba = 0;
inline constexpr std::size_t kStartPerformance = 4;
inline constexpr std::size_t kEndLba = 8;
inline constexpr std::size_t kEndPerformance = 12;
// Write speed descriptor.
inline constexpr std::size_t kSpeedFlags = 0;  // WRC, RDD, exact, MRW
inline constexpr std::size_t kSpeedEndLba = 4;
inline constexpr std::size_t kReadSpeed = 8;    // kB/s
inline constexpr std::size_t kWriteSpeed = 12;  // kB/s
}  // namespace performance

struct NominalPerformance {
  std::uint32_t start_lba = 0;
  std::uint32_t start_performance = 0;
  std::uint32_t end_lba = 0;
  std::uint32_t end_performance = 0;
};
struct WriteSpeedDescriptor {
  std::uint8_t flags = 0;
  std::uint32_t end_lba = 0;
  std::uint32_t read_speed = 0;
  std::uint32_t write_speed = 0;
};
struct WriteSpeeds {
  std::vector<WriteSpeedDescriptor> descriptors;  // those the moved bytes hold whole
  bool short_reply = false;
};
std::optional<WriteSpeeds> ParseWriteSpeeds(std::span<const std::uint8_t> moved, std::size_t allocation);
std::vector<std::uint8_t> BuildWriteSpeeds(const WriteSpeeds& speeds);
// A reply with no descriptor when `performance` is absent (no medium).
std::vector<std::uint8_t> BuildNominalPerformance(bool write,
                                                  const std::optional<NominalPerformance>& performance);

// ---- GET EVENT STATUS NOTIFICATION ------------------------------------------------------

namespace event_status {
inline constexpr std::size_t kDataLength = 0;  // 16 bits, excludes itself
inline constexpr std::size_t kClass = 2;       // NEA 80h, notification class in bits 2-0
inline constexpr std::uint8_t kNoEventAvailable = 0x80;
inline constexpr std::uint8_t kClassMask = 0x07;
inline constexpr std::size_t kSupportedClasses = 3;
inline constexpr std::size_t kHeaderLength = 4;
// The media event descriptor.
inline constexpr std::size_t kEventCode = 4;  // bits 3-0
inline constexpr std::size_t kMediaStatus = 5;
inline constexpr std::uint8_t kMediaPresent = 0x02;
inline constexpr std::uint8_t kTrayOpen = 0x01;
inline constexpr std::size_t kMediaLength = 8;
}  // namespace event_status

// Notification class 4 (media) and its bit in the class request.
inline constexpr std::uint8_t kNotificationMedia = 4;

struct MediaEvent {
  bool event_available = false;  // a descriptor of the media class follows
  int notification_class = 0;
  std::uint8_t supported_classes = 0;
  int event_code = 0;
  bool media_present = false;
  bool tray_open = false;
  bool short_reply = false;
};
std::optional<MediaEvent> ParseMediaEvent(std::span<const std::uint8_t> moved, std::size_t allocation);
std::vector<std::uint8_t> BuildMediaEvent(const MediaEvent& event);

// ---- MODE SENSE page 01h, read/write error recovery -----------------------------------

namespace error_recovery_page {
inline constexpr std::size_t kFlags = 2;  // AWRE, ARRE, TB, RC, PER, DTE, DCR
inline constexpr std::size_t kReadRetryCount = 3;
inline constexpr std::size_t kEmcdr = 7;  // bits 1-0
inline constexpr std::size_t kWriteRetryCount = 8;
inline constexpr std::size_t kErrorReportingWindow = 9;  // 24 bits
inline constexpr std::uint8_t kPageLengthValue = 0x0A;
inline constexpr std::size_t kLength = 12;  // page code, page length and 10 bytes
}  // namespace error_recovery_page

std::array<std::uint8_t, error_recovery_page::kLength> BuildErrorRecoveryPage(std::uint8_t read_retries,
                                                                              std::uint8_t write_retries);

// ---- READ HEADER ---------------------------------------------------------------------

namespace read_header {
inline constexpr std::size_t kDataMode = 0;  // the CD data mode of the sector's header
inline constexpr std::size_t kAddress = 4;   // 32 bits: the LBA, or 00h M S F
inline constexpr std::size_t kLength = 8;
}  // namespace read_header

inline constexpr std::uint8_t kCdDataMode1 = 0x01;

// address: the sector's LBA, given as MSF when msf.
std::vector<std::uint8_t> BuildReadHeader(std::uint8_t data_mode, std::int32_t address, bool msf);

// ---- READ SUB-CHANNEL ----------------------------------------------------------------

// The header, then (when the Q sub-channel was asked for) the data of one
// format: the current position (01h), the media catalog number (02h) or a
// track's ISRC (03h).
namespace sub_channel {
inline constexpr std::size_t kAudioStatus = 1;
inline constexpr std::size_t kDataLength = 2;  // 16 bits, the bytes after the header
inline constexpr std::size_t kHeaderLength = 4;
inline constexpr std::size_t kFormat = 4;
inline constexpr std::size_t kAdrControl = 5;        // ADR in bits 7-4, control in bits 3-0 (01h, 03h)
inline constexpr std::size_t kTrackNumber = 6;       // 01h, 03h
inline constexpr std::size_t kIndexNumber = 7;       // 01h
inline constexpr std::size_t kAbsoluteAddress = 8;   // 32 bits, 01h
inline constexpr std::size_t kRelativeAddress = 12;  // 32 bits, 01h
inline constexpr std::size_t kPositionLength = 16;
inline constexpr std::size_t kCodeValid = 8;  // MCVal or TCVal in bit 7 (02h, 03h)
inline constexpr std::uint8_t kValid = 0x80;
inline constexpr std::size_t kCode = 9;  // 13 characters of the catalog number, 12 of the ISRC
inline constexpr std::size_t kCatalogNumberLength = 13;
inline constexpr std::size_t kIsrcLength = 12;
inline constexpr std::size_t kCodeLength = 24;
}  // namespace sub_channel

inline constexpr std::uint8_t kSubChannelPosition = 0x01;
inline constexpr std::uint8_t kSubChannelCatalogNumber = 0x02;
inline constexpr std::uint8_t kSubChannelIsrc = 0x03;
// Audio status: the drive plays no audio and has no status of a play to report.
inline constexpr std::uint8_t kAudioStatusNone = 0x15;
inline constexpr std::uint8_t kQAdrPosition = 1;

struct SubChannel {
  std::uint8_t audio_status = kAudioStatusNone;
  std::uint8_t format = 0;  // 0: the header alone
  std::uint8_t control = 0;
  std::uint8_t track = 0, index = 0;
  std::int32_t absolute = 0, relative = 0;  // LBAs, given as MSF when msf
  bool msf = false;
  std::string code;  // the catalog number or the ISRC; empty: none (MCVal/TCVal off)
};
std::vector<std::uint8_t> BuildSubChannel(const SubChannel& q);

// ---- READ DISC STRUCTURE of BD media (media type 01h) ---------------------------------------

inline constexpr std::uint8_t kStructureMediaTypeBd = 0x01;

// Format 00h, the disc information: the DI units of the disc, the first of
// which names the disc's maker and media type.
namespace bd_structure {
inline constexpr std::size_t kDiscInformation = 4;  // the first DI unit
inline constexpr std::size_t kDiIdentifier = 0;     // "DI"
inline constexpr std::size_t kDiFormat = 2;
inline constexpr std::size_t kDiUnits = 3;             // units in the block (bits 7-3), sequence number
inline constexpr std::size_t kDiDiscType = 8;          // "BDR", "BDW" or "BDO"
inline constexpr std::size_t kDiManufacturerId = 100;  // 6 bytes
inline constexpr std::size_t kDiManufacturerIdLength = 6;
inline constexpr std::size_t kDiMediaTypeId = 106;  // 3 bytes
inline constexpr std::size_t kDiMediaTypeIdLength = 3;
inline constexpr std::size_t kDiRevision = 111;
inline constexpr std::size_t kDiscInformationLength = 4 + 4096;
}  // namespace bd_structure

// disc_type: "BDR", "BDW" or "BDO".
std::vector<std::uint8_t> BuildBdDiscInformation(const std::string& disc_type, const MediaIdentifier& id);

}  // namespace platform::mmc
