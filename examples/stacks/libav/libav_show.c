/*
 * A video's frame shown upright with libav (FFmpeg's libraries): decoded
 * by libavcodec as stored, turned to RGB by libswscale, M from the guide's
 * frame_matrix (the track matrix, or a display orientation message held
 * across frames) drawn by cairo (the points reading) and written as PNG.
 * With a frame of another shape, the picture is letterboxed.
 *   libav_show [--frame N] IN OUT.png [WIDTHxHEIGHT]
 */
#define _POSIX_C_SOURCE 200809L /* newlocale, uselocale: only before any #include */
#include <libswscale/swscale.h>
#include <locale.h>
#include <stdio.h>

#include "cairo_points.h"
#include "letterbox.h"
#include "libav_orientation.h"
#include "read_matrix.h"

/* Frame N (0 the first) of the first video stream as stored, and its M
 * into m; 'held' follows the display orientation messages over the frames
 * before it. M is made and read in the C numeric locale, whatever the
 * process has set. Returns the frame, or NULL with the reason in 'why'. */
static AVFrame *frame_at(AVFormatContext *format, long wanted, double m[9], char *why,
                         size_t why_size) {
  const AVCodec *codec = NULL;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVStream *stream = index < 0 ? NULL : format->streams[index];
  AVCodecContext *decoder = index < 0 ? NULL : avcodec_alloc_context3(codec);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  int result = decoder == NULL || packet == NULL || frame == NULL || c == (locale_t)0 ||
                       avcodec_parameters_to_context(decoder, stream->codecpar) < 0 ||
                       avcodec_open2(decoder, codec, NULL) < 0
                   ? -1
                   : 1; /* 1: not there yet */
  (void)snprintf(why, why_size, "no frame %ld of a video to decode", wanted);
  int32_t held[9] = {0}; /* no message yet */
  bool draining = false;
  for (long n = 0; result == 1;) {
    if (!draining && av_read_frame(format, packet) < 0) {
      draining = true;
      avcodec_send_packet(decoder, NULL); /* the frames held back */
    } else if (!draining && packet->stream_index == index) {
      if (decoder->codec_id == AV_CODEC_ID_HEVC) { /* the packet's facts, back on its frame */
        decoder->reordered_opaque = hevc_packet_facts(stream->codecpar, packet);
      }
      result = avcodec_send_packet(decoder, packet) < 0 ? -1 : 1;
    }
    av_packet_unref(packet);
    int got = 0;
    while (result == 1 && (got = avcodec_receive_frame(decoder, frame)) == 0) {
      const locale_t previous = uselocale(c);
      char *text = frame_matrix(stream, frame, held, false, why, why_size);
      result = text == NULL ? -1 : n++ < wanted ? 1 : read_matrix(text, m);
      uselocale(previous);
      if (text != NULL && result < 0) {
        (void)snprintf(why, why_size, "not nine numbers: '%s'", text);
      }
      free(text);
      if (result == 1) {
        av_frame_unref(frame);
      }
    }
    result =
        result == 1 && (draining || got != AVERROR(EAGAIN)) ? -1 : result; /* ended, or failed */
  }
  if (c != (locale_t)0) {
    freelocale(c);
  }
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  if (result != 0) {
    av_frame_free(&frame);
    return NULL;
  }
  return frame;
}

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  if (*end != 'x') {
    return false;
  }
  const long h = strtol(end + 1, &end, 10);
  if (*end != '\0' || w < 1 || h < 1 || w > 65535 || h > 65535) {
    return false;
  }
  *width = (int)w;
  *height = (int)h;
  return true;
}

int main(int argc, char **argv) {
  const bool numbered = argc > 2 && strcmp(argv[1], "--frame") == 0;
  char *end = NULL, why[160];
  const long wanted = numbered ? strtol(argv[2], &end, 10) : 0;
  char **args = argv + (numbered ? 2 : 0); /* IN OUT [WIDTHxHEIGHT] from args[1] */
  const int count = argc - (numbered ? 2 : 0);
  int width = 0, height = 0;
  if ((numbered && (*end != '\0' || wanted < 0)) || count < 3 || count > 4 ||
      (count == 4 && !frame_size(args[3], &width, &height))) {
    (void)fputs("usage: libav_show [--frame N] IN OUT.png [WIDTHxHEIGHT]\n", stderr);
    return 2;
  }
  AVFormatContext *format = NULL;
  AVFrame *frame = NULL;
  double m[9];
  if (avformat_open_input(&format, args[1], NULL, NULL) < 0 ||
      avformat_find_stream_info(format, NULL) < 0) {
    (void)snprintf(why, sizeof why, "cannot be read");
  } else {
    frame = frame_at(format, wanted, m, why, sizeof why);
  }
  avformat_close_input(&format);
  if (frame == NULL) {
    (void)fprintf(stderr, "libav_show: %s: %s\n", args[1], why);
    return 1;
  }
  /* The stored frame as cairo's native-endian 0RGB words, pixel for pixel. */
  const int w = frame->width, h = frame->height;
  cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  uint8_t *rows[1] = {cairo_image_surface_get_data(picture)};
  const int strides[1] = {cairo_image_surface_get_stride(picture)};
  struct SwsContext *rgb =
      sws_getContext(w, h, frame->format, w, h, AV_PIX_FMT_RGB32, SWS_POINT, NULL, NULL, NULL);
  if (rgb == NULL || sws_scale(rgb, (const uint8_t *const *)frame->data, frame->linesize, 0, h,
                               rows, strides) != h) {
    (void)fprintf(stderr, "libav_show: %s: the frame cannot be turned to RGB\n", args[1]);
    return 1;
  }
  cairo_surface_mark_dirty(picture);
  sws_freeContext(rgb);
  av_frame_free(&frame);
  const bool quarter = m[0] == 0; /* M sends x to y: the upright size is h x w */
  width = count == 4 ? width : quarter ? h : w;
  height = count == 4 ? height : quarter ? w : h;
  /* M has no fit, so it only turns and mirrors and spans any box of the
   * upright shape: frame_fit's letterbox box for a call with no fit (its
   * lookup case) serves the points reading too. */
  const struct frame_fit f = frame_fit(w, h, quarter ? 90 : 0, width, height, true, false);

  cairo_surface_t *shown = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t *cr = cairo_create(shown);
  cairo_set_source_rgb(cr, 0, 0, 0); /* black where the picture does not reach */
  cairo_paint(cr);
  cairo_matrix_t matrix;
  points_matrix(&matrix, m, w, h, f.width, f.height);
  cairo_translate(cr, f.x, f.y);
  cairo_transform(cr, &matrix);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD); /* no dark seam at the edges */
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  const cairo_status_t written = cairo_surface_write_to_png(shown, args[2]);
  cairo_destroy(cr);
  cairo_surface_destroy(shown);
  cairo_surface_destroy(picture);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
