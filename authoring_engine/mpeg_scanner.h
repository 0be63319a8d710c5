// Pack-by-pack reader of a DVD-ready MPEG-2 program stream. It checks the
// shape of every pack, finds the VOBUs (each opened by a navigation pack),
// follows the video elementary stream for sequence and picture headers, and
// records the audio streams with their sample rates. It holds no file: the
// caller feeds it packs in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morvix/dvd_stream_check.h"
#include "mpeg_analysis.h"
#include "mpeg_format.h"

namespace morvix::mpeg {

// What the scan learns about one VOBU before the times are settled.
struct ScannedVobu {
  std::int64_t first_pack = 0;
  std::int64_t last_pack = 0;
  std::int64_t first_video_pack = -1;
  std::int64_t last_video_pack = -1;
  int pictures = 0;
  std::int64_t fields = 0;  // display fields of its pictures (repeat_first_field counted)
  bool first_picture_seen = false;
  bool first_picture_has_pts = false;
  std::int64_t first_picture_pts = 0;  // 33-bit PTS of the first picture in decode order
  int first_picture_temporal_reference = 0;
};

// Checks a sequence header's size, aspect and frame rate fields and fills
// video. Returns 0 or -4015, -4016, -4017, -4018.
Status CheckSequenceHeader(int width, int height, int aspect_code, int frame_rate_code,
                           VideoAttributes& video);

// Offset of the first 00 00 01 lying wholly in p[0, size), or size. kBest
// takes the fastest search this processor has; the others are there so that
// tests can hold every variant to the same answers.
enum class PrefixSearch { kBest, kScalar, kSse2, kAvx2 };
std::size_t FindStartCodePrefix(const std::uint8_t* p, std::size_t size,
                                PrefixSearch how = PrefixSearch::kBest);

class StreamScanner {
 public:
  enum class Layout {
    // What authoring needs: packs it can read, a navigation pack opening
    // every VOBU, one video stream with DVD-Video's picture sizes and rates,
    // audio it can describe. Other streams are passed over.
    kAuthoring,
    // Also the layout a DVD encoder writes: only the streams DVD-Video has a
    // place for (and no program end code), navigation packets only in
    // navigation packs, which carry their PCI and DSI sub-stream ids, and
    // every video sequence header opening a VOBU (its start code begun in the
    // VOBU's first video pack).
    kEncoded,
  };

  explicit StreamScanner(Layout layout = Layout::kAuthoring) : layout_(layout) {}

  // Takes the next pack (kPackSize bytes) with its number. Returns 0 or an
  // error code (-4011 for a pack that is not a DVD program stream pack, the
  // sequence-header and audio codes otherwise). After an error the scanner
  // must not be fed again.
  Status AddPack(const std::uint8_t* pack, std::int64_t number);
  // Ends the last VOBU at the last pack fed. Returns 0, or -4011 when no
  // VOBU or no sequence header was found.
  Status Finish(std::int64_t pack_count);
  // Why AddPack or Finish refused the stream, in words for a person
  // ("pack 3 holds a broken packet"); empty while nothing was refused.
  const std::string& refusal() const { return refusal_; }

  const std::vector<ScannedVobu>& vobus() const { return vobus_; }
  const VideoAttributes& video() const { return video_; }
  // Audio streams in the order of their stream numbers.
  std::vector<AudioStreamAttributes> audio() const;

  // Counts of what was fed so far.
  std::int64_t video_packs() const { return video_packs_; }
  std::int64_t audio_packs() const { return audio_packs_; }  // holding AC-3, LPCM or MPEG audio
  std::int64_t sequence_headers() const { return sequence_headers_; }
  // The first sequence header's fields (all 0 before one was read).
  const SequenceHeader& first_sequence() const { return first_sequence_; }

 private:
  Status AddVideo(const std::uint8_t* payload, std::size_t size, bool has_pts, std::int64_t pts);
  Status AddAudio(std::uint8_t stream_id, const std::uint8_t* payload, std::size_t size);
  Status OnStartCode(std::uint8_t code, bool begun_in_this_pack);
  Status OnCaptured();
  // Records why and returns code.
  Status Refuse(Status code, std::string why);
  // "pack <number of the pack being fed> " followed by what.
  std::string ThisPack(const char* what) const;

  Layout layout_;
  std::string refusal_;
  std::int64_t pack_ = 0;  // number of the pack being fed
  std::vector<ScannedVobu> vobus_;
  VideoAttributes video_;
  bool sequence_header_found_ = false;
  SequenceHeader first_sequence_;
  std::int64_t video_packs_ = 0;
  std::int64_t audio_packs_ = 0;
  std::int64_t sequence_headers_ = 0;
  // Whether the pack being fed, and the video pack before it, is the first
  // video pack of its VOBU; and the video elementary stream bytes this pack
  // gave before the payload being read.
  bool video_pack_opens_vobu_ = false;
  bool previous_video_pack_opened_vobu_ = false;
  std::size_t pack_video_bytes_ = 0;

  struct AudioSlot {
    AudioStreamAttributes attributes;
    bool rate_known = false;
  };
  std::vector<AudioSlot> audio_;

  // Video elementary stream state.
  std::uint32_t window_ = 0xFFFFFFFF;
  bool pending_pts_ = false;
  std::int64_t pending_pts_value_ = 0;
  enum class Capture { kNone, kSequence, kPicture, kExtension } capture_ = Capture::kNone;
  std::uint8_t capture_buf_[4] = {};
  int capture_have_ = 0;
  int capture_need_ = 0;
  bool capture_first_picture_ = false;
};

}  // namespace morvix::mpeg
