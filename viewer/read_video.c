/*
 * orvane-view's video input: one frame decoded with libavcodec and turned
 * into RGB with libswscale, the display matrix that says how to show it,
 * and the shape of its pixels.
 */
#include <inttypes.h>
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
  bool key;       /* a keyframe decoding may start at */
  bool discarded; /* left out by an edit list: decoded, never shown */
};

enum { facts_kept = 64 };

struct video {
  const char *path;
  AVFormatContext *format;
  AVCodecContext *decoder;
  AVPacket *packet;
  AVFrame *frame;
  int stream;
  int length_size; /* H.264's or HEVC's NAL length field, 0 for start
                    * codes */
  enum AVCodecID codec;
  int sub_layers;            /* HEVC's temporal sub-layers, 0 if unknown */
  bool at_stream_start;      /* the next packet is the stream's first */
  bool after_end;            /* the packet before ended a sequence */
  struct packet_facts *read; /* the packets read up to the frame wanted */
  size_t read_count;
  size_t start;                         /* the index in 'read' where decoding starts */
  int64_t start_pts;                    /* its pts: what is shown before it is left out */
  struct packet_facts sent[facts_kept]; /* the last packets sent */
  int sent_count;
  int64_t numbered;
  int first_frame;    /* the number of the first frame out of the decoder */
  int32_t message[9]; /* the display orientation message that holds */
  bool has_message;
  bool message_lapses; /* repetition period 0: this picture only */
  bool trace;          /* ORVANE_VIEW_TRACE: each packet sent told on stderr */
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
  v->codec = parameters->codec_id;
  v->sub_layers = v->codec == AV_CODEC_ID_HEVC
                      ? hevc_sub_layers(parameters->extradata, (size_t)parameters->extradata_size)
                      : 0;
  v->length_size =
      v->codec == AV_CODEC_ID_HEVC
          ? hevc_length_size(parameters->extradata, (size_t)parameters->extradata_size)
          : h264_length_size(parameters->extradata, (size_t)parameters->extradata_size);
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
 * and one waiting for a processor holds the others back. FFmpeg's decoding
 * is exact: the pixels do not depend on the threads. Not for MPEG-4
 * video (libavcodec's mpeg4 decoder): libavcodec 5.1 aborts the program
 * (an assertion in decode.c) where a frame thread meets a damaged frame,
 * which is then refused instead. */
static int start_decoder(struct video *v, int frames, int busy) {
  const int processors = av_cpu_count() > busy ? av_cpu_count() - busy : 1;
  v->decoder->thread_count = frames < processors ? (frames < 1 ? 1 : frames) : processors;
  v->decoder->thread_type =
      v->codec == AV_CODEC_ID_MPEG4 ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
  const int code = avcodec_open2(v->decoder, v->decoder->codec, NULL);
  if (code < 0) {
    fail(v, "cannot decode its video", code);
    return -1;
  }
  return 0;
}

/* What a packet of a stream that is neither H.264 nor HEVC, or one not
 * found again, counts as: a reference picture, no message. */
static const struct h264_unit no_unit = {false, true, false, false, false, h264_no_message, 1};

static struct h264_unit unit_of(const struct video *v, const AVPacket *packet) {
  switch (v->codec) {
  case AV_CODEC_ID_H264:
    return h264_read_unit(packet->data, (size_t)packet->size, v->length_size);
  case AV_CODEC_ID_HEVC:
    return hevc_read_unit(packet->data, (size_t)packet->size, v->length_size, v->sub_layers);
  default:
    return no_unit;
  }
}

/* The unit of the stream's next packet in decoding order: an HEVC CRA
 * picture begins a new coded video sequence only first in the stream or
 * after an end of sequence, which ends the packet before it, or begins its
 * own packet, where FFmpeg's parser (and so a stream copy) puts it. */
static struct h264_unit next_unit(struct video *v, const AVPacket *packet) {
  struct h264_unit unit = unit_of(v, packet);
  unit.idr = unit.idr ||
             (unit.clean_random_access && (v->at_stream_start || v->after_end || unit.follows_end));
  v->at_stream_start = false;
  v->after_end = unit.ends_sequence;
  return unit;
}

/* The display orientation message that holds for the frame just out of
 * the decoder, as H.264 and HEVC say how long one holds
 * (docs/orientations.md, "The H.264 and HEVC display orientation
 * message"): until a new coded video sequence begins, or until the next
 * picture, in output order, whose access unit carries a message; a
 * message with repetition period 0 (HEVC: persistence flag 0) holds for
 * its own picture only, and one with the cancel flag ends the one before.
 * FFmpeg's H.264 decoder attaches the matrix to the frame whose access
 * unit carried the message; its HEVC decoder to every frame after it too,
 * past a new coded video sequence. So the matrix is taken only from a
 * frame whose packet carries a message, and the rest comes from the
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
  if (unit.message != h264_message_holds) {
    return;
  }
  const AVFrameSideData *side = av_frame_get_side_data(v->frame, AV_FRAME_DATA_DISPLAYMATRIX);
  if (side != NULL && side->size >= sizeof v->message) {
    memcpy(v->message, side->data, sizeof v->message);
  } else {
    /* FFmpeg attaches nothing for a message that neither turns nor
     * mirrors, but it still replaces the one before. */
    av_display_rotation_set(v->message, 0);
  }
  v->has_message = true;
  v->message_lapses = unit.period == 0;
}

/* A packet left out, which changes no pixel of the frames from the start
 * on and spares decoding it: one shown before the start, a leading picture
 * of a keyframe that may be predicted from pictures before it; and one
 * that no picture is predicted from, shown before the frame wanted and
 * with no message. */
static bool left_out(const struct video *v, const AVPacket *packet, const struct h264_unit *unit,
                     int64_t wanted) {
  if (wanted == AV_NOPTS_VALUE || packet->pts == AV_NOPTS_VALUE || packet->pts >= wanted) {
    return false;
  }
  return packet->pts < v->start_pts ||
         (!unit->reference && !unit->idr && unit->message == h264_no_message);
}

static int send(struct video *v, AVPacket *packet, const struct h264_unit *unit) {
  if (packet != NULL) {
    if (v->sent_count == facts_kept) {
      memmove(&v->sent[0], &v->sent[1], sizeof v->sent[0] * (facts_kept - 1));
      --v->sent_count;
    }
    v->sent[v->sent_count++] =
        (struct packet_facts){packet->pts, packet->dts, *unit, ++v->numbered, false, false};
    /* What is sent changes no pixel where a packet is needlessly decoded:
     * the tests see it here. */
    if (v->trace) {
      (void)fprintf(stderr, "orvane-view: %s: sent the packet of pts %" PRId64 "\n", v->path,
                    packet->pts);
    }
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
      code = send(v, NULL, NULL);
    } else if (code >= 0 && v->packet->stream_index != v->stream) {
      av_packet_unref(v->packet);
      continue;
    } else if (code >= 0 && (v->packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
      (void)fprintf(stderr, "orvane-view: %s: truncated or corrupt: frame %d's data is cut short\n",
                    v->path, v->first_frame + decoded);
      return -1;
    } else if (code >= 0) {
      const struct h264_unit unit = next_unit(v, v->packet);
      code = left_out(v, v->packet, &unit, pts) ? 0 : send(v, v->packet, &unit);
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

/* Reads (does not decode) the first 'enough' packets of the video stream
 * into v->read, in decoding order. Returns 0, or -1. */
static int read_packets(struct video *v, size_t enough) {
  size_t room = 0;
  int code = 0;
  while (v->read_count < enough && (code = av_read_frame(v->format, v->packet)) >= 0) {
    if (v->packet->stream_index == v->stream) {
      if (v->read_count == room) {
        room = room == 0 ? 256 : room * 2;
        struct packet_facts *more = realloc(v->read, room * sizeof *more);
        if (more == NULL) {
          av_packet_unref(v->packet);
          (void)fprintf(stderr, "orvane-view: out of memory\n");
          return -1;
        }
        v->read = more;
      }
      /* H.264's keyframes that are not IDR pictures (x264's open GOP) are
       * no place to start: FFmpeg's decoder drops frames after one. */
      const struct h264_unit unit = next_unit(v, v->packet);
      const bool key =
          v->codec == AV_CODEC_ID_H264 ? unit.idr : (v->packet->flags & AV_PKT_FLAG_KEY) != 0;
      const struct packet_facts facts = {v->packet->pts,
                                         v->packet->dts,
                                         unit,
                                         0,
                                         key,
                                         (v->packet->flags & AV_PKT_FLAG_DISCARD) != 0};
      v->read[v->read_count++] = facts;
    }
    av_packet_unref(v->packet);
  }
  if (v->read_count < enough && code != AVERROR_EOF) {
    fail(v, "truncated or corrupt", code);
    return -1;
  }
  return 0;
}

/* The keyframe where decoding starts for the packet 'wanted' (an index in
 * v->read): the last one at or before it whose pts is at most 'bound'. A
 * keyframe shown after the frame, such as an HEVC CRA picture whose
 * leading pictures come before it on screen, does not start it: those
 * pictures may be predicted from pictures before it. Frame 0 if none. */
static size_t start_for(const struct video *v, size_t wanted, int64_t bound) {
  for (size_t i = wanted + 1; i-- > 0;) {
    if (v->read[i].key && v->read[i].pts <= bound) {
      return i;
    }
  }
  return 0;
}

/* Where decoding starts for frame 'wanted', counted in presentation order
 * (the frames that an edit list leaves out are not counted): the
 * demuxer's packets up to it are read (not decoded) for their times; the
 * frame is the packet of the wanted-th smallest pts. Decoding starts at a
 * keyframe at or before it, and no later than the last picture whose
 * access unit carries a display orientation message that may hold for it
 * (one in its coded video sequence, not shown after it), so that the seek
 * loses no message. Sets *pts and v->start, or *pts to AV_NOPTS_VALUE
 * where the packets lack times (decoding then starts at frame 0), and
 * *to_decode, the packets from there to the frame. Returns the number of
 * frames (or of those read, more than 'wanted'), or -1. */
static int find_start(struct video *v, int wanted, int64_t *pts, int *to_decode) {
  *pts = AV_NOPTS_VALUE;
  *to_decode = wanted + 1;
  v->at_stream_start = true;
  /* H.264 and HEVC reorder at most 16 frames, the other codecs fewer: the
   * first wanted + 1 in presentation order are among the first wanted + 17
   * in decoding order. The rest of the file is not read. */
  const size_t enough = (size_t)wanted + 17;
  if (read_packets(v, enough) != 0) {
    return -1;
  }
  size_t frames = 0;
  bool timed = true;
  for (size_t i = 0; i < v->read_count; ++i) {
    frames += !v->read[i].discarded;
    timed = timed && v->read[i].pts != AV_NOPTS_VALUE;
  }
  int64_t *order = timed && (size_t)wanted < frames ? malloc(frames * sizeof *order) : NULL;
  if (order != NULL) {
    size_t n = 0;
    for (size_t i = 0; i < v->read_count; ++i) {
      if (!v->read[i].discarded) {
        order[n++] = v->read[i].pts;
      }
    }
    qsort(order, n, sizeof *order, earlier);
    *pts = order[wanted];
    free(order);
    size_t at = 0, sequence = 0;
    for (size_t i = 0; i < v->read_count; ++i) {
      if (!v->read[i].discarded && v->read[i].pts == *pts) {
        at = i;
      }
    }
    for (size_t i = 0; i <= at; ++i) {
      sequence = v->read[i].unit.idr ? i : sequence;
    }
    /* The last message, in presentation order, of the frame's coded video
     * sequence that is not shown after it. */
    int64_t bound = *pts;
    bool message = false;
    for (size_t i = sequence; i < v->read_count && (i == sequence || !v->read[i].unit.idr); ++i) {
      if (v->read[i].unit.message != h264_no_message && v->read[i].pts <= *pts &&
          (!message || v->read[i].pts > bound)) {
        bound = v->read[i].pts;
        message = true;
      }
    }
    v->start = start_for(v, at, bound);
    v->start_pts = v->read[v->start].pts;
    *to_decode = 0;
    for (size_t i = 0; i < v->read_count; ++i) {
      v->first_frame += !v->read[i].discarded && v->read[i].pts < v->start_pts;
      *to_decode += i >= v->start && v->read[i].pts >= v->start_pts && v->read[i].pts <= *pts;
    }
  }
  return frames > INT_MAX ? INT_MAX : (int)frames;
}

/* The index in v->read of the stream's packet with that pts, or -1. */
static ptrdiff_t index_of(const struct video *v, int64_t pts) {
  for (size_t i = 0; i < v->read_count; ++i) {
    if (v->read[i].pts == pts) {
      return (ptrdiff_t)i;
    }
  }
  return -1;
}

/* Reads packets to the keyframe where decoding starts, and sends it to
 * the decoder. The seek lands at a keyframe at or before it; one that
 * lands past it, or fails (a container with no index), is made good by
 * reading the file again from its start. */
static int seek_to_start(struct video *v) {
  const struct packet_facts *start = &v->read[v->start];
  const int64_t at =
      start->dts != AV_NOPTS_VALUE && start->dts < start->pts ? start->dts : start->pts;
  bool again = av_seek_frame(v->format, v->stream, at, AVSEEK_FLAG_BACKWARD) < 0, reopened = false;
  for (;;) {
    if (again && reopened) {
      (void)fprintf(stderr, "orvane-view: %s: cannot seek: frame %d is not found again\n", v->path,
                    v->first_frame);
      return -1;
    }
    if (again) {
      again = false;
      reopened = true;
      avformat_close_input(&v->format);
      if (open_input(v) != 0) {
        return -1;
      }
    }
    const int code = av_read_frame(v->format, v->packet);
    if (code < 0) {
      fail(v, "cannot seek", code);
      return -1;
    }
    if (v->packet->stream_index == v->stream) {
      const ptrdiff_t index = index_of(v, v->packet->pts);
      if (index == (ptrdiff_t)v->start) {
        break;
      }
      again = index < 0 || index > (ptrdiff_t)v->start;
    }
    av_packet_unref(v->packet);
  }
  v->at_stream_start = v->start == 0;
  v->after_end = v->start > 0 && v->read[v->start - 1].unit.ends_sequence;
  const struct h264_unit unit = next_unit(v, v->packet);
  const int code = send(v, v->packet, &unit);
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
  struct video v = {.path = path,
                    .stream = -1,
                    .at_stream_start = true,
                    .start_pts = AV_NOPTS_VALUE,
                    .trace = getenv("ORVANE_VIEW_TRACE") != NULL};
  int status = -1;
  picture->rgb = NULL;
  if (open_video(&v) != 0) {
    goto done;
  }
  int frames = -1, to_decode = frame + 1;
  int64_t pts = AV_NOPTS_VALUE;
  if (frame > 0) {
    frames = find_start(&v, frame, &pts, &to_decode);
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
      v.at_stream_start = true;
      v.after_end = false;
    }
    if (pts == AV_NOPTS_VALUE ? open_input(&v) != 0 : seek_to_start(&v) != 0) {
      goto done;
    }
  }
  if (v.trace) {
    (void)fprintf(stderr, "orvane-view: %s: frame %d: decoding from frame %d\n", path, frame,
                  v.first_frame);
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
  free(v.read);
  av_frame_free(&v.frame);
  av_packet_free(&v.packet);
  avcodec_free_context(&v.decoder);
  avformat_close_input(&v.format);
  return status;
}
