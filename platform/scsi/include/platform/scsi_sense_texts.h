// Rows of the sense text table (scsi_sense.h) that callers compare a text
// with: a failure that tells the medium must be erased before it is written.
#pragma once

namespace platform {

// ASC 30h, ASCQ 06h.
inline constexpr char kSenseTextCannotFormatMedium[] = "Cannot Format Medium - Incompatible Medium";
// ASC 30h, ASCQ 10h.
inline constexpr char kSenseTextMediumNotFormatted[] = "Medium Not Formatted";

}  // namespace platform
