/*
 * orvane-view's video input: one frame decoded with libavcodec and turned
 * into RGB with libswscale, the display matrix that says how to show it,
 * and the shape of its pixels.
 */
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "view.h"

struct video {
  const char *path;
  AVFormatContext *format;
  AVCodecContext *decoder;
  AVPacket *packet;
  AVFrame *frame;
  int stream;
  int32_t message[9]; /* the last display orientation message's matrix */
  bool has_message;
};

static void fail(const struct video *v, const char *what, int code) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = "";
  (void)av_strerror(code, reason, sizeof reason);
  (void)fprintf(stderr, "orvane-view: %s: %s: %s\n", v->path, what, reason);
}

/* The format of the file's content, by its first bytes only: libavformat
 * would also guess from the file's name. NULL if none is known. */
static const AVInputFormat *content_format(const char *path) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    return NULL;
  }
  unsigned char start[4096 + AVPROBE_PADDING_SIZE] = {0};
  AVProbeData probe = {"", start, (int)fread(start, 1, 4096, in), NULL};
  (void)fclose(in);
  int score = 0;
  const AVInputFormat *format = av_probe_input_format3(&probe, 1, &score);
  return score > AVPROBE_SCORE_EXTENSION ? format : NULL;
}

/* Opens the file and the decoder of its video stream. */
static int open_video(struct video *v) {
  const AVInputFormat *format = content_format(v->path);
  if (format == NULL) {
    fail(v, "neither a JPEG nor a video that libavformat reads", AVERROR_INVALIDDATA);
    return -1;
  }
  int code = avformat_open_input(&v->format, v->path, format, NULL);
  if (code < 0) {
    char what[200];
    (void)snprintf(what, sizeof what, "%s, but truncated or corrupt", format->long_name);
    fail(v, what, code);
    return -1;
  }
  code = avformat_find_stream_info(v->format, NULL);
  if (code < 0) {
    fail(v, "not a readable video", code);
    return -1;
  }
  v->stream = av_find_best_stream(v->format, AVMEDIA_TYPE_VIDEO, -1, -1, NULL, 0);
  if (v->stream < 0) {
    (void)fprintf(stderr, "orvane-view: %s: no video stream\n", v->path);
    return -1;
  }
  const AVCodecParameters *parameters = v->format->streams[v->stream]->codecpar;
  if (parameters->width > view_max_side || parameters->height > view_max_side) {
    (void)fprintf(stderr, "orvane-view: %s: %dx%d is larger than %dx%d\n", v->path,
                  parameters->width, parameters->height, view_max_side, view_max_side);
    return -1;
  }
  const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == NULL) {
    (void)fprintf(stderr, "orvane-view: %s: no decoder for its %s video\n", v->path,
                  avcodec_get_name(parameters->codec_id));
    return -1;
  }
  v->decoder = avcodec_alloc_context3(codec);
  v->packet = av_packet_alloc();
  v->frame = av_frame_alloc();
  if (v->decoder == NULL || v->packet == NULL || v->frame == NULL) {
    (void)fprintf(stderr, "orvane-view: out of memory\n");
    return -1;
  }
  code = avcodec_parameters_to_context(v->decoder, parameters);
  /* A damaged stream is an error, not a picture with grey or green rows. */
  v->decoder->err_recognition |= AV_EF_EXPLODE;
  if (code >= 0) {
    code = avcodec_open2(v->decoder, codec, NULL);
  }
  if (code < 0) {
    fail(v, "cannot decode its video", code);
    return -1;
  }
  return 0;
}

/* Decodes up to frame 'wanted', which is then in v->frame. Returns the
 * number of frames decoded (wanted + 1 if it is there), or -1. */
static int decode_to(struct video *v, int wanted) {
  int decoded = 0;
  bool draining = false;
  for (;;) {
    int code = avcodec_receive_frame(v->decoder, v->frame);
    if (code == 0) {
      if (v->frame->decode_error_flags != 0 || (v->frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        (void)fprintf(stderr, "orvane-view: %s: frame %d is corrupt\n", v->path, decoded);
        return -1;
      }
      /* A message comes with one picture, often the first only, and holds
       * for the pictures after it until another comes, as the ffmpeg
       * program applies it. */
      const AVFrameSideData *side = av_frame_get_side_data(v->frame, AV_FRAME_DATA_DISPLAYMATRIX);
      if (side != NULL && side->size >= sizeof v->message) {
        memcpy(v->message, side->data, sizeof v->message);
        v->has_message = true;
      }
      if (decoded++ == wanted) {
        return decoded;
      }
      av_frame_unref(v->frame);
      continue;
    }
    if (code == AVERROR_EOF) {
      return decoded;
    }
    if (code != AVERROR(EAGAIN)) {
      fail(v, "truncated or corrupt", code);
      return -1;
    }
    if (draining) {
      return decoded;
    }
    code = av_read_frame(v->format, v->packet);
    if (code == AVERROR_EOF) {
      draining = true;
      code = avcodec_send_packet(v->decoder, NULL);
    } else if (code >= 0 && v->packet->stream_index != v->stream) {
      av_packet_unref(v->packet);
      continue;
    } else if (code >= 0 && (v->packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
      (void)fprintf(stderr, "orvane-view: %s: truncated or corrupt: frame %d's data is cut short\n",
                    v->path, decoded);
      return -1;
    } else if (code >= 0) {
      code = avcodec_send_packet(v->decoder, v->packet);
      av_packet_unref(v->packet);
    }
    if (code < 0) {
      fail(v, "truncated or corrupt", code);
      return -1;
    }
  }
}

/* The matrix of the display orientation message in the stream that holds
 * for the frame, if there is one, else the stream's (from the container),
 * else none: the message wins, as in FFmpeg (see docs/orientations.md). */
static const int32_t *display_matrix(const struct video *v) {
  if (v->has_message) {
    return v->message;
  }
  size_t size = 0;
  const uint8_t *data =
      av_stream_get_side_data(v->format->streams[v->stream], AV_PKT_DATA_DISPLAYMATRIX, &size);
  return data != NULL && size >= 9 * sizeof(int32_t) ? (const int32_t *)(const void *)data : NULL;
}

/* The frame as 8-bit RGB, rows top first. */
static int to_rgb(const struct video *v, struct view_image *picture) {
  const AVFrame *f = v->frame;
  struct SwsContext *scale = sws_getContext(
      f->width, f->height, (enum AVPixelFormat)f->format, f->width, f->height, AV_PIX_FMT_RGB24,
      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, NULL, NULL, NULL);
  picture->width = f->width;
  picture->height = f->height;
  picture->rgb = malloc((size_t)f->width * (size_t)f->height * 3);
  if (scale == NULL || picture->rgb == NULL) {
    (void)fprintf(stderr, "orvane-view: %s: cannot convert its frames to RGB\n", v->path);
    sws_freeContext(scale);
    free(picture->rgb);
    picture->rgb = NULL;
    return -1;
  }
  uint8_t *rows[1] = {picture->rgb};
  const int strides[1] = {f->width * 3};
  (void)sws_scale(scale, (const uint8_t *const *)f->data, f->linesize, 0, f->height, rows, strides);
  sws_freeContext(scale);
  return 0;
}

int view_read_video(const char *path, int frame, struct view_image *picture, int *orientation,
                    double *display_aspect) {
  /* FFmpeg's own log would add lines of its own to the one-line reasons. */
  av_log_set_level(AV_LOG_QUIET);
  struct video v = {path, NULL, NULL, NULL, NULL, -1, {0}, false};
  int status = -1;
  picture->rgb = NULL;
  if (open_video(&v) != 0) {
    goto done;
  }
  const int decoded = decode_to(&v, frame);
  if (decoded < 0) {
    goto done;
  }
  if (decoded == 0) {
    (void)fprintf(stderr, "orvane-view: %s: truncated or corrupt: not one frame decodes\n", path);
    goto done;
  }
  if (decoded <= frame) {
    (void)fprintf(stderr, "orvane-view: %s: no frame %d: it has %d frame%s (from 0)\n", path, frame,
                  decoded, decoded == 1 ? "" : "s");
    goto done;
  }
  const int32_t *matrix = display_matrix(&v);
  char why[200] = "";
  *orientation = matrix == NULL ? 1 : view_matrix_orientation(matrix, why, sizeof why);
  if (*orientation == 0) {
    (void)fprintf(stderr, "orvane-view: %s: %s\n", path, why);
    goto done;
  }
  const AVRational sample =
      av_guess_sample_aspect_ratio(v.format, v.format->streams[v.stream], v.frame);
  *display_aspect = (double)v.frame->width / v.frame->height;
  if (sample.num > 0 && sample.den > 0) {
    *display_aspect *= (double)sample.num / sample.den;
  }
  status = to_rgb(&v, picture);
done:
  av_frame_free(&v.frame);
  av_packet_free(&v.packet);
  avcodec_free_context(&v.decoder);
  avformat_close_input(&v.format);
  return status;
}
