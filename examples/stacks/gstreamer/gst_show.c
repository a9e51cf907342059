/*
 * A video played upright with GStreamer's GL elements: the MP4 track matrix
 * read from the file's tkhd (qtdemux tags no mirrored quarter turn), M from
 * the library applied by glshader (the lookup reading) to the stored frames
 * decodebin gives. Played in a window (glimagesink), or its first frame
 * written as PNG, letterboxed into a frame of another shape.
 *   gst_show IN.mp4 [OUT.png [WIDTHxHEIGHT]]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <stdio.h>
#include <stdlib.h>

#include "display_matrix.h"
#include "letterbox.h"
#include "orientation_call.h"

static uint32_t be32(const guint8 *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* The matrix of the first video track (its mdia's hdlr is 'vide'), as the
 * nine int32 FFmpeg hands over; the boxes moov, trak and mdia are walked
 * within [at, end). Returns whether one was found. */
static bool track_matrix(const guint8 *at, const guint8 *end, int32_t m[9], bool *video) {
  bool found = false;
  while (end - at >= 8 && be32(at) >= 8 && be32(at) <= (uint32_t)(end - at)) {
    const guint8 *body = at + 8, *next = at + be32(at);
    if (memcmp(at + 4, "moov", 4) == 0 || memcmp(at + 4, "trak", 4) == 0 ||
        memcmp(at + 4, "mdia", 4) == 0) {
      bool is_video = false;
      int32_t inner[9];
      if (track_matrix(body, next, inner, &is_video) &&
          (is_video || memcmp(at + 4, "moov", 4) == 0)) {
        memcpy(m, inner, sizeof inner);
        return true;
      }
      *video = *video || is_video;
    } else if (memcmp(at + 4, "tkhd", 4) == 0 && next - body >= (body[0] == 1 ? 88 : 76)) {
      const guint8 *matrix = body + (body[0] == 1 ? 52 : 40);
      for (size_t i = 0; i < 9; ++i) {
        m[i] = (int32_t)be32(matrix + 4 * i);
      }
      found = true;
    } else if (memcmp(at + 4, "hdlr", 4) == 0 && next - body >= 12) {
      *video = memcmp(body + 8, "vide", 4) == 0;
    }
    at = next;
  }
  return found && *video;
}

/* WIDTHxHEIGHT, each 1 to 16384; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  if (*end != 'x') {
    return false;
  }
  const long h = strtol(end + 1, &end, 10);
  if (*end != '\0' || w < 1 || h < 1 || w > 16384 || h > 16384) {
    return false;
  }
  *width = (int)w;
  *height = (int)h;
  return true;
}

/* glshader's fragment shader: for each pixel of the frame, its point in the
 * letterbox f (-1..1 across it, y down as GStreamer's textures run), M of
 * the lookup reading to the picture's point, black outside the box. GLSL
 * wants "." in its numbers, which g_ascii_dtostr writes in any locale. */
static gchar *lookup_shader(const double m[9], const struct frame_fit *f, int width, int height) {
  char n[9][G_ASCII_DTOSTR_BUF_SIZE];
  for (int i = 0; i < 9; ++i) { /* a GLSL mat3 is given column by column */
    g_ascii_dtostr(n[i], sizeof n[i], m[(i % 3) * 3 + i / 3]);
  }
  return g_strdup_printf(
      "#version 100\n#ifdef GL_ES\nprecision highp float;\n#endif\n"
      "varying vec2 v_texcoord;\nuniform sampler2D tex;\nvoid main() {\n"
      "  vec2 box = (v_texcoord * vec2(%d.0, %d.0) - vec2(%d.0, %d.0)) / vec2(%d.0, %d.0);\n"
      "  vec3 p = mat3(%s, %s, %s, %s, %s, %s, %s, %s, %s) * vec3(box * 2.0 - 1.0, 1.0);\n"
      "  if (any(lessThan(box, vec2(0.0))) || any(greaterThan(box, vec2(1.0))))\n"
      "    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
      "  else\n    gl_FragColor = texture2D(tex, p.xy * 0.5 + 0.5);\n}\n",
      width, height, f->x, f->y, f->width, f->height, n[0], n[1], n[2], n[3], n[4], n[5], n[6],
      n[7], n[8]);
}

int main(int argc, char **argv) {
  gst_init(&argc, &argv);
  gchar *file = NULL, why[160];
  gsize size = 0;
  int32_t tkhd[9];
  bool video = false;
  if (argc < 2 || argc > 4 || !g_file_get_contents(argv[1], &file, &size, NULL) ||
      !track_matrix((const guint8 *)file, (const guint8 *)file + size, tkhd, &video)) {
    g_printerr("usage: gst_show IN.mp4 [OUT.png [WIDTHxHEIGHT]]: an MP4 with a video track\n");
    return 2;
  }
  const int value = display_matrix_orientation(tkhd, why, sizeof why);
  if (value == 0) {
    g_printerr("gst_show: %s\n", why);
    return 1;
  }
  /* The stored size, as decodebin will hand the frames over. */
  gchar *uri = gst_filename_to_uri(argv[1], NULL);
  GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, NULL);
  GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri, NULL);
  GList *streams = info ? gst_discoverer_info_get_video_streams(info) : NULL;
  if (streams == NULL) {
    g_printerr("gst_show: no video stream in %s\n", argv[1]);
    return 1;
  }
  const int w = (int)gst_discoverer_video_info_get_width(streams->data);
  const int h = (int)gst_discoverer_video_info_get_height(streams->data);

  const struct orientation_call call = orientation_call(value, true, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  int width = quarter ? h : w, height = quarter ? w : h; /* the upright size */
  if (argc == 4 && !frame_size(argv[3], &width, &height)) {
    g_printerr("gst_show: not a size WIDTHxHEIGHT: %s\n", argv[3]);
    return 2;
  }
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, true, false);
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    g_printerr("gst_show: no matrix from the library\n");
    return 1;
  }
  /* glshader draws at the size its source pad's caps say: the frame. */
  gchar *launch = g_strdup_printf(
      "filesrc name=in ! decodebin ! glupload ! glcolorconvert ! glshader name=turn ! "
      "video/x-raw(memory:GLMemory),format=RGBA,width=%d,height=%d ! %s",
      width, height,
      argc == 2 ? "glimagesink"
                : "gldownload ! videoconvert ! pngenc snapshot=true ! filesink name=out");
  GError *error = NULL;
  GstElement *pipeline = gst_parse_launch(launch, &error);
  if (pipeline == NULL) {
    g_printerr("gst_show: %s\n", error->message);
    return 1;
  }
  gchar *shader = lookup_shader(m, &f, width, height);
  GstElement *in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
  GstElement *turn = gst_bin_get_by_name(GST_BIN(pipeline), "turn");
  GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(in, "location", argv[1], NULL); /* a property: no name is parsed as elements */
  g_object_set(turn, "fragment", shader, NULL);
  if (out != NULL) {
    g_object_set(out, "location", argv[2], NULL);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus *bus = gst_element_get_bus(pipeline);
  GstMessage *end =
      gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
  const bool played = GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
  if (!played) {
    gst_message_parse_error(end, &error, NULL);
    g_printerr("gst_show: %s\n", error->message);
  }
  gst_message_unref(end);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (out != NULL) {
    gst_object_unref(out);
  }
  gst_object_unref(turn);
  gst_object_unref(in);
  gst_object_unref(pipeline);
  g_free(shader);
  g_free(launch);
  gst_discoverer_stream_info_list_free(streams);
  g_object_unref(info);
  g_object_unref(discoverer);
  g_free(uri);
  g_free(file);
  return played ? 0 : 1;
}
