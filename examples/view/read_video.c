/*
 * orvane-view's video input: one frame decoded with libavcodec and turned
 * into RGB with libswscale, the display matrix that says how to show it,
 * and the shape of its pixels.
 */
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "h264_units.h"
#include "view.h"

/* What the demuxer says of one packet, kept until its frame comes out of
 * the decoder (frames come out in presentation order, packets go in in
 * decoding order). */
struct packet_facts {
  int64_t pts;
  int64_t dts;
  struct h264_unit unit;
  int64_t number; /* sent as the packet's pts, so that its frame is found
                   * again, also in a raw stream without times */
};

enum { facts_kept = 64 };

struct video {
  const char *path;
  AVFormatContext *format;
  AVCodecContext *decoder;
  AVPacket *packet;
  AVFrame *frame;
  int stream;
  int length_size; /* H.264's NAL length field, 0 for start codes */
  bool h264;
  struct packet_facts sent[facts_kept]; /* the last packets sent */
  int sent_count;
  int64_t numbered;
  int first_frame;    /* the number of the first frame out of the decoder */
  int32_t message[9]; /* the display orientation message that holds */
  bool has_message;
  bool message_lapses; /* repetition period 0: this picture only */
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

/* libavformat's still pictures (png_pipe, bmp_pipe, ...): a video of one
 * frame to it, but a photo whose orientation the viewer would not read. */
static bool is_still_picture(const AVInputFormat *format) {
  const size_t length = strlen(format->name);
  return strcmp(format->name, "image2") == 0 ||
         (length > 5 && strcmp(format->name + length - 5, "_pipe") == 0 &&
          strcmp(format->name, "yuv4mpegpipe") != 0);
}

/* The declared size, refused past the limit: checked as soon as the
 * demuxer gives it, since opening a decoder for a frame too large for
 * libavcodec sets it to 0x0 and the file would then seem corrupt. */
static int check_size(const struct video *v, int width, int height) {
  if (width > view_max_side || height > view_max_side) {
    (void)fprintf(stderr, "orvane-view: %s: %dx%d is larger than %dx%d\n", v->path, width, height,
                  view_max_side, view_max_side);
    return -1;
  }
  return 0;
}

/* Opens the file and finds its video stream. */
static int open_input(struct video *v) {
  const AVInputFormat *format = content_format(v->path);
  if (format == NULL) {
    fail(v, "neither a JPEG, HEIF or AVIF photo nor a video that libavformat reads",
         AVERROR_INVALIDDATA);
    return -1;
  }
  if (is_still_picture(format)) {
    (void)fprintf(stderr,
                  "orvane-view: %s: a still picture (%s): orvane-view reads JPEG, HEIF and "
                  "AVIF photos and videos only\n",
                  v->path, format->long_name);
    return -1;
  }
  int code = avformat_open_input(&v->format, v->path, format, NULL);
  if (code < 0) {
    char what[200];
    (void)snprintf(what, sizeof what, "%s, but truncated or corrupt", format->long_name);
    fail(v, what, code);
    return -1;
  }
  for (unsigned i = 0; i < v->format->nb_streams; ++i) {
    const AVCodecParameters *declared = v->format->streams[i]->codecpar;
    if (declared->codec_type == AVMEDIA_TYPE_VIDEO &&
        check_size(v, declared->width, declared->height) != 0) {
      return -1;
    }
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
  return check_size(v, parameters->width, parameters->height);
}

/* Opens the file and the decoder of its video stream. */
static int open_video(struct video *v) {
  if (open_input(v) != 0) {
    return -1;
  }
  const AVCodecParameters *parameters = v->format->streams[v->stream]->codecpar;
  const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == NULL) {
    (void)fprintf(stderr, "orvane-view: %s: no decoder for its %s video\n", v->path,
                  avcodec_get_name(parameters->codec_id));
    return -1;
  }
  v->h264 = parameters->codec_id == AV_CODEC_ID_H264;
  v->length_size = h264_length_size(parameters->extradata, (size_t)parameters->extradata_size);
  v->decoder = avcodec_alloc_context3(codec);
  v->packet = av_packet_alloc();
  v->frame = av_frame_alloc();
  if (v->decoder == NULL || v->packet == NULL || v->frame == NULL) {
    (void)fprintf(stderr, "orvane-view: out of memory\n");
    return -1;
  }
  const int code = avcodec_parameters_to_context(v->decoder, parameters);
  if (code < 0) {
    fail(v, "cannot decode its video", code);
    return -1;
  }
  /* A damaged stream is an error, not a picture with grey or green rows. */
  v->decoder->err_recognition |= AV_EF_EXPLODE;
  return 0;
}

/* Opens the decoder with a thread per frame to decode, up to one per
 * processor not kept busy by the rest of the program: a frame thread holds
 * a frame back until each has one, so more threads than frames only cost,
 * and one waiting for a processor holds the others back. H.264's decoding
 * is exact: the pixels do not depend on the threads. */
static int start_decoder(struct video *v, int frames, int busy) {
  const int processors = av_cpu_count() > busy ? av_cpu_count() - busy : 1;
  v->decoder->thread_count = frames < processors ? (frames < 1 ? 1 : frames) : processors;
  v->decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  const int code = avcodec_open2(v->decoder, v->decoder->codec, NULL);
  if (code < 0) {
    fail(v, "cannot decode its video", code);
    return -1;
  }
  return 0;
}

/* What a packet of a stream that is not H.264, or one not found again,
 * counts as: a reference picture, no message. */
static const struct h264_unit no_unit = {false, true, h264_no_message, 1};

static struct h264_unit unit_of(const struct video *v, const AVPacket *packet) {
  return v->h264 ? h264_read_unit(packet->data, (size_t)packet->size, v->length_size) : no_unit;
}

/* The display orientation message that holds for the frame just out of
 * the decoder, as H.264 says how long one holds (docs/orientations.md,
 * "The H.264 and HEVC display orientation message"): until a new coded
 * video sequence begins, or until the next picture, in output order, whose
 * access unit carries a message; a message with repetition period 0 holds
 * for its own picture only, and one with the cancel flag ends the one
 * before. FFmpeg's decoder attaches the matrix to the frame whose access
 * unit carried the message, and nothing else: the rest comes from the
 * packet, found again by its number; the frame gets its pts back. */
static void follow_message(struct video *v) {
  struct h264_unit unit = no_unit;
  const int64_t number = v->frame->pts;
  v->frame->pts = AV_NOPTS_VALUE;
  for (int i = 0; i < v->sent_count; ++i) {
    if (v->sent[i].number == number) {
      unit = v->sent[i].unit;
      v->frame->pts = v->sent[i].pts;
    }
  }
  if (v->message_lapses || unit.idr || unit.message == h264_message_cancels) {
    v->has_message = false;
    v->message_lapses = false;
  }
  const AVFrameSideData *side = av_frame_get_side_data(v->frame, AV_FRAME_DATA_DISPLAYMATRIX);
  if (side != NULL && side->size >= sizeof v->message) {
    memcpy(v->message, side->data, sizeof v->message);
  } else if (unit.message == h264_message_holds) {
    /* FFmpeg attaches nothing for a message that neither turns nor
     * mirrors, but it still replaces the one before. */
    av_display_rotation_set(v->message, 0);
  } else {
    return;
  }
  v->has_message = true;
  v->message_lapses = unit.message == h264_message_holds && unit.period == 0;
}

/* A packet that no picture is predicted from, shown before the one wanted
 * and with no message: left out, which changes no pixel of the others and
 * spares decoding it. */
static bool left_out(const struct video *v, const AVPacket *packet, int64_t wanted) {
  if (wanted == AV_NOPTS_VALUE || packet->pts == AV_NOPTS_VALUE || packet->pts >= wanted) {
    return false;
  }
  const struct h264_unit unit = unit_of(v, packet);
  return !unit.reference && !unit.idr && unit.message == h264_no_message;
}

static int send(struct video *v, AVPacket *packet) {
  if (packet != NULL) {
    if (v->sent_count == facts_kept) {
      memmove(&v->sent[0], &v->sent[1], sizeof v->sent[0] * (facts_kept - 1));
      --v->sent_count;
    }
    v->sent[v->sent_count++] =
        (struct packet_facts){packet->pts, packet->dts, unit_of(v, packet), ++v->numbered};
    packet->pts = v->numbered;
  }
  return avcodec_send_packet(v->decoder, packet);
}

/* Decodes until the frame wanted is in v->frame: the one whose pts is
 * 'pts', or if that is AV_NOPTS_VALUE, the frame 'skip' frames after the
 * first that comes out. Returns the number of frames out of the decoder,
 * the wanted one included, or -1. */
static int decode_to(struct video *v, int64_t pts, int skip) {
  int decoded = 0;
  bool draining = false;
  for (;;) {
    int code = avcodec_receive_frame(v->decoder, v->frame);
    if (code == 0) {
      if (v->frame->decode_error_flags != 0 || (v->frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        (void)fprintf(stderr, "orvane-view: %s: frame %d is corrupt\n", v->path,
                      v->first_frame + decoded);
        return -1;
      }
      follow_message(v);
      ++decoded;
      if (pts == AV_NOPTS_VALUE ? decoded > skip : v->frame->pts == pts) {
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
      code = send(v, NULL);
    } else if (code >= 0 && (v->packet->stream_index != v->stream || left_out(v, v->packet, pts))) {
      av_packet_unref(v->packet);
      continue;
    } else if (code >= 0 && (v->packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
      (void)fprintf(stderr, "orvane-view: %s: truncated or corrupt: frame %d's data is cut short\n",
                    v->path, v->first_frame + decoded);
      return -1;
    } else if (code >= 0) {
      code = send(v, v->packet);
      av_packet_unref(v->packet);
    }
    if (code < 0) {
      fail(v, "truncated or corrupt", code);
      return -1;
    }
  }
}

static int earlier(const void *a, const void *b) {
  const int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
  return (x > y) - (x < y);
}

/* Where decoding starts for frame 'wanted' of an H.264 stream, counted in
 * presentation order: the demuxer's packets up to it are read (not
 * decoded) for their times;
 * the frame is the packet of the wanted-th smallest pts, and decoding starts
 * at the last IDR picture at or before it, where a new coded video
 * sequence begins, so that no message from before it can hold. Sets *pts
 * and *start_dts, or *pts to AV_NOPTS_VALUE where the packets lack times
 * (decoding then starts at frame 0), and
 * *to_decode, the packets from there to the frame. Returns the number of
 * frames (or of those read, more than 'wanted'), or -1. */
static int find_start(struct video *v, int wanted, int64_t *pts, int64_t *start_dts,
                      int *to_decode) {
  *pts = AV_NOPTS_VALUE;
  *to_decode = wanted + 1;
  size_t count = 0, room = 0;
  struct packet_facts *all = NULL;
  bool timed = true;
  int code = 0;
  /* H.264 reorders at most 16 frames: the first wanted + 1 in presentation
   * order are among the first wanted + 17 in decoding order, and so is
   * the last IDR picture before them. The rest of the file is not read. */
  const size_t enough = (size_t)wanted + 17;
  while (count < enough && (code = av_read_frame(v->format, v->packet)) >= 0) {
    if (v->packet->stream_index == v->stream && (v->packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
      if (count == room) {
        room = room == 0 ? 256 : room * 2;
        struct packet_facts *more = realloc(all, room * sizeof *all);
        if (more == NULL) {
          free(all);
          av_packet_unref(v->packet);
          (void)fprintf(stderr, "orvane-view: out of memory\n");
          return -1;
        }
        all = more;
      }
      timed = timed && v->packet->pts != AV_NOPTS_VALUE && v->packet->dts != AV_NOPTS_VALUE;
      all[count++] =
          (struct packet_facts){v->packet->pts, v->packet->dts, unit_of(v, v->packet), 0};
    }
    av_packet_unref(v->packet);
  }
  if (count < enough && code != AVERROR_EOF) {
    free(all);
    fail(v, "truncated or corrupt", code);
    return -1;
  }
  int64_t *order = timed && (size_t)wanted < count ? malloc(count * sizeof *order) : NULL;
  if (order != NULL) {
    /* The frame is the packet with the wanted-th smallest pts. */
    for (size_t i = 0; i < count; ++i) {
      order[i] = all[i].pts;
    }
    qsort(order, count, sizeof *order, earlier);
    *pts = order[wanted];
    free(order);
    *start_dts = AV_NOPTS_VALUE;
    int64_t start_pts = 0;
    for (size_t i = 0; i < count; ++i) {
      if (all[i].unit.idr && all[i].pts <= *pts) {
        *start_dts = all[i].dts;
        start_pts = all[i].pts;
      }
    }
    for (size_t i = 0; i < count && *start_dts != AV_NOPTS_VALUE; ++i) {
      v->first_frame += all[i].pts < start_pts;
    }
    if (*start_dts == AV_NOPTS_VALUE) {
      *pts = AV_NOPTS_VALUE;
    }
    *to_decode = 0;
    for (size_t i = 0; i < count; ++i) {
      *to_decode += all[i].dts >= *start_dts && all[i].pts <= *pts;
    }
  }
  free(all);
  return count > INT_MAX ? INT_MAX : (int)count;
}

/* Sends the decoder the packet whose dts is 'dts': the seek lands at a
 * keyframe at or before it, and the packets before it are read past. */
static int seek_to(struct video *v, int64_t dts) {
  int code = av_seek_frame(v->format, v->stream, dts, AVSEEK_FLAG_BACKWARD);
  if (code < 0) {
    fail(v, "cannot seek", code);
    return -1;
  }
  for (;;) {
    code = av_read_frame(v->format, v->packet);
    if (code < 0) {
      fail(v, "cannot seek", code);
      return -1;
    }
    if (v->packet->stream_index == v->stream && v->packet->dts >= dts) {
      break;
    }
    av_packet_unref(v->packet);
  }
  code = send(v, v->packet);
  av_packet_unref(v->packet);
  if (code < 0) {
    fail(v, "truncated or corrupt", code);
  }
  return code < 0 ? -1 : 0;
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

int view_read_video(const char *path, int frame, int busy, struct view_image *picture,
                    int *orientation, double *display_aspect) {
  /* FFmpeg's own log would add lines of its own to the one-line reasons. */
  av_log_set_level(AV_LOG_QUIET);
  struct video v = {.path = path, .stream = -1};
  int status = -1;
  picture->rgb = NULL;
  if (open_video(&v) != 0) {
    goto done;
  }
  int frames = -1, to_decode = frame + 1;
  int64_t pts = AV_NOPTS_VALUE, start_dts = AV_NOPTS_VALUE;
  if (frame > 0 && v.h264) {
    frames = find_start(&v, frame, &pts, &start_dts, &to_decode);
    if (frames < 0) {
      goto done;
    }
    if (frame >= frames) {
      (void)fprintf(stderr, "orvane-view: %s: no frame %d: it has %d frame%s (from 0)\n", path,
                    frame, frames, frames == 1 ? "" : "s");
      goto done;
    }
  }
  if (start_decoder(&v, to_decode, busy) != 0) {
    goto done;
  }
  if (frames >= 0) {
    /* A raw stream has no times to count frames by, nor an index to seek
     * in: it is opened again, and decoded from frame 0. */
    if (pts == AV_NOPTS_VALUE) {
      avformat_close_input(&v.format);
    }
    if (pts == AV_NOPTS_VALUE ? open_input(&v) != 0 : seek_to(&v, start_dts) != 0) {
      goto done;
    }
  }
  const int decoded = decode_to(&v, pts, frame);
  if (decoded < 0) {
    goto done;
  }
  if (decoded == 0) {
    (void)fprintf(stderr, "orvane-view: %s: truncated or corrupt: not one frame decodes\n", path);
    goto done;
  }
  if (pts == AV_NOPTS_VALUE ? decoded <= frame : v.frame->pts != pts) {
    (void)fprintf(stderr, "orvane-view: %s: no frame %d: it has %d frame%s (from 0)\n", path, frame,
                  decoded, decoded == 1 ? "" : "s");
    goto done;
  }
  if (check_size(&v, v.frame->width, v.frame->height) != 0) {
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
