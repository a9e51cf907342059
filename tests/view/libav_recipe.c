/*
 * The guide's libav recipe as a program: every frame of a video's first
 * video stream decoded, and for each one line, "ORIENTATION TEXT", the
 * orientation frame_orientation() gives and the text frame_matrix() gives
 * for the points reading (y down), "0 -" and the reason for a matrix that is
 * none of the eight. Exits 1 if the video cannot be decoded. It decodes as
 * the guide says, an HEVC packet's facts set as the decoder's
 * reordered_opaque before it is sent.
 * usage: orvane-libav-recipe VIDEO
 */
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "libav_orientation.h"

static int show(const AVStream *stream, const AVFrame *frame, int32_t held[9]) {
  char why[160] = "";
  int32_t copy[9];
  memcpy(copy, held, sizeof copy);
  const int orientation = frame_orientation(stream, frame, copy, why, sizeof why);
  char *text = frame_matrix(stream, frame, held, false, why, sizeof why);
  (void)printf("%d %s%s\n", orientation, text != NULL ? text : "- ", text != NULL ? "" : why);
  free(text);
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    (void)fputs("usage: orvane-libav-recipe VIDEO\n", stderr);
    return 2;
  }
  AVFormatContext *format = NULL;
  if (avformat_open_input(&format, argv[1], NULL, NULL) < 0 ||
      avformat_find_stream_info(format, NULL) < 0) {
    (void)fprintf(stderr, "orvane-libav-recipe: %s: cannot be read\n", argv[1]);
    return 1;
  }
  const AVCodec *codec = NULL;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext *decoder = index < 0 ? NULL : avcodec_alloc_context3(codec);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  int status = decoder == NULL || packet == NULL || frame == NULL ||
               avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) < 0 ||
               avcodec_open2(decoder, codec, NULL) < 0;
  int32_t held[9] = {0};
  int draining = 0;
  while (status == 0) {
    if (!draining) {
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        draining = 1;
        status = avcodec_send_packet(decoder, NULL) < 0;
      } else {
        if (packet->stream_index == index) {
          /* The HEVC packet's facts, handed back on its frame. */
          if (decoder->codec_id == AV_CODEC_ID_HEVC) {
            decoder->reordered_opaque = hevc_packet_facts(format->streams[index]->codecpar, packet);
          }
          status = avcodec_send_packet(decoder, packet) < 0;
        }
        av_packet_unref(packet);
      }
    }
    int got = 0;
    while (status == 0 && (got = avcodec_receive_frame(decoder, frame)) == 0) {
      status = show(format->streams[index], frame, held);
      av_frame_unref(frame);
    }
    if (status == 0 && got == AVERROR_EOF) {
      break;
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  if (status != 0) {
    (void)fprintf(stderr, "orvane-libav-recipe: %s: cannot be decoded\n", argv[1]);
  }
  return status;
}
