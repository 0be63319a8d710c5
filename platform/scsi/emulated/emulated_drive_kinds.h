// The kinds of medium the emulated drive knows, one row each: every fact its
// answers take from the kind of disc alone. The predicates, the feature sets,
// the default capacities and emudrive's names all come from this table, so a
// kind added or changed here is seen alike by every command.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/mmc.h"

namespace platform::emu {

enum class MediumClass : std::uint8_t { kRom, kSequential, kRandom };

// The family of a kind: what its structures and write parameters follow.
enum class Family : std::uint8_t {
  kCd,
  kDvd,       // DVD-ROM, DVD-RAM
  kDvdMinus,  // DVD-R, DVD-RW, DVD-R DL
  kDvdPlus,   // DVD+R, DVD+RW and their dual-layer kinds
  kBd,
  kHdDvd,
};

// Features of GET CONFIGURATION a kind has current, besides those that follow
// from its family (CD Read, DVD Read) and from being formattable.
namespace feature_bit {
inline constexpr std::uint16_t kRandomWritable = 1 << 0;
inline constexpr std::uint16_t kIncrementalStreaming = 1 << 1;
inline constexpr std::uint16_t kRestrictedOverwrite = 1 << 2;
inline constexpr std::uint16_t kDvdPlusRw = 1 << 3;
inline constexpr std::uint16_t kDvdPlusR = 1 << 4;
inline constexpr std::uint16_t kCdTrackAtOnce = 1 << 5;
inline constexpr std::uint16_t kCdMastering = 1 << 6;
inline constexpr std::uint16_t kDvdMinusRWrite = 1 << 7;
}  // namespace feature_bit

// CLOSE TRACK/SESSION functions a kind takes, one bit per function number.
namespace close_bit {
inline constexpr std::uint8_t kStopFormat = 1 << 0;  // DVD+RW: stop a background format
inline constexpr std::uint8_t kTrack = 1 << 1;
inline constexpr std::uint8_t kSession = 1 << 2;
inline constexpr std::uint8_t kFinalise = 1 << 3;  // DVD-RW: finalise; DVD+RW, DVD-RW restricted: quick stop
inline constexpr std::uint8_t kFinaliseSession = 1 << 5;  // DVD+R: close the session and finalise
inline constexpr std::uint8_t kFinaliseDisc = 1 << 6;     // DVD+R, BD-R: finalise the disc
}  // namespace close_bit

// What a drive lays down after it closes a session, before the next session's
// first track may start: on CD the session's lead-out, the next lead-in and
// the first track's pre-gap; on DVD+R the closure; on DVD-R/RW the border-out
// and the next border-in. A DVD-R's first border is also padded to a least
// length. Sessions on BD-R follow each other at once.
struct SessionClosure {
  std::uint32_t first_lead_out = 0;       // after the first session
  std::uint32_t lead_out = 0;             // after a later session
  std::uint32_t lead_in = 0;              // before the next session's first track
  std::uint32_t least_first_session = 0;  // sectors a closed first session reaches at least
};

struct MediumKind {
  std::uint16_t profile;
  std::string_view name;  // as emudrive names it
  Family family;
  MediumClass medium_class;
  std::uint32_t sector_bytes;      // bytes a sector in media.img
  std::uint32_t default_capacity;  // sectors of the standard disc
  std::uint32_t recording_unit;    // sectors a closed track is padded to
  std::uint8_t layers;
  bool erasable;
  bool formattable;  // FORMAT UNIT takes it
  bool test_write;
  std::uint8_t closes;     // close_bit
  std::uint16_t features;  // feature_bit
  std::uint8_t book_type;  // READ DVD STRUCTURE: disc category and part version
  SessionClosure closure;
};

namespace kind_table {
using namespace mmc;
using namespace feature_bit;
using namespace close_bit;
inline constexpr std::uint8_t kSequentialCloses = kTrack | kSession;
inline constexpr std::uint16_t kCdWrite = kIncrementalStreaming | kCdTrackAtOnce | kCdMastering;
inline constexpr SessionClosure kCdClosure = {
    .first_lead_out = 6750, .lead_out = 2250, .lead_in = 4500 + 150};
inline constexpr SessionClosure kDvdPlusClosure = {.first_lead_out = 2048, .lead_out = 2048};
inline constexpr SessionClosure kBorderOut = {
    .first_lead_out = 28688, .lead_out = 28688, .least_first_session = 65264};

// clang-format off
inline constexpr MediumKind kKinds[] = {
  // profile                  name                  family              class                      sector  capacity   unit  layers  erasable  format  test    closes                                                 features                                                   book   closure
  {kProfileCdRom,             "cd-rom",             Family::kCd,        MediumClass::kRom,         2352,   359849,    1,    1,      false,    false,  false,  0,                                                     0,                                                         0x00,  kCdClosure},
  {kProfileCdR,               "cd-r",               Family::kCd,        MediumClass::kSequential,  2352,   359849,    1,    1,      false,    false,  true,   kSequentialCloses,                                     kCdWrite,                                                  0x00,  kCdClosure},
  {kProfileCdRw,              "cd-rw",              Family::kCd,        MediumClass::kSequential,  2352,   359849,    1,    1,      true,     false,  true,   kSequentialCloses,                                     kCdWrite,                                                  0x00,  kCdClosure},
  {kProfileDvdRom,            "dvd-rom",            Family::kDvd,       MediumClass::kRom,         2048,   2295104,   16,   1,      false,    false,  false,  0,                                                     0,                                                         0x02,  {}},
  {kProfileDvdR,              "dvd-r",              Family::kDvdMinus,  MediumClass::kSequential,  2048,   2297888,   16,   1,      false,    false,  true,   kSequentialCloses,                                     kIncrementalStreaming | kDvdMinusRWrite,                   0x25,  kBorderOut},
  {kProfileDvdRam,            "dvd-ram",            Family::kDvd,       MediumClass::kRandom,      2048,   2236704,   16,   1,      true,     true,   false,  0,                                                     kRandomWritable,                                           0x12,  {}},
  {kProfileDvdRwRestricted,   "dvd-rw-restricted",  Family::kDvdMinus,  MediumClass::kRandom,      2048,   2297888,   16,   1,      true,     true,   false,  kFinalise,                                             kRandomWritable | kRestrictedOverwrite | kDvdMinusRWrite,  0x32,  {}},
  {kProfileDvdRwSequential,   "dvd-rw",             Family::kDvdMinus,  MediumClass::kSequential,  2048,   2297888,   16,   1,      true,     true,   true,   kSequentialCloses | kFinalise,                         kIncrementalStreaming | kDvdMinusRWrite,                   0x32,  kBorderOut},
  {kProfileDvdRDlSequential,  "dvd-r-dl",           Family::kDvdMinus,  MediumClass::kSequential,  2048,   4171712,   16,   2,      false,    false,  true,   kSequentialCloses,                                     kIncrementalStreaming,                                     0x22,  kBorderOut},
  {kProfileDvdPlusRw,         "dvd+rw",             Family::kDvdPlus,   MediumClass::kRandom,      2048,   2295104,   16,   1,      true,     true,   false,  kStopFormat | kSession | kFinalise,                    kRandomWritable | kDvdPlusRw,                              0x92,  {}},
  {kProfileDvdPlusR,          "dvd+r",              Family::kDvdPlus,   MediumClass::kSequential,  2048,   2295104,   16,   1,      false,    false,  false,  kSequentialCloses | kFinaliseSession | kFinaliseDisc,  kDvdPlusR,                                                 0xA2,  kDvdPlusClosure},
  {kProfileDvdPlusRwDl,       "dvd+rw-dl",          Family::kDvdPlus,   MediumClass::kRandom,      2048,   4173824,   16,   2,      true,     true,   false,  kStopFormat | kSession | kFinalise,                    kRandomWritable,                                           0x92,  {}},
  {kProfileDvdPlusRDl,        "dvd+r-dl",           Family::kDvdPlus,   MediumClass::kSequential,  2048,   4173824,   16,   2,      false,    false,  false,  kSequentialCloses | kFinaliseSession | kFinaliseDisc,  0,                                                         0xA2,  kDvdPlusClosure},
  {kProfileBdRom,             "bd-rom",             Family::kBd,        MediumClass::kRom,         2048,   12219392,  32,   1,      false,    false,  false,  0,                                                     0,                                                         0x00,  {}},
  {kProfileBdRSrm,            "bd-r",               Family::kBd,        MediumClass::kSequential,  2048,   12219392,  32,   1,      false,    true,   false,  kSequentialCloses | kFinaliseDisc,                     0,                                                         0x00,  {}},
  {kProfileBdRRrm,            "bd-r-rrm",           Family::kBd,        MediumClass::kRandom,      2048,   12219392,  32,   1,      false,    false,  false,  0,                                                     0,                                                         0x00,  {}},
  {kProfileBdRe,              "bd-re",              Family::kBd,        MediumClass::kRandom,      2048,   12219392,  32,   1,      true,     true,   false,  0,                                                     kRandomWritable,                                           0x00,  {}},
  {kProfileHdDvdRom,          "hd-dvd-rom",         Family::kHdDvd,     MediumClass::kRom,         2048,   2295104,   16,   1,      false,    false,  false,  0,                                                     0,                                                         0x00,  {}},
  {kProfileHdDvdR,            "hd-dvd-r",           Family::kHdDvd,     MediumClass::kRom,         2048,   2295104,   16,   1,      false,    false,  false,  0,                                                     0,                                                         0x00,  {}},
  {kProfileHdDvdRam,          "hd-dvd-ram",         Family::kHdDvd,     MediumClass::kRom,         2048,   2295104,   16,   1,      true,     false,  false,  0,                                                     0,                                                         0x00,  {}},
};
// clang-format on

// A profile the table does not hold: read as a DVD of unknown kind.
inline constexpr MediumKind kUnknownKind = {
    0, "", Family::kDvd, MediumClass::kRom, 2048, 2295104, 16, 1, false, false, false, 0, 0, 0x02, {}};
}  // namespace kind_table

constexpr std::span<const MediumKind> MediumKinds() { return kind_table::kKinds; }

constexpr const MediumKind& KindOf(std::uint16_t profile) {
  for (const MediumKind& k : kind_table::kKinds)
    if (k.profile == profile) return k;
  return kind_table::kUnknownKind;
}

// Whether a medium of a kind has a feature of GET CONFIGURATION current.
constexpr bool HasFeature(const MediumKind& k, std::uint16_t code) {
  using namespace mmc;
  namespace fb = feature_bit;
  switch (code) {
    case kFeatureCdRead:
      return k.family == Family::kCd;
    case kFeatureDvdRead:
      return k.family == Family::kDvd || k.family == Family::kDvdMinus || k.family == Family::kDvdPlus;
    case kFeatureFormattable:
      return k.formattable;
    case kFeatureRandomWritable:
      return k.features & fb::kRandomWritable;
    case kFeatureIncrementalStreamingWritable:
      return k.features & fb::kIncrementalStreaming;
    case kFeatureRestrictedOverwrite:
      return k.features & fb::kRestrictedOverwrite;
    case kFeatureDvdPlusRw:
      return k.features & fb::kDvdPlusRw;
    case kFeatureDvdPlusR:
      return k.features & fb::kDvdPlusR;
    case kFeatureCdTrackAtOnce:
      return k.features & fb::kCdTrackAtOnce;
    case kFeatureCdMastering:
      return k.features & fb::kCdMastering;
    case kFeatureDvdMinusRWrite:
      return k.features & fb::kDvdMinusRWrite;
    default:
      return false;
  }
}

// A kind a program can record on, so that a blank disc of it makes sense.
constexpr bool Recordable(const MediumKind& k) {
  return k.medium_class != MediumClass::kRom && k.family != Family::kHdDvd;
}

}  // namespace platform::emu
