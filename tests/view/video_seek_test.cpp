// orvane-view's --frame on every codec and container it seeks in: frame N
// is the one decoding from frame 0 gives, pixel for pixel, also where a
// keyframe is not a clean start (an open GOP), and decoding starts at the
// last keyframe at or before it; a frame past the end is refused from the
// count of packets, without decoding; frame 0 of a cut is the first frame
// shown; a display orientation message still holds after a seek where no
// IDR picture ends it; presentation order is found however deep the
// reordering; and the HEVC display orientation message ends as H.265 says,
// in the viewer and in the guide's libav recipe.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "photo.hpp"
#include "scratch.hpp"
#include "video.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

struct shown {
  run_result run;
  image output;
};

shown view_frame(const fs::path &dir, const std::string &video, int n,
                 const std::string &renderer = "cairo") {
  const std::string output = dir / ("shown-" + std::to_string(n) + ".png");
  shown s{run_viewer({"--renderer", renderer, "--frame", std::to_string(n), video, output},
                     dir / "errors.txt"),
          {}};
  if (s.run.status == 0) {
    s.output = read_png(output);
  }
  return s;
}

void run_ffmpeg(const fs::path &dir, std::vector<std::string> words) {
  words.insert(words.begin(), {ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y"});
  const run_result r = run_program(words, dir / "ffmpeg-made.txt");
  ASSERT_EQ(r.status, 0) << r.errors;
}

// What libavformat's demuxer says of the video stream's packets, in
// decoding order.
struct packet_facts {
  std::int64_t pts;
  std::int64_t pos;
  int size;
  bool key;
  std::vector<std::uint8_t> data;
};

std::vector<packet_facts> packets_of(const std::string &video) {
  AVFormatContext *format = nullptr;
  std::vector<packet_facts> out;
  if (avformat_open_input(&format, video.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    ADD_FAILURE() << "libavformat cannot read " << video;
    return out;
  }
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket *packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) {
      out.push_back({packet->pts, packet->pos, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                     std::vector<std::uint8_t>(packet->data, packet->data + packet->size)});
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

// The frame number, in presentation order, of packet 'index'.
int presented_as(const std::vector<packet_facts> &packets, std::size_t index) {
  return static_cast<int>(std::count_if(packets.begin(), packets.end(),
                                        [&](const auto &p) { return p.pts < packets[index].pts; }));
}

// A copy of 'video' whose packet 'index' has the middle half of its bytes
// overwritten where the container keeps them (found by their content):
// the container stays whole, the frame does not.
void damage_packet(const std::string &video, const std::string &out, std::size_t index) {
  const std::vector<packet_facts> packets = packets_of(video);
  ASSERT_LT(index, packets.size());
  const std::vector<std::uint8_t> &data = packets[index].data;
  std::vector<std::uint8_t> bytes = read_bytes(video);
  const auto found = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
  ASSERT_NE(found, bytes.end()) << "packet " << index << " is not stored as it is read";
  const auto at = static_cast<std::size_t>(found - bytes.begin());
  for (std::size_t i = data.size() / 4; i < data.size() * 3 / 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>((at + i) * 37 + 11);
  }
  write_file(out, bytes);
}

// The frame the viewer starts decoding from, as it tells where
// ORVANE_VIEW_TRACE is set; -1 if it decodes nothing. And the pts of each
// packet it sends to the decoder, in the order sent.
struct traced {
  shown s;
  int start = -1;
  std::vector<std::int64_t> sent;
};

traced view_traced(const fs::path &dir, const std::string &video, int n) {
  const std::string output = dir / "traced.png";
  traced t{{run_viewer({"--renderer", "cairo", "--frame", std::to_string(n), video, output},
                       dir / "errors.txt", {"ORVANE_VIEW_TRACE=1"}),
            {}},
           -1,
           {}};
  const std::string line =
      "orvane-view: " + video + ": frame " + std::to_string(n) + ": decoding from frame ";
  const std::size_t at = t.s.run.errors.find(line);
  if (at != std::string::npos) {
    t.start = std::stoi(t.s.run.errors.substr(at + line.size()));
  }
  const std::string sent = "orvane-view: " + video + ": sent the packet of pts ";
  for (std::size_t from = t.s.run.errors.find(sent); from != std::string::npos;
       from = t.s.run.errors.find(sent, from + 1)) {
    t.sent.push_back(std::stoll(t.s.run.errors.substr(from + sent.size())));
  }
  if (t.s.run.status == 0) {
    t.s.output = read_png(output);
  }
  return t;
}

// The frames, in presentation order, of the packets the demuxer flags as
// keyframes.
std::vector<int> keyframes(const std::vector<packet_facts> &packets) {
  std::vector<int> out;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (packets[i].key) {
      out.push_back(presented_as(packets, i));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct codec_case {
  const char *name;
  std::vector<std::string> encoder; // ffmpeg's words for the video encoder
  const char *source;               // the container it is written in
  const char *container;            // the one the viewer reads (remuxed)
  bool intra = false;               // every frame a keyframe
};
void PrintTo(const codec_case &c, std::ostream *out) { *out << c.name; }

// A keyframe every 20 frames (0, 20, 40), B-frames where the codec has
// them, x265's default open GOP (each keyframe but the first is a CRA
// picture, with leading pictures shown before it).
const std::vector<std::string> x264{"-c:v", "libx264", "-x264-params",
                                    "keyint=20:min-keyint=20:scenecut=0:bframes=3"};
const std::vector<std::string> x265{"-c:v", "libx265", "-x265-params",
                                    "keyint=20:min-keyint=20:scenecut=0:log-level=none"};
const std::vector<std::string> vp9{"-c:v",      "libvpx-vp9", "-g",        "20",
                                   "-deadline", "realtime",   "-cpu-used", "8"};
const std::vector<std::string> av1{"-c:v", "libaom-av1", "-g", "20", "-cpu-used", "8"};
const std::vector<std::string> mpeg4{"-c:v", "mpeg4", "-g", "20", "-bf", "2"};
const std::vector<std::string> prores{"-c:v", "prores"};

const codec_case codec_cases[] = {
    {"h264_mp4", x264, "mp4", "mp4"},
    {"h264_matroska", x264, "mp4", "mkv"},
    {"hevc_mp4", x265, "mp4", "mp4"},
    {"hevc_matroska", x265, "mp4", "mkv"},
    {"vp9_mp4", vp9, "mp4", "mp4"},
    {"vp9_webm", vp9, "mp4", "webm"},
    {"av1_mp4", av1, "mp4", "mp4"},
    {"av1_matroska", av1, "mp4", "mkv"},
    {"mpeg4_mp4", mpeg4, "mp4", "mp4"},
    {"mpeg4_matroska", mpeg4, "mp4", "mkv"},
    {"prores_mov", prores, "mov", "mov", true},
    {"prores_matroska", prores, "mov", "mkv", true},
};

class Seek : public ::testing::TestWithParam<codec_case> {};

// 50 frames of a moving picture, a keyframe about every 20: the frame just
// before the second keyframe, that keyframe, and frame 33, between two.
// What the viewer shows is what decoding from frame 0 shows, and not its
// neighbour; and it starts decoding at the last keyframe at or before the
// frame (for the frame before a CRA picture of x265's open GOP, frame 0:
// the CRA picture is decoded before it but shown after it). Frame 1000000 is
// refused by the count of packets, with nothing decoded.
TEST_P(Seek, ShowsThePixelsOfDecodingFromTheStart) {
  const codec_case &c = GetParam();
  const fs::path dir = scratch();
  const std::string source = dir / (std::string("source.") + c.source),
                    video = dir / (std::string("video.") + c.container);
  std::vector<std::string> words{"-f",        "lavfi", "-i", "testsrc2=size=160x96:rate=25",
                                 "-frames:v", "50"};
  words.insert(words.end(), c.encoder.begin(), c.encoder.end());
  words.push_back(source);
  run_ffmpeg(dir, words);
  if (std::string(c.source) == c.container) {
    fs::copy_file(source, video);
  } else {
    run_ffmpeg(dir, {"-i", source, "-c", "copy", video});
  }
  // The fixture: a keyframe past frame 0 but before frame 33, and not
  // the frame after it (every frame, for ProRes).
  const std::vector<int> keys = keyframes(packets_of(video));
  ASSERT_GE(keys.size(), 2U);
  const int key = c.intra ? 20 : keys[1];
  ASSERT_LT(key, 33);
  ASSERT_EQ(std::find(keys.begin(), keys.end(), key + 1) != keys.end(), c.intra);
  for (const int n : {key - 1, key, 33}) {
    const traced t = view_traced(dir, video, n);
    ASSERT_EQ(t.s.run.status, 0) << t.s.run.errors;
    const int start = *(std::upper_bound(keys.begin(), keys.end(), n) - 1);
    EXPECT_EQ(t.start, start) << "frame " << n << ": " << t.s.run.errors;
    EXPECT_TRUE(same_pixels(t.s.output, ffmpeg_frame(dir, video, n), 2)) << "frame " << n;
    EXPECT_FALSE(same_pixels(t.s.output, ffmpeg_frame(dir, video, n - 1), 2))
        << "frame " << n << " against frame " << n - 1;
  }
  const traced none = view_traced(dir, video, 1000000);
  EXPECT_EQ(none.s.run.status, 1);
  EXPECT_EQ(none.s.run.errors,
            "orvane-view: " + video + ": no frame 1000000: it has 50 frames (from 0)\n");
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, Seek, ::testing::ValuesIn(codec_cases),
                         [](const auto &test) { return std::string(test.param.name); });

// An open GOP: a keyframe whose leading pictures, shown before it, are
// predicted from pictures before it too (x265's CRA pictures, by default).
// Every frame around the second keyframe, the
// leading ones and the one just before them included, is the frame that
// decoding from frame 0 gives. The ffmpeg program's -ss, asked for the
// frame just before the keyframe, gives the keyframe itself (FFmpeg 5.1,
// in MP4): the case is the one that catches a seek to the keyframe. That
// fails if it changes.
TEST(Seek, AnOpenGopLosesNoFrameBeforeItsKeyframe) {
  const fs::path dir = scratch();
  for (const std::string container : {"mp4", "mkv"}) {
    const std::string video = dir / ("video." + container);
    run_ffmpeg(dir, {"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-frames:v", "30", "-c:v",
                     "libx265", "-x265-params", "keyint=20:min-keyint=20:scenecut=0:log-level=none",
                     video});
    // The fixture: a keyframe at frame 20 whose next packets in decoding
    // order are shown before it.
    const std::vector<packet_facts> packets = packets_of(video);
    const auto key = std::find_if(packets.begin() + 1, packets.end(),
                                  [](const packet_facts &p) { return p.key; });
    ASSERT_NE(key, packets.end()) << video;
    const auto at = static_cast<std::size_t>(key - packets.begin());
    ASSERT_EQ(presented_as(packets, at), 20) << video;
    ASSERT_LT(at + 1, packets.size());
    ASSERT_LT(presented_as(packets, at + 1), 20) << video << ": no leading picture";
    for (int n = 15; n <= 21; ++n) {
      const shown s = view_frame(dir, video, n);
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(same_pixels(s.output, ffmpeg_frame(dir, video, n), 2))
          << video << ", frame " << n;
    }
    const std::string peer = dir / ("ss-" + container + ".png");
    const run_result r =
        run_program({ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-ss", "0.76", "-i", video,
                     "-frames:v", "1", "-sws_flags", "bicubic+accurate_rnd+full_chroma_int", peer},
                    dir / "ffmpeg-ss.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
    if (container == "mp4") {
      EXPECT_TRUE(same_pixels(read_png(peer), ffmpeg_frame(dir, video, 20), 2))
          << video << ": ffmpeg -ss for frame 19";
    }
  }
}

// A raw stream with the message 'm' spliced into its first access unit,
// right after the access unit delimiter that opens it (x264's aud=1 or
// x265's aud=1), muxed into 'video' (MP4 or Matroska) at 5 frames per
// second. Returns the number of access units.
int splice_message(const fs::path &dir, const std::string &raw, const written_message &m, bool hevc,
                   const std::string &video) {
  const std::vector<std::uint8_t> in = read_bytes(raw);
  std::vector<std::uint8_t> out;
  int units = 0;
  // H.264's delimiter: 00 00 01 09 and one byte; HEVC's: 00 00 01 46 01
  // and one byte.
  const std::vector<std::uint8_t> delimiter =
      hevc ? std::vector<std::uint8_t>{0, 0, 1, 0x46, 1} : std::vector<std::uint8_t>{0, 0, 1, 9};
  for (std::size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    if (i >= delimiter.size() &&
        std::equal(delimiter.begin(), delimiter.end(),
                   in.begin() + static_cast<std::ptrdiff_t>(i - delimiter.size()))) {
      if (units == 0) {
        const std::vector<std::uint8_t> sei = sei_unit(m, hevc);
        out.insert(out.end(), sei.begin(), sei.end());
      }
      ++units;
    }
  }
  const std::string spliced = dir / (hevc ? "spliced.hevc" : "spliced.h264");
  write_file(spliced, out);
  run_ffmpeg(dir,
             {"-framerate", "5", "-f", hevc ? "hevc" : "h264", "-i", spliced, "-c", "copy", video});
  return units;
}

// A copy of 'in' (MP4 or Matroska, as 'out' is named) whose first packet
// begins with the message 'm', as a NAL unit with a 4-byte length: through
// libavformat, so that the times stay as the encoder made them.
void with_message(const std::string &in, const std::string &out, const written_message &m,
                  bool hevc) {
  const std::vector<std::uint8_t> unit = sei_unit(m, hevc);
  std::vector<std::uint8_t> nal(unit.begin() + 3, unit.end()); // no start code
  const std::size_t size = nal.size();
  nal.insert(nal.begin(),
             {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
              static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
  AVFormatContext *input = nullptr, *output = nullptr;
  ASSERT_GE(avformat_open_input(&input, in.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, out.c_str()), 0);
  AVStream *stream = avformat_new_stream(output, nullptr);
  avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar);
  stream->codecpar->codec_tag = 0;
  stream->time_base = input->streams[0]->time_base;
  ASSERT_GE(avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(output, nullptr), 0);
  AVPacket *packet = av_packet_alloc(), *first = av_packet_alloc();
  for (bool at_first = true; av_read_frame(input, packet) >= 0; at_first = false) {
    if (at_first) {
      ASSERT_GE(av_new_packet(first, static_cast<int>(nal.size()) + packet->size), 0);
      std::copy(nal.begin(), nal.end(), first->data);
      std::copy(packet->data, packet->data + packet->size, first->data + nal.size());
      av_packet_copy_props(first, packet);
      av_packet_unref(packet);
      av_packet_move_ref(packet, first);
    }
    av_packet_rescale_ts(packet, input->streams[0]->time_base, stream->time_base);
    packet->pos = -1;
    ASSERT_GE(av_interleaved_write_frame(output, packet), 0);
  }
  av_packet_free(&first);
  av_packet_free(&packet);
  av_write_trailer(output);
  avio_closep(&output->pb);
  avformat_free_context(output);
  avformat_close_input(&input);
}

// x264's open GOP with a display orientation message in the first access
// unit only: no IDR picture follows frame 0, so by H.264's rule the message
// holds for every frame. The keyframes after frame 0 are I pictures with a
// recovery point; a seek that took one for a new coded video sequence would
// lose the message. Frames stored as 6, asked to be shown by the message.
// The same stream without the message: a seek to such a keyframe would
// lose frames after it.
TEST(Seek, AMessageHoldsPastAKeyframeThatIsNoIdrPicture) {
  const fs::path dir = scratch();
  const std::string plain = dir / "plain.mp4", video = dir / "video.mp4";
  std::vector<image> frames;
  frames.reserve(10);
  for (int n = 0; n < 10; ++n) {
    frames.push_back(stored(portrait.of_frame(n).upright(), 6));
  }
  // x264 makes no B-frames when lossless, and opens no GOP without them.
  encode_frames(frames, plain,
                {"-qp", "1", "-x264-params",
                 "keyint=4:min-keyint=4:scenecut=0:bframes=2:b-adapt=0:open-gop=1"});
  with_message(plain, video, {6}, false);
  // The fixture: keyframes after frame 0, none of them an IDR picture
  // (NAL unit type 5, after MP4's 4-byte lengths).
  const std::vector<packet_facts> packets = packets_of(video);
  int later_keys = 0;
  for (std::size_t i = 1; i < packets.size(); ++i) {
    later_keys += packets[i].key;
    const std::vector<std::uint8_t> &d = packets[i].data;
    for (std::size_t at = 0; at + 4 < d.size();) {
      const std::size_t length = static_cast<std::size_t>(d[at]) << 24 |
                                 static_cast<std::size_t>(d[at + 1]) << 16 |
                                 static_cast<std::size_t>(d[at + 2]) << 8 | d[at + 3];
      EXPECT_NE(d[at + 4] & 0x1F, 5) << "an IDR picture in packet " << i;
      at += 4 + length;
    }
  }
  ASSERT_GE(later_keys, 2);
  for (const int n : {1, 5, 9}) {
    for (const char *renderer : {"gl", "cairo"}) {
      const shown s = view_frame(dir, video, n, renderer);
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(upright(s.output, portrait.of_frame(n))) << renderer << ", frame " << n;
    }
    // Without the message, frame n still decodes whole, from the IDR
    // picture: FFmpeg's decoder drops frames after an I picture decoding
    // starts at.
    const shown s = view_frame(dir, plain, n);
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_TRUE(same_pixels(s.output, ffmpeg_frame(dir, plain, n), 2)) << "frame " << n;
  }
}

// A damaged MPEG-4 video frame (libavcodec's mpeg4 decoder) is refused
// with one line: libavcodec 5.1's frame threads abort the program on it
// (an assertion), so the viewer decodes MPEG-4 without them.
TEST(Seek, ADamagedMpeg4FrameIsRefused) {
  const fs::path dir = scratch();
  const std::string video = dir / "video.mp4", damaged = dir / "damaged.mp4";
  run_ffmpeg(dir, {"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-frames:v", "20", "-c:v",
                   "mpeg4", "-g", "20", "-bf", "2", video});
  damage_packet(video, damaged, 5);
  const shown s = view_frame(dir, damaged, 19);
  EXPECT_EQ(s.run.status, 1);
  EXPECT_EQ(s.run.errors, "orvane-view: " + damaged +
                              ": truncated or corrupt: Invalid data found when processing input\n");
  // The control: the frame undamaged.
  const shown whole = view_frame(dir, video, 19);
  EXPECT_EQ(whole.run.status, 0) << whole.run.errors;
}

// How long an HEVC display orientation message holds, under H.265's rule,
// in six frames of x265 (no B-frames), each stored as its digit in
// 'stored' says, with messages spliced into access units 0 and 3, and a
// keyframe at frame 3 where the case asks for one: an IDR picture (a new
// coded video sequence), a CRA picture (none, unless an end of sequence
// NAL unit comes before it), or that CRA picture made a BLA picture (its
// NAL unit type 21 made 16, as a splicer does; a new sequence). FFmpeg 5.1
// attaches the first message's matrix to every later frame; the viewer and
// the guide's libav recipe follow the rule. In MP4 and Matroska the viewer
// seeks; the raw stream has no times, and it decodes from frame 0.
struct hevc_case {
  const char *name;
  const char *stored;
  written_message at_0, at_3;
  const char *keyframe_at_3 = nullptr; // "idr", "cra", "bla" or none
  // An end of sequence NAL unit between access units 2 and 3: "start",
  // first in access unit 3's packet, where FFmpeg's parser and so a stream
  // copy put it; "end", moved to the end of access unit 2's packet in MP4
  // and Matroska (the raw stream is the same for both).
  const char *end_of_sequence = nullptr;
};
void PrintTo(const hevc_case &c, std::ostream *out) { *out << c.name; }

const hevc_case hevc_cases[] = {
    // An IDR picture ends it: frames 3-5 are shown as stored.
    {"ends_at_an_idr_picture", "333111", {3}, {}, "idr"},
    // A CRA picture within the stream begins no coded video sequence.
    {"holds_past_a_cra_picture", "333333", {3}, {}, "cra"},
    // A BLA picture does, and so does a CRA picture after an end of
    // sequence, wherever the packets have it.
    {"ends_at_a_bla_picture", "333111", {3}, {}, "bla"},
    {"ends_at_a_cra_picture_after_an_end_first_in_its_packet", "333111", {3}, {}, "cra", "start"},
    {"ends_at_a_cra_picture_after_an_end_in_the_packet_before", "333111", {3}, {}, "cra", "end"},
    // The persistence flag 0: frame 0 only.
    {"persistence_flag_0", "311111", {3, false, 0}, {}},
    {"replaced", "666888", {6}, {8}},
    {"cancelled", "333111", {3}, {0, true}},
};

class HevcMessage : public ::testing::TestWithParam<hevc_case> {};

// The NAL units of a packet, each framed by a 'length_size'-byte length, or
// with start codes where it is 0: their types, in order.
std::vector<int> nal_types(const std::vector<std::uint8_t> &data, int length_size) {
  std::vector<int> types;
  if (length_size > 0) {
    for (std::size_t at = 0; at + static_cast<std::size_t>(length_size) <= data.size();) {
      std::size_t length = 0;
      for (int i = 0; i < length_size; ++i) {
        length = length << 8 | data[at++];
      }
      if (length == 0 || length > data.size() - at) {
        break;
      }
      types.push_back((data[at] >> 1) & 0x3F);
      at += length;
    }
    return types;
  }
  for (std::size_t at = 0; at + 3 < data.size(); ++at) {
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      types.push_back((data[at + 3] >> 1) & 0x3F);
    }
  }
  return types;
}
int first_nal_type(const std::vector<std::uint8_t> &data, int length_size) {
  const std::vector<int> types = nal_types(data, length_size);
  return types.empty() ? -1 : types.front();
}
// The last unit's type if it ends a sequence (36 or 37), else -1.
int last_nal_type(const std::vector<std::uint8_t> &data, int length_size) {
  const std::vector<int> types = nal_types(data, length_size);
  return !types.empty() && (types.back() == 36 || types.back() == 37) ? types.back() : -1;
}

// A copy of the MP4 or Matroska 'in', through libavformat's muxer, with an
// end of sequence NAL unit that begins a packet (4-byte lengths) moved to
// the end of the packet before, where an encoder that writes it with its
// access unit leaves it.
void end_of_sequence_to_packet_before(const std::string &in, const std::string &out) {
  AVFormatContext *input = nullptr, *output = nullptr;
  ASSERT_GE(avformat_open_input(&input, in.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, out.c_str()), 0);
  AVStream *stream = avformat_new_stream(output, nullptr);
  avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar);
  stream->codecpar->codec_tag = 0;
  stream->time_base = input->streams[0]->time_base;
  ASSERT_GE(avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(output, nullptr), 0);
  // Each packet's bytes apart from its times and flags, so that the unit
  // can move.
  std::vector<AVPacket *> packets;
  std::vector<std::vector<std::uint8_t>> bytes;
  for (AVPacket *packet = av_packet_alloc(); av_read_frame(input, packet) >= 0;
       packet = av_packet_alloc()) {
    bytes.emplace_back(packet->data, packet->data + packet->size);
    packets.push_back(packet);
  }
  const std::vector<std::uint8_t> end_unit{0, 0, 0, 2, 36 << 1, 1};
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i].size() > end_unit.size() &&
        std::equal(end_unit.begin(), end_unit.end(), bytes[i].begin())) {
      bytes[i].erase(bytes[i].begin(), bytes[i].begin() + 6);
      bytes[i - 1].insert(bytes[i - 1].end(), end_unit.begin(), end_unit.end());
    }
  }
  for (std::size_t i = 0; i < packets.size(); ++i) {
    AVPacket *copy = av_packet_alloc();
    ASSERT_GE(av_new_packet(copy, static_cast<int>(bytes[i].size())), 0);
    av_packet_copy_props(copy, packets[i]);
    std::memcpy(copy->data, bytes[i].data(), bytes[i].size());
    copy->stream_index = 0;
    copy->pos = -1;
    av_packet_rescale_ts(copy, input->streams[0]->time_base, stream->time_base);
    ASSERT_GE(av_interleaved_write_frame(output, copy), 0);
    av_packet_free(&copy);
    av_packet_free(&packets[i]);
  }
  av_write_trailer(output);
  avio_closep(&output->pb);
  avformat_free_context(output);
  avformat_close_input(&input);
}

TEST_P(HevcMessage, EndsAsH265Says) {
  const hevc_case &c = GetParam();
  const fs::path dir = scratch();
  std::vector<image> frames;
  frames.reserve(6);
  for (int n = 0; n < 6; ++n) {
    frames.push_back(stored(landscape.of_frame(n).upright(), c.stored[n] - '0'));
  }
  const std::string key = c.keyframe_at_3 == nullptr ? "" : c.keyframe_at_3;
  const std::string end = c.end_of_sequence == nullptr ? "" : c.end_of_sequence;
  const std::string plain = dir / "plain.hevc", raw = dir / "video.hevc";
  std::vector<std::string> encoder{
      "-c:v", "libx265", "-x265-params",
      "log-level=none:aud=1:bframes=0:scenecut=0:lossless=1:" +
          std::string(key.empty() ? "keyint=250" : "keyint=3:min-keyint=3") +
          (key == "cra" || key == "bla" ? ":open-gop=1" : ":open-gop=0")};
  encode_frames(frames, plain, encoder);
  // Both messages spliced in: the second into access unit 3.
  const std::vector<std::uint8_t> in = read_bytes(plain);
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> delimiter{0, 0, 1, 0x46, 1};
  int units = 0, type_at_3 = -1;
  for (std::size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    if (i >= delimiter.size() &&
        std::equal(delimiter.begin(), delimiter.end(),
                   in.begin() + static_cast<std::ptrdiff_t>(i - delimiter.size()))) {
      if (units == 3 && !end.empty()) {
        // The end of sequence NAL unit (type 36) before access unit 3's
        // delimiter.
        out.resize(out.size() - delimiter.size());
        out.insert(out.end(), {0, 0, 1, 36 << 1, 1});
        out.insert(out.end(), delimiter.begin(), delimiter.end());
      }
      const written_message &m = units == 0 ? c.at_0 : c.at_3;
      if ((units == 0 || units == 3) && (m.value != 0 || m.cancel)) {
        const std::vector<std::uint8_t> sei = sei_unit(m, true);
        out.insert(out.end(), sei.begin(), sei.end());
      }
      ++units;
    }
    // The first slice of access unit 3: its NAL unit type.
    if (units == 4 && type_at_3 < 0 && i >= 3 && in[i - 3] == 0 && in[i - 2] == 0 &&
        in[i - 1] == 1 && ((in[i] >> 1) & 0x3F) <= 31) {
      type_at_3 = (in[i] >> 1) & 0x3F;
      if (key == "bla") {
        out.back() = static_cast<std::uint8_t>((16 << 1) | (in[i] & 0x81)); // BLA_W_LP
      }
    }
  }
  ASSERT_EQ(units, 6);
  ASSERT_EQ(type_at_3 >= 19 && type_at_3 <= 20, key == "idr") << "type " << type_at_3;
  ASSERT_EQ(type_at_3 == 21, key == "cra" || key == "bla") << "type " << type_at_3;
  write_file(raw, out);
  std::vector<int> want(6);
  for (std::size_t n = 0; n < want.size(); ++n) {
    want[n] = c.stored[n] - '0';
  }
  for (const char *container : {"mp4", "mkv"}) {
    const std::string video = dir / (std::string("video.") + container);
    run_ffmpeg(dir, {"-framerate", "5", "-f", "hevc", "-i", raw, "-c", "copy", video});
    if (end == "end") {
      const std::string copied = dir / (std::string("copied.") + container);
      fs::rename(video, copied);
      end_of_sequence_to_packet_before(copied, video);
    }
    if (!end.empty()) {
      // The fixture: the unit where the case says, in the container and in
      // the raw stream's packets.
      const std::vector<packet_facts> packets = packets_of(video);
      ASSERT_EQ(packets.size(), 6U) << container;
      EXPECT_EQ(first_nal_type(packets[3].data, 4), end == "start" ? 36 : 35) << container;
      EXPECT_EQ(last_nal_type(packets[2].data, 4), end == "end" ? 36 : -1) << container;
      if (end == "start") {
        EXPECT_EQ(first_nal_type(packets_of(raw).at(3).data, 0), 36) << "raw";
      }
    }
    // The recipe reads the packet's own facts only: an end of sequence
    // in the packet before is past it, as the guide says.
    if (end != "end") {
      EXPECT_EQ(recipe_orientations(dir, video), want) << "the guide's libav recipe, " << container;
    }
  }
  for (const std::string input : {"video.mp4", "video.mkv", "video.hevc"}) {
    for (const int n : {0, 1, 3, 4}) {
      const shown s = view_frame(dir, dir / input, n);
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(upright(s.output, landscape.of_frame(n))) << input << ", frame " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SixFrames, HevcMessage, ::testing::ValuesIn(hevc_cases),
                         [](const auto &test) { return std::string(test.param.name); });

// FFmpeg 5.1's HEVC decoder attaches the message's matrix to every frame
// after it, past an IDR picture: what the viewer and the recipe do not
// take. This fails if that changes.
TEST(HevcMessage, FfmpegAttachesItPastAnIdrPicture) {
  const fs::path dir = scratch();
  std::vector<image> frames(6, stored(landscape.upright(), 1));
  const std::string plain = dir / "plain.hevc", raw = dir / "video.hevc";
  encode_frames(frames, plain,
                {"-c:v", "libx265", "-x265-params",
                 "log-level=none:aud=1:bframes=0:scenecut=0:keyint=3:min-keyint=3:open-gop=0"});
  const std::string video = dir / "video.mp4";
  ASSERT_EQ(splice_message(dir, plain, {6}, true, video), 6);
  AVFormatContext *format = nullptr;
  ASSERT_GE(avformat_open_input(&format, video.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  const AVCodec *codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
  AVCodecContext *decoder = avcodec_alloc_context3(codec);
  ASSERT_GE(avcodec_parameters_to_context(decoder, format->streams[0]->codecpar), 0);
  ASSERT_GE(avcodec_open2(decoder, codec, nullptr), 0);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  std::vector<bool> attached;
  for (bool more = true; more;) {
    more = av_read_frame(format, packet) >= 0;
    (void)avcodec_send_packet(decoder, more ? packet : nullptr);
    av_packet_unref(packet);
    while (avcodec_receive_frame(decoder, frame) == 0) {
      attached.push_back(av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX) != nullptr);
      av_frame_unref(frame);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  EXPECT_EQ(attached, std::vector<bool>(6, true));
}

// A cut made with -ss 2.3 -c copy: the MP4 keeps the packets from the
// keyframe before the cut, and an edit list says to show them from source
// frame 58 on (2.3 s at 25 frames per second is frame 57.5). Frame 0 is the
// first frame that the ffmpeg program keeps, source frame 58, and the frames
// are counted from it: 67 of the source's 125.
TEST(Seek, FrameZeroOfACutIsTheFirstFrameShown) {
  const fs::path dir = scratch();
  const std::string source = dir / "source.mp4", cut = dir / "cut.mp4";
  run_ffmpeg(dir, {"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-t", "5", "-c:v",
                   "libx264", "-x264-params", "keyint=50:min-keyint=50:scenecut=0", source});
  run_ffmpeg(dir, {"-ss", "2.3", "-i", source, "-c", "copy", cut});
  // The fixture: packets before frame 58 kept, to be decoded and not shown.
  const std::vector<packet_facts> packets = packets_of(cut);
  ASSERT_GT(packets.size(), 67U);
  for (const int n : {0, 1, 10, 66}) {
    const shown s = view_frame(dir, cut, n);
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_TRUE(same_pixels(s.output, ffmpeg_frame(dir, cut, n), 2)) << "frame " << n;
    EXPECT_TRUE(same_pixels(s.output, ffmpeg_frame(dir, source, 58 + n), 2)) << "frame " << n;
  }
  const shown none = view_frame(dir, cut, 67);
  EXPECT_EQ(none.run.status, 1);
  EXPECT_EQ(none.run.errors, "orvane-view: " + cut + ": no frame 67: it has 67 frames (from 0)\n");
}

// H.264 lets a picture be shown up to 16 frames after it is decoded; no
// Debian encoder reorders as deeply (x264 and x265 build pyramids of one
// level). The depth is in the times here: pictures that are each an IDR
// picture (so that any order decodes), stored in Matroska in the decoding
// order of a four-level pyramid of 16 (16, 8, 4, 2, 1, 3, ...), each shown
// at the time of the number it carries. Frame N is the picture marked N.
TEST(Seek, FindsPresentationOrderInADeepPyramid) {
  const fs::path dir = scratch();
  const int groups = 2, frame_count = 1 + 16 * groups;
  std::vector<image> frames;
  const int pyramid[16] = {16, 8, 4, 2, 1, 3, 6, 5, 7, 12, 10, 9, 11, 14, 13, 15};
  std::vector<int> shown_at{0};
  for (int g = 0; g < groups; ++g) {
    for (const int k : pyramid) {
      shown_at.push_back(16 * g + k);
    }
  }
  frames.reserve(shown_at.size());
  for (const int n : shown_at) {
    frames.push_back(landscape.of_frame(n).upright());
  }
  const std::string intra = dir / "intra.mp4", video = dir / "video.mkv";
  encode_frames(frames, intra, {"-x264-params", "keyint=1"});
  AVFormatContext *input = nullptr, *output = nullptr;
  ASSERT_GE(avformat_open_input(&input, intra.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "matroska", video.c_str()), 0);
  AVStream *stream = avformat_new_stream(output, nullptr);
  avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar);
  stream->codecpar->codec_tag = 0;
  stream->time_base = {1, 5};
  ASSERT_GE(avio_open(&output->pb, video.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(output, nullptr), 0);
  AVPacket *packet = av_packet_alloc();
  // Decoded at k - 4: no picture is shown before it is decoded.
  for (std::int64_t k = 0; av_read_frame(input, packet) >= 0; ++k) {
    packet->pts = shown_at.at(static_cast<std::size_t>(k));
    packet->dts = k - 4;
    packet->duration = 1;
    packet->pos = -1;
    packet->stream_index = 0;
    packet->time_base = stream->time_base;
    av_packet_rescale_ts(packet, {1, 5}, stream->time_base);
    ASSERT_GE(av_interleaved_write_frame(output, packet), 0);
  }
  av_packet_free(&packet);
  av_write_trailer(output);
  avio_closep(&output->pb);
  avformat_free_context(output);
  avformat_close_input(&input);
  for (const int n : {1, 3, 9, 16, 17, 31, 32}) {
    const shown s = view_frame(dir, video, n);
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_TRUE(upright(s.output, landscape.of_frame(n))) << "frame " << n;
  }
  ASSERT_EQ(static_cast<int>(frames.size()), frame_count);
}

// Decoding from a CRA picture, the pictures shown before it (its leading
// pictures, which may be predicted from pictures before it) are not sent
// to the decoder, the reference ones among them included: no pixel would
// tell that they were decoded for nothing, the trace of the packets sent
// does. Three B-frames in a pyramid before each P picture and before the
// CRA picture at frame 20: its leading pictures are 17 to 19, of which 18
// is a reference (RASL_R).
TEST(Seek, SendsNoPacketShownBeforeItsStart) {
  const fs::path dir = scratch();
  for (const std::string container : {"mp4", "mkv"}) {
    const std::string video = dir / ("video." + container);
    run_ffmpeg(dir,
               {"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-frames:v", "30", "-c:v",
                "libx265", "-x265-params",
                "keyint=20:min-keyint=20:scenecut=0:bframes=3:b-adapt=0:log-level=none", video});
    // The fixture: a keyframe at frame 20, a reference picture among the
    // packets after it that are shown before it.
    const std::vector<packet_facts> packets = packets_of(video);
    const auto key = std::find_if(packets.begin() + 1, packets.end(),
                                  [](const packet_facts &p) { return p.key; });
    ASSERT_NE(key, packets.end()) << video;
    const auto at = static_cast<std::size_t>(key - packets.begin());
    ASSERT_EQ(presented_as(packets, at), 20) << video;
    bool leading_reference = false;
    for (std::size_t i = at + 1; i < packets.size() && presented_as(packets, i) < 20; ++i) {
      for (const int type : nal_types(packets[i].data, 4)) {
        leading_reference = leading_reference || type == 9; // RASL_R
      }
    }
    ASSERT_TRUE(leading_reference) << video;
    for (const int n : {19, 20, 21}) {
      const traced t = view_traced(dir, video, n);
      ASSERT_EQ(t.s.run.status, 0) << t.s.run.errors;
      EXPECT_TRUE(same_pixels(t.s.output, ffmpeg_frame(dir, video, n), 2))
          << video << ", frame " << n;
      EXPECT_EQ(t.start, n < 20 ? 0 : 20) << video << ", frame " << n;
      std::vector<int> sent;
      for (const std::int64_t pts : t.sent) {
        const auto p = std::find_if(packets.begin(), packets.end(),
                                    [&](const packet_facts &f) { return f.pts == pts; });
        ASSERT_NE(p, packets.end()) << video << ": pts " << pts;
        sent.push_back(presented_as(packets, static_cast<std::size_t>(p - packets.begin())));
      }
      ASSERT_NE(std::find(sent.begin(), sent.end(), n), sent.end()) << video << ", frame " << n;
      EXPECT_GE(*std::min_element(sent.begin(), sent.end()), t.start)
          << video << ", frame " << n << ": a packet shown before the start is sent";
    }
  }
}

} // namespace
