#include "video.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orvane_view_test {

void encode(const image &stored, const std::string &path, int frames,
            const std::vector<std::string> &extra) {
  encode_frames(std::vector<image>(static_cast<std::size_t>(frames), stored), path, extra);
}

void encode_frames(const std::vector<image> &frames, const std::string &path,
                   const std::vector<std::string> &extra) {
  const image &stored = frames.at(0);
  const std::string raw = path + ".rgb";
  std::vector<std::uint8_t> bytes;
  for (const image &frame : frames) {
    bytes.insert(bytes.end(), frame.pixels.begin(), frame.pixels.end());
  }
  write_file(raw, bytes);
  // 4:4:4 and lossless, so that the colours of small cells survive.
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
                                 "0"};
  words.insert(words.end(), extra.begin(), extra.end());
  words.push_back(path);
  const run_result r = run_program(words, path + ".log");
  if (r.status != 0) {
    throw std::runtime_error("ffmpeg could not make " + path + ": " + r.errors);
  }
  (void)std::remove(raw.c_str());
}

const message &message_for(int value) {
  static const message messages[9] = {
      {0, "0"},           {0, "0"},   {0, "horizontal"},   {180, "0"}, {0, "vertical"},
      {90, "horizontal"}, {270, "0"}, {270, "horizontal"}, {90, "0"}};
  if (value < 0 || value > 8) {
    throw std::out_of_range("no EXIF orientation " + std::to_string(value));
  }
  return messages[value];
}

std::vector<std::string> message_filter(int value) {
  const message &m = message_for(value);
  return {"-bsf:v", "h264_metadata=display_orientation=insert:rotate=" +
                        std::to_string(m.anticlockwise) + ":flip=" + m.flip};
}

display_matrix matrix_for(int value, int width, int height) {
  const auto d =
      orvane_test::exif_display_matrix(exif_definitions.at(static_cast<std::size_t>(value)));
  // The display map acts on (p, q): p' = d0 p + d1 q, q' = d2 p + d3 q; in
  // the track matrix's terms p' = a p + c q + x and q' = b p + d q + y.
  const std::int32_t one = 1 << 16;
  const int a = d[0], c = d[1], b = d[2], dd = d[3];
  // The offset that keeps the shown frame at 0..width and 0..height.
  const auto least = [](int along_p, int along_q, int w, int h) {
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
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream *stream = avformat_new_stream(output, nullptr);
    avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar);
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[i]->time_base;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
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
    av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                         output->streams[packet->stream_index]->time_base);
    packet->pos = -1;
    if (av_interleaved_write_frame(output, packet) < 0) {
      throw std::runtime_error("libavformat cannot write " + out);
    }
  }
  av_packet_free(&packet);
  av_write_trailer(output);
  avio_closep(&output->pb);
  avformat_free_context(output);
  avformat_close_input(&input);
}

} // namespace orvane_view_test
