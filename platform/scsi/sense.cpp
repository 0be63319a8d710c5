#include "platform/scsi.h"

#include <algorithm>

namespace platform {

// Fixed format (response codes 70h current, 71h deferred): sense key in the
// low nibble of byte 2, additional length in byte 7, ASC and ASCQ in bytes 12
// and 13 when the additional length reaches them. Descriptor format (72h, 73h):
// key, ASC and ASCQ in the low nibble of byte 1, bytes 2 and 3. A progress
// indication stands in the sense-key specific bytes (fixed format bytes 15-17,
// or the descriptor of type 02h) with SKSV set, under NO SENSE or NOT READY.
namespace {

constexpr std::uint8_t kSksv = 0x80;
constexpr std::uint8_t kSenseKeySpecificDescriptor = 0x02;

bool KeyCarriesProgress(std::uint8_t key) { return key == 0x00 || key == 0x02; }

}  // namespace

Sense ParseSense(std::span<const std::uint8_t> sense_bytes) {
  Sense sense;
  if (sense_bytes.empty()) return sense;
  const std::uint8_t response_code = sense_bytes[0] & 0x7F;
  if (response_code == 0x70 || response_code == 0x71) {
    if (sense_bytes.size() < 3) return sense;
    sense.key = sense_bytes[2] & 0x0F;
    // Byte 7 counts the bytes after byte 7; ASC and ASCQ need at least 6.
    const std::size_t available = sense_bytes.size() >= 8 ? 8u + sense_bytes[7] : 0;
    const std::size_t usable = std::min(available, sense_bytes.size());
    if (usable > 12) sense.asc = sense_bytes[12];
    if (usable > 13) sense.ascq = sense_bytes[13];
    if (usable > 17 && (sense_bytes[15] & kSksv) && KeyCarriesProgress(sense.key))
      sense.progress = sense_bytes[16] << 8 | sense_bytes[17];
    sense.valid = true;
  } else if (response_code == 0x72 || response_code == 0x73) {
    if (sense_bytes.size() < 2) return sense;
    sense.key = sense_bytes[1] & 0x0F;
    if (sense_bytes.size() > 2) sense.asc = sense_bytes[2];
    if (sense_bytes.size() > 3) sense.ascq = sense_bytes[3];
    // Descriptors from byte 8, as many as byte 7 counts: type, length, body.
    const std::size_t end =
        sense_bytes.size() >= 8 ? std::min<std::size_t>(8u + sense_bytes[7], sense_bytes.size()) : 0;
    for (std::size_t at = 8; at + 2 <= end; at += 2u + sense_bytes[at + 1]) {
      if (sense_bytes[at] != kSenseKeySpecificDescriptor || at + 7 > end) continue;
      if ((sense_bytes[at + 4] & kSksv) && KeyCarriesProgress(sense.key))
        sense.progress = sense_bytes[at + 5] << 8 | sense_bytes[at + 6];
    }
    sense.valid = true;
  }
  return sense;
}

}  // namespace platform
