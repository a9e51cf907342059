/*
 * A photo shown upright with GTK 4: loaded by GdkPixbuf as stored, its EXIF
 * orientation read from the pixbuf's "orientation" option, M from the
 * library drawn through a GtkSnapshot (the points reading), rendered by
 * GSK's cairo renderer with no display and written as PNG. With a frame of
 * another shape, the picture is letterboxed.
 *   gtk_show IN OUT.png [WIDTHxHEIGHT]
 */
#define _POSIX_C_SOURCE 200809L /* newlocale, uselocale: before any #include */
#include <gtk/gtk.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <orvane.h>

#include "gtk_points.h"
#include "letterbox.h"
#include "orientation_call.h"

/* M's nine numbers. gtk_init_check has set the user's locale, in which the
 * library writes "1,000000,0,000000,...": the call is made in the C numeric
 * locale, on this thread only, whose "." is what g_ascii_strtod reads. */
static bool calculate(struct orientation_call call, struct frame_fit f, double m[9]) {
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  if (c == (locale_t)0) {
    return false;
  }
  locale_t previous = uselocale(c);
  char *text = orvane_calculate(0, call.to_degrees, call.mirror_mode, false, f.fit,
                                f.picture_aspect, f.target_aspect);
  uselocale(previous);
  freelocale(c);
  const char *at = text;
  bool ok = text != NULL;
  for (int i = 0; ok && i < 9; ++i) {
    char *end = NULL;
    m[i] = g_ascii_strtod(at, &end);
    ok = end != at && *end == (i == 8 ? '\0' : i % 3 == 2 ? ';' : ',');
    at = end + 1;
  }
  if (!ok) {
    g_printerr("gtk_show: not nine numbers: '%s'\n", text != NULL ? text : "");
  }
  free(text);
  return ok;
}

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  const long h = *end == 'x' ? strtol(end + 1, &end, 10) : 0;
  *width = (int)w;
  *height = (int)h;
  return *end == '\0' && w >= 1 && h >= 1 && w <= 65535 && h <= 65535;
}

int main(int argc, char **argv) {
  /* It sets the user's locale, and registers GSK's node types, without
   * which the first node aborts; with no display it returns FALSE. */
  (void)gtk_init_check();
  int width = 0, height = 0;
  GdkPixbuf *pixbuf = argc == 3 || argc == 4 ? gdk_pixbuf_new_from_file(argv[1], NULL) : NULL;
  if (pixbuf == NULL || (argc == 4 && !frame_size(argv[3], &width, &height))) {
    g_printerr("usage: gtk_show IN OUT.png [WIDTHxHEIGHT]: IN a photo GdkPixbuf reads\n");
    return 2;
  }
  /* The stored pixels, the tag beside them as text ("6");
   * gdk_pixbuf_apply_embedded_orientation would have turned them. */
  const char *tag = gdk_pixbuf_get_option(pixbuf, "orientation");
  const struct orientation_call call =
      orientation_call(tag != NULL ? (int)g_ascii_strtoll(tag, NULL, 10) : 1, false, 0);
  GdkTexture *picture = gdk_texture_new_for_pixbuf(pixbuf);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  const int w = gdk_texture_get_width(picture), h = gdk_texture_get_height(picture);
  if (argc == 3) { /* the upright size: EXIF 5 to 8 exchange width and height */
    width = quarter ? h : w;
    height = quarter ? w : h;
  }
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, false, false);
  double m[9];
  GskRenderer *renderer = gsk_cairo_renderer_new();
  if (!calculate(call, f, m) || !gsk_renderer_realize(renderer, NULL, NULL)) {
    return 1;
  }
  GtkSnapshot *snapshot = gtk_snapshot_new();
  const GdkRGBA black = {0, 0, 0, 1}; /* where the picture does not reach */
  gtk_snapshot_append_color(snapshot, &black,
                            &GRAPHENE_RECT_INIT(0, 0, (float)width, (float)height));
  /* In the points reading the fit is the letterbox: M spans the frame. */
  snapshot_upright(snapshot, picture, m, (float)f.width, (float)f.height);
  GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
  GdkTexture *shown = gsk_renderer_render_texture(
      renderer, node, &GRAPHENE_RECT_INIT(0, 0, (float)width, (float)height));
  const gboolean written = gdk_texture_save_to_png(shown, argv[2]);

  g_object_unref(shown);
  gsk_render_node_unref(node);
  gsk_renderer_unrealize(renderer);
  g_object_unref(renderer);
  g_object_unref(picture);
  g_object_unref(pixbuf);
  return written ? 0 : 1;
}
