// The error numbers the engine raises in BurnerOnError and OnBuildingError,
// the statuses of OnBuildingProcess, and the BurningErrorViewDescription
// texts a client may compare, each with its meaning. The engine raises these
// constants and a client compares with them, so a number or a text is
// written down once.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/scsi_sense_texts.h"

namespace zephrel {

// BurnerOnError numbers. Burner_Init also raises 501 to 507 when the drive
// layer cannot start (the layer's own number, platform::ScanResult's
// load_error); no job raises those.

// A file cannot be read. Clients know this number; the engine does not raise it.
inline constexpr std::int32_t kErrorFileRead = 53;
// An image file (of CreateIso, an audio image or a disc rip) cannot be
// created: it exists, or its folder does not let it be made.
inline constexpr std::int32_t kErrorImageCreate = 1001;
// The medium of an audio burn is not a CD-R or a CD-RW.
inline constexpr std::int32_t kErrorNotAudioMedium = 1010;
// A WAV file of an audio burn or audio image cannot be opened or read.
inline constexpr std::int32_t kErrorWavFile = 1011;
// A write failed during an audio burn.
inline constexpr std::int32_t kErrorAudioWrite = 1012;
// The drive refused the audio write parameters.
inline constexpr std::int32_t kErrorAudioParameters = 1013;
// The track or the session could not be closed.
inline constexpr std::int32_t kErrorCloseFailed = 1014;
// What is to be burned (data, an image or audio) does not fit on the medium.
inline constexpr std::int32_t kErrorNoSpace = 1015;
// The file to burn is not an image of a known format.
inline constexpr std::int32_t kErrorImageFormat = 1055;
// The image of a disc copy (or its CUE sheet) exists or cannot be created.
inline constexpr std::int32_t kErrorCopyImageCreate = 2001;

// OnBuildingError number: a file or folder cannot be added to the project;
// the description names it and says why.
inline constexpr std::int32_t kErrorCannotAddElement = 5003;

// OnBuildingProcess statuses.
// Laying out an image: one status before each phase, from the first to the
// last; a DVD-Video layout leaves out the Joliet phases and may end before
// the last.
inline constexpr std::int32_t kStatusLayoutFirst = 1;
inline constexpr std::int32_t kStatusLayoutLast = 10;
// File data written into an image or onto a disc: the sectors written of the
// whole (TotalImageProgress of TotalImageSize).
inline constexpr std::int32_t kStatusFileData = 11;
// Audio: a track starts; the sectors of every track written so far.
inline constexpr std::int32_t kStatusAudioTrack = 20;
inline constexpr std::int32_t kStatusAudioProgress = 21;
// Disc copy: progress, the start, an unreadable sector, the twentieth
// unreadable sector of a track.
inline constexpr std::int32_t kStatusCopyProgress = 100;
inline constexpr std::int32_t kStatusCopyStart = 101;
inline constexpr std::int32_t kStatusCopyUnreadable = 102;
inline constexpr std::int32_t kStatusCopyManyUnreadable = 103;
// The start of an image file's burn.
inline constexpr std::int32_t kStatusImageBurnStart = 201;

// BurningErrorViewDescription texts (a failed drive command's sense text)
// that tell the medium must be erased before it can be written.
// The drive cannot format this medium.
inline constexpr std::string_view kSenseCannotFormatMedium = platform::kSenseTextCannotFormatMedium;
// The medium has no format yet.
inline constexpr std::string_view kSenseMediumNotFormatted = platform::kSenseTextMediumNotFormatted;

}  // namespace zephrel
