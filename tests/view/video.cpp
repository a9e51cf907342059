/*
 * Turns a stored picture into lossless H.264 test videos by running the ffmpeg program, and reads
 * frames and orientations back for comparison. A video's orientation takes one of two paths: a
 * display orientation message, whose options come from the guide's vocabulary table, or a track
 * matrix computed from the EXIF definitions and added while copying an MP4 through libavformat.
 * Hand-built SEI units draw on the same table lookup, so filter and bytes ask for the same turn
 * and flip. Making a video throws when a tool fails, while the reading helpers that run a program
 * record a test failure and carry on.
 */
#include "video.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "docs/vocabulary_table.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

namespace orvane_view_test {

// Repeats one picture and hands over to encode_frames, so 'frames' must be at least 1: an empty
// list throws there.
void encode(const image &stored, const std::string &path, int frames,
            const std::vector<std::string> &extra) {
  encode_frames(std::vector<image>(static_cast<std::size_t>(frames), stored), path, extra);
}

// Writes the frames back to back into PATH.rgb, has ffmpeg encode that file, and removes it once
// ffmpeg succeeds; ffmpeg's messages go to PATH.log.
void encode_frames(const std::vector<image> &frames, const std::string &path,
                   const std::vector<std::string> &extra) {
  // The first frame's size is given to ffmpeg for all of them. Raw video has no header, so ffmpeg
  // cuts the file every width * height * 3 bytes, and a frame of another size would shift those
  // after it.
  const image &stored = frames.at(0);
  const std::string raw = path + ".rgb";
  std::vector<std::uint8_t> bytes;
  for (const image &frame : frames) {
    bytes.insert(bytes.end(), frame.pixels.begin(), frame.pixels.end());
  }
  write_file(raw, bytes);
  // 4:4:4 and lossless, so that the colours of small cells survive; one
  // thread, since x264 writes its count of threads into the stream, and the
  // kit's files must not differ from machine to machine.
  std::vector<std::string> words{ORVANE_FFMPEG,
                                 "-nostdin",
                                 "-v",
                                 "error",
                                 "-y",
                                 "-f",
                                 "rawvideo",
                                 "-pix_fmt",
                                 "rgb24",
                                 "-s",
                                 std::to_string(stored.width) + "x" + std::to_string(stored.height),
                                 "-r",
                                 "5",
                                 "-i",
                                 raw,
                                 "-c:v",
                                 "libx264",
                                 "-pix_fmt",
                                 "yuv444p",
                                 "-qp",
                                 "0",
                                 "-threads",
                                 "1"};
  // ffmpeg applies options to the next file named, so these must stand after the input and before
  // the output's path.
  words.insert(words.end(), extra.begin(), extra.end());
  words.push_back(path);
  const run_result r = run_program(words, path + ".log");
  if (r.status != 0) {
    throw std::runtime_error("ffmpeg could not make " + path + ": " + r.errors);
  }
  (void)std::remove(raw.c_str());
}

// Looks the value up in the table, read once and kept, and parses the first spelling in its cell:
// "rotate=90:flip=horizontal" would give anticlockwise 90 and flip "horizontal". Without a flip
// option, flip stays "0". A value absent from the table throws.
message message_for(int value) {
  static const auto cells = orvane_vocabulary::column_by_value(
      orvane_vocabulary::vocabulary_table(), "H.264 h264_metadata");
  message m;
  m.options = orvane_vocabulary::spellings(cells.at(value)).front();
  for (const std::string &option : orvane_vocabulary::split(m.options, ':')) {
    const auto equals = option.find('=');
    const std::string key = option.substr(0, equals);
    const std::string given = equals == std::string::npos ? "" : option.substr(equals + 1);
    if (key == "rotate") {
      m.anticlockwise = std::stoi(given);
    } else if (key == "flip") {
      m.flip = given;
    } else {
      throw std::runtime_error("not an h264_metadata option: " + option);
    }
  }
  return m;
}

std::vector<std::string> message_filter(int value) {
  return {"-bsf:v", "h264_metadata=display_orientation=insert:" + message_for(value).options};
}

// For a half turn of a 4x2 frame, d is -1, 0, 0, -1: a and dd become -65536, and the offsets 4 and
// 2 become 262144 and 131072. Entries are 16.16 fixed point, except the last column's 2.30, where
// 1 << 30 is one. Sides must stay below 32768, or an offset overflows 32 bits.
display_matrix matrix_for(int value, int width, int height) {
  const auto d =
      orvane_test::exif_display_matrix(exif_definitions.at(static_cast<std::size_t>(value)));
  // The display map acts on (p, q): p' = d0 p + d1 q, q' = d2 p + d3 q; in
  // the track matrix's terms p' = a p + c q + x and q' = b p + d q + y.
  const std::int32_t one = 1 << 16;
  const int a = d[0], c = d[1], b = d[2], dd = d[3];
  // The offset that keeps the shown frame at 0..width and 0..height.
  const auto least = [](int along_p, int along_q, int w, int h) {
    // The smallest coordinate among the frame's four mapped corners; negated, it moves the frame
    // back to start at 0. With p' = -q and a height of 2, the least is -2 and the offset 2.
    return std::min({0, along_p * w, along_q * h, along_p * w + along_q * h});
  };
  return {a * one,
          b * one,
          0,
          c * one,
          dd * one,
          0,
          -least(a, c, width, height) * one,
          -least(b, dd, width, height) * one,
          1 << 30};
}

// Copies the packets without decoding them, so the pictures in 'out' are exactly those of 'in'.
void with_track_matrix(const std::string &in, const std::string &out,
                       const display_matrix &matrix) {
  AVFormatContext *input = nullptr, *output = nullptr;
  if (avformat_open_input(&input, in.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(input, nullptr) < 0) {
    throw std::runtime_error("libavformat cannot read " + in);
  }
  if (avformat_alloc_output_context2(&output, nullptr, "mp4", out.c_str()) < 0) {
    throw std::runtime_error("libavformat has no MP4 muxer");
  }
  // Output streams are made in the input's order, so a packet's stream_index fits both files.
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream *stream = avformat_new_stream(output, nullptr);
    avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar);
    // Zero lets the MP4 muxer choose its own tag instead of inheriting the input container's.
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[i]->time_base;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // The stream owns this buffer. It must be filled before avformat_write_header, since the
      // muxer takes the track's matrix from it.
      auto *data = reinterpret_cast<std::int32_t *>(
          av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix));
      std::memcpy(data, matrix.data(), sizeof matrix);
    }
  }
  if (avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(output, nullptr) < 0) {
    throw std::runtime_error("libavformat cannot write " + out);
  }
  AVPacket *packet = av_packet_alloc();
  while (av_read_frame(input, packet) >= 0) {
    // Writing the header may change the output's time base, so timestamps are converted with the
    // value found now, not the one copied above.
    av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                         output->streams[packet->stream_index]->time_base);
    packet->pos = -1;
    // This call takes over the packet's data and leaves the packet blank, ready for the next read.
    if (av_interleaved_write_frame(output, packet) < 0) {
      throw std::runtime_error("libavformat cannot write " + out);
    }
  }
  av_packet_free(&packet);
  // The trailer completes the MP4's index, so it must be written while the output file is still
  // open.
  av_write_trailer(output);
  avio_closep(&output->pb);
  avformat_free_context(output);
  avformat_close_input(&input);
}

// Collects the message as single bits, packs them into bytes, then escapes them behind the start
// code and header. An H.264 turn of 90 without flip, period 1, gives the payload 47, 3, 0x08,
// 0x00, 0x09, 0x80; a cancel gives 47, 1, 0xC0, 0x80, and its value is not looked up.
std::vector<std::uint8_t> sei_unit(const written_message &m, bool hevc) {
  std::vector<int> bits;
  const auto put = [&bits](unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      bits.push_back(static_cast<int>((v >> i) & 1U));
    }
  };
  put(m.cancel ? 1 : 0, 1); // display_orientation_cancel_flag
  if (!m.cancel) {
    const message turn = message_for(m.value);
    put(turn.flip == "horizontal" ? 1 : 0, 1); // hor_flip
    put(turn.flip == "vertical" ? 1 : 0, 1);   // ver_flip
    // The turn in units of 1/65536 of a circle: 90 degrees is 16384, 270 is 49152.
    put(static_cast<unsigned>(turn.anticlockwise * 65536 / 360), 16);
    if (hevc) {
      put(m.period != 0 ? 1 : 0, 1); // display_orientation_persistence_flag
    } else {
      int length = 0; // ue(v): length - 1 zeros, then period + 1 in length bits
      // Counts the bits of period + 1: period 1 gives 2, length 2, written 010; period 0 gives the
      // single bit 1.
      while ((m.period + 1) >> length != 0) {
        ++length;
      }
      put(0, length - 1);
      put(m.period + 1, length);
      put(0, 1); // display_orientation_extension_flag
    }
  }
  // The bits so far never fill whole bytes (1 for a cancel, 20 for HEVC, an odd count for H.264),
  // so this one is needed in each case.
  put(1, 1); // the payload's alignment: a one, then zeros
  while (bits.size() % 8 != 0) {
    put(0, 1);
  }
  // The size counts the message's bytes before escaping, without the trailing byte; it is small
  // enough for one byte.
  std::vector<std::uint8_t> payload{47, static_cast<std::uint8_t>(bits.size() / 8)};
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    int byte = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      byte = byte << 1 | bits[i + k];
    }
    payload.push_back(static_cast<std::uint8_t>(byte));
  }
  payload.push_back(0x80); // rbsp_trailing_bits
  // H.264's header byte 6; HEVC's two bytes, type 39 and temporal id 0.
  std::vector<std::uint8_t> unit{0, 0, 1};
  const std::vector<std::uint8_t> header =
      hevc ? std::vector<std::uint8_t>{39 << 1, 1} : std::vector<std::uint8_t>{6};
  unit.insert(unit.end(), header.begin(), header.end());
  int zeros = 0;
  for (const std::uint8_t byte : payload) {
    // Two zeros followed by a byte of 3 or less could pass for a start code, so a 3 goes between:
    // 0, 0, 0 becomes 0, 0, 3, 0. The start code itself is already in place and stays unescaped.
    if (zeros >= 2 && byte <= 3) {
      unit.push_back(3); // emulation prevention
      zeros = 0;
    }
    unit.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return unit;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

::testing::AssertionResult same_pixels(const image &a, const image &b, int tolerance) {
  // Sizes are compared first, so that one index serves both pixel arrays below.
  if (a.width != b.width || a.height != b.height) {
    return ::testing::AssertionFailure()
           << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    differ += std::abs(a.pixels[i] - b.pixels[i]) > tolerance;
  }
  if (differ != 0) {
    return ::testing::AssertionFailure()
           << differ << " of " << a.pixels.size() << " samples differ";
  }
  return ::testing::AssertionSuccess();
}

image ffmpeg_frame(const std::filesystem::path &dir, const std::string &video, int n) {
  const std::string output = dir / ("ffmpeg-" + std::to_string(n) + ".png");
  // -noautorotate keeps ffmpeg from applying the video's own orientation. The backslash keeps the
  // comma inside eq() from ending the filter, and passthrough stops ffmpeg from filling the time
  // before frame n with duplicates.
  const run_result r = run_program(
      {ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-noautorotate", "-i", video, "-vf",
       "select=eq(n\\," + std::to_string(n) + ")", "-vsync", "passthrough", "-frames:v", "1",
       "-sws_flags", "bicubic+accurate_rnd+full_chroma_int", "-pix_fmt", "rgb24", output},
      (dir / "ffmpeg.txt").string());
  EXPECT_EQ(r.status, 0) << r.errors;
  return r.status == 0 ? read_png(output) : image{};
}

run_result run_libav_recipe(const std::filesystem::path &dir, const std::string &video) {
  std::vector<std::string> words;
  // The launcher may be several words; it is split at white space alone, so quotes in it have no
  // effect.
  std::istringstream launcher(ORVANE_LIBAV_RECIPE);
  for (std::string word; launcher >> word;) {
    words.push_back(word);
  }
  words.push_back(video);
  return run_program(words, (dir / "recipe.txt").string());
}

// The recipe's output is read from r.errors, one integer a line. A failed run is recorded but its
// text is still parsed, and a line not starting with a number makes std::stoi throw.
std::vector<int> recipe_orientations(const std::filesystem::path &dir, const std::string &video) {
  const run_result r = run_libav_recipe(dir, video);
  EXPECT_EQ(r.status, 0) << r.errors;
  std::vector<int> found;
  std::istringstream lines(r.errors);
  for (std::string line; std::getline(lines, line);) {
    found.push_back(std::stoi(line));
  }
  return found;
}

} // namespace orvane_view_test
