/*
 * A copy of an MP4 whose video track carries the given track matrix,
 * through libavformat's muxer, which stores the nine numbers as given:
 *   orvane-track-matrix IN.mp4 OUT.mp4 A B U C D V X Y W
 * The numbers are in FFmpeg's order, a b u / c d v / x y w.
 */
#include <libavformat/avformat.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int stop(const char *what) {
  (void)fprintf(stderr, "orvane-track-matrix: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 12) {
    return stop("usage: orvane-track-matrix IN.mp4 OUT.mp4 A B U C D V X Y W");
  }
  int32_t matrix[9];
  for (int i = 0; i < 9; ++i) {
    matrix[i] = (int32_t)strtol(argv[3 + i], NULL, 10);
  }
  AVFormatContext *input = NULL, *output = NULL;
  if (avformat_open_input(&input, argv[1], NULL, NULL) < 0 ||
      avformat_find_stream_info(input, NULL) < 0) {
    return stop("the input cannot be read");
  }
  if (avformat_alloc_output_context2(&output, NULL, "mp4", argv[2]) < 0) {
    return stop("no MP4 muxer");
  }
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream *stream = avformat_new_stream(output, NULL);
    if (stream == NULL ||
        avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) < 0) {
      return stop("no stream");
    }
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[i]->time_base;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      uint8_t *data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix);
      if (data == NULL) {
        return stop("no side data");
      }
      memcpy(data, matrix, sizeof matrix);
    }
  }
  if (avio_open(&output->pb, argv[2], AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(output, NULL) < 0) {
    return stop("the output cannot be written");
  }
  AVPacket *packet = av_packet_alloc();
  while (packet != NULL && av_read_frame(input, packet) >= 0) {
    av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                         output->streams[packet->stream_index]->time_base);
    packet->pos = -1;
    if (av_interleaved_write_frame(output, packet) < 0) {
      return stop("a packet cannot be written");
    }
  }
  av_packet_free(&packet);
  av_write_trailer(output);
  avio_closep(&output->pb);
  avformat_free_context(output);
  avformat_close_input(&input);
  return 0;
}
