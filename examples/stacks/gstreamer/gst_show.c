/*
 * A video's first frame shown upright with GStreamer: decoded by decodebin
 * into an appsink as stored, the MP4 track matrix read from the file's
 * tkhd (qtdemux tags no mirrored quarter turn), M from the library drawn
 * by cairo (the points reading) and written as PNG. With a frame of
 * another shape, the picture is letterboxed.
 *   gst_show IN.mp4 OUT.png [WIDTHxHEIGHT]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <stdio.h>
#include <stdlib.h>

#include "cairo_points.h"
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
  gst_init(&argc, &argv);
  gchar *file = NULL, why[160];
  gsize size = 0;
  int32_t tkhd[9];
  bool video = false;
  if ((argc != 3 && argc != 4) || !g_file_get_contents(argv[1], &file, &size, NULL) ||
      !track_matrix((const guint8 *)file, (const guint8 *)file + size, tkhd, &video)) {
    g_printerr("usage: gst_show IN.mp4 OUT.png [WIDTHxHEIGHT]: an MP4 with a video track\n");
    return 2;
  }
  const int value = display_matrix_orientation(tkhd, why, sizeof why);
  if (value == 0) {
    g_printerr("gst_show: %s\n", why);
    return 1;
  }
  /* The stored frames: decodebin leaves the track's matrix to the caller. */
  gchar *launch = g_strdup_printf("filesrc location=\"%s\" ! decodebin ! videoconvert ! "
                                  "video/x-raw,format=BGRx ! appsink name=sink sync=false",
                                  argv[1]);
  GstElement *pipeline = gst_parse_launch(launch, NULL);
  GstElement *sink = pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), "sink") : NULL;
  GstSample *sample = NULL;
  if (sink == NULL ||
      gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
      (sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) == NULL) {
    g_printerr("gst_show: no frame from %s\n", argv[1]);
    return 1;
  }
  GstVideoInfo info;
  GstVideoFrame frame;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
      !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    g_printerr("gst_show: the frame cannot be read\n");
    return 1;
  }
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  cairo_surface_t *picture =
      cairo_image_surface_create_for_data(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0), CAIRO_FORMAT_RGB24,
                                          w, h, GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));

  const struct orientation_call call = orientation_call(value, false, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  int width = quarter ? h : w, height = quarter ? w : h; /* the upright size */
  if (argc == 4 && !frame_size(argv[3], &width, &height)) {
    g_printerr("gst_show: not a size WIDTHxHEIGHT: %s\n", argv[3]);
    return 2;
  }
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, false, false);
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    g_printerr("gst_show: no matrix from the library\n");
    return 1;
  }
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
  const cairo_status_t written = cairo_surface_write_to_png(shown, argv[2]);

  cairo_destroy(cr);
  cairo_surface_destroy(shown);
  cairo_surface_destroy(picture);
  gst_video_frame_unmap(&frame);
  gst_sample_unref(sample);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  g_free(launch);
  g_free(file);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
