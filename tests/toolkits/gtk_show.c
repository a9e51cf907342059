/*
 * The guide's GTK 4 recipe as a program: a photo loaded by one of GTK's or
 * GdkPixbuf's loaders, drawn through a GtkSnapshot with M from the library,
 * rendered into a texture by GSK's cairo renderer without a display,
 * downloaded and written as PNG.
 *   orvane-gtk-show [--target WxH [--fit]] [--through-matrix] [--no-init]
 *                   LOADER IN.jpg OUT.png TO_DEGREES MIRROR_MODE
 *   orvane-gtk-show --orientation-option IN.jpg
 * LOADER names the function that loads: gdk_texture_new_from_filename,
 * gdk_pixbuf_new_from_file, or gdk_pixbuf_apply_embedded_orientation (on
 * gdk_pixbuf_new_from_file's pixbuf); the pixbufs become textures through
 * gdk_texture_new_for_pixbuf. The frame is the loaded picture's size,
 * exchanged after a quarter turn; with --target it is WxH (--fit adds the
 * fit to the call, with the stored picture's ratio and the frame's), and
 * the PNG is the frame's middle, as large as the frame is without it. It
 * prints how many of the PNG's pixels are pink: GSK's cairo renderer paints
 * what it cannot draw so. --through-matrix draws with M's numbers through
 * gsk_transform_matrix instead of the recipe, and --no-init leaves
 * gtk_init_check out: the two faults the guide warns of. The second form
 * prints the pixbuf's "orientation" option, or "none".
 */
#include <cairo.h>
#include <gtk/gtk.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cairo_points.h"
#include "gtk_points.h"
#include "show.h"

static const char program[] = "orvane-gtk-show";

/* Stops the program with a message, and GLib's if there is one. */
static void fail(const char *what, const GError *error) {
  (void)fprintf(stderr, "%s: %s%s%s\n", program, what, error != NULL ? ": " : "",
                error != NULL ? error->message : "");
  exit(2);
}

static GdkPixbuf *load_pixbuf(const char *path) {
  GError *error = NULL;
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(path, &error);
  if (pixbuf == NULL) {
    fail("gdk_pixbuf_new_from_file", error);
  }
  return pixbuf;
}

static GdkTexture *load(const char *loader, const char *path) {
  if (strcmp(loader, "gdk_texture_new_from_filename") == 0) {
    GError *error = NULL;
    GdkTexture *texture = gdk_texture_new_from_filename(path, &error);
    if (texture == NULL) {
      fail("gdk_texture_new_from_filename", error);
    }
    return texture;
  }
  GdkPixbuf *pixbuf = load_pixbuf(path);
  if (strcmp(loader, "gdk_pixbuf_apply_embedded_orientation") == 0) {
    GdkPixbuf *turned = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    g_object_unref(pixbuf);
    if (turned == NULL) {
      fail("gdk_pixbuf_apply_embedded_orientation", NULL);
    }
    pixbuf = turned;
  } else if (strcmp(loader, "gdk_pixbuf_new_from_file") != 0) {
    fail("no such loader", NULL);
  }
  GdkTexture *texture = gdk_texture_new_for_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  return texture;
}

/* The rendered texture, downloaded (premultiplied ARGB, native byte order:
 * cairo's ARGB32), as PNG. Returns how many of its pixels are GSK's pink,
 * opaque (255, 105, 180). */
static int write_png(GdkTexture *texture, const char *path) {
  const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    fail("no surface for the download", NULL);
  }
  cairo_surface_flush(surface);
  unsigned char *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  gdk_texture_download(texture, data, (gsize)stride);
  cairo_surface_mark_dirty(surface);
  if (cairo_surface_write_to_png(surface, path) != CAIRO_STATUS_SUCCESS) {
    fail("cannot write the PNG", NULL);
  }
  int pink = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      memcpy(&pixel, data + (ptrdiff_t)y * stride + (ptrdiff_t)x * 4, sizeof pixel);
      pink += pixel == 0xffff69b4u ? 1 : 0;
    }
  }
  cairo_surface_destroy(surface);
  return pink;
}

/* The way the recipe warns against: the cairo recipe's six numbers, which
 * are M in pixel units, as a graphene matrix through gsk_transform_matrix.
 * Prints by how much they differ from the recipe's own transform. */
static void snapshot_through_matrix(GtkSnapshot *snapshot, GdkTexture *picture, const double m[9],
                                    float frame_width, float frame_height) {
  const float width = (float)gdk_texture_get_width(picture);
  const float height = (float)gdk_texture_get_height(picture);
  cairo_matrix_t numbers;
  points_matrix(&numbers, m, width, height, frame_width, frame_height);
  graphene_matrix_t matrix;
  graphene_matrix_init_from_2d(&matrix, numbers.xx, numbers.yx, numbers.xy, numbers.yy, numbers.x0,
                               numbers.y0);
  GskTransform *transform = gsk_transform_matrix(NULL, &matrix);
  GskTransform *recipe = points_transform(m, width, height, frame_width, frame_height);
  float xx, yx, xy, yy, x0, y0;
  gsk_transform_to_2d(recipe, &xx, &yx, &xy, &yy, &x0, &y0);
  const double differences[6] = {xx - numbers.xx, yx - numbers.yx, xy - numbers.xy,
                                 yy - numbers.yy, x0 - numbers.x0, y0 - numbers.y0};
  double largest = 0;
  for (int i = 0; i < 6; ++i) {
    largest = fabs(differences[i]) > largest ? fabs(differences[i]) : largest;
  }
  printf("the recipe's transform differs from the six numbers by %g\n", largest);
  gtk_snapshot_save(snapshot);
  gtk_snapshot_transform(snapshot, transform);
  gtk_snapshot_append_texture(snapshot, picture, &GRAPHENE_RECT_INIT(0, 0, width, height));
  gtk_snapshot_restore(snapshot);
  gsk_transform_unref(recipe);
  gsk_transform_unref(transform);
}

static int usage(void) {
  (void)fprintf(stderr, "usage: orvane-gtk-show [--target WxH [--fit]] [--through-matrix] "
                        "[--no-init] LOADER IN.jpg OUT.png TO_DEGREES MIRROR_MODE\n"
                        "       orvane-gtk-show --orientation-option IN.jpg\n");
  return 2;
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "--orientation-option") == 0) {
    GdkPixbuf *pixbuf = load_pixbuf(argv[2]);
    const char *option = gdk_pixbuf_get_option(pixbuf, "orientation");
    printf("%s\n", option != NULL ? option : "none");
    g_object_unref(pixbuf);
    return 0;
  }
  bool target = false, fit = false, through_matrix = false, init = true;
  int target_width = 0, target_height = 0, first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--target") == 0 && first + 1 < argc) {
      show_size(program, argv[first + 1], &target_width, &target_height);
      target = true;
      ++first;
    } else if (strcmp(argv[first], "--fit") == 0) {
      fit = true;
    } else if (strcmp(argv[first], "--through-matrix") == 0) {
      through_matrix = true;
    } else if (strcmp(argv[first], "--no-init") == 0) {
      init = false;
    } else {
      return usage();
    }
  }
  if (argc != first + 5 || (fit && !target)) {
    return usage();
  }

  /* GTK 4.8 registers its render node types in gtk_init_check, before it
   * looks for a display; with none it returns FALSE, and the snapshot and
   * the cairo renderer, which need none, work. */
  if (init) {
    (void)gtk_init_check();
  }
  GdkTexture *picture = load(argv[first], argv[first + 1]);
  const int to_degrees = show_number(program, argv[first + 3]);
  const bool quarter = to_degrees == 90 || to_degrees == 270;
  const int width = gdk_texture_get_width(picture), height = gdk_texture_get_height(picture);
  const float shown_width = (float)(quarter ? height : width);
  const float shown_height = (float)(quarter ? width : height);
  const float frame_width = target ? (float)target_width : shown_width;
  const float frame_height = target ? (float)target_height : shown_height;
  double m[9];
  show_matrix(program, to_degrees, show_number(program, argv[first + 4]), fit,
              (double)width / height, (double)frame_width / frame_height, m);

  GskRenderer *renderer = gsk_cairo_renderer_new();
  GError *error = NULL;
  if (!gsk_renderer_realize(renderer, NULL, &error)) {
    fail("gsk_renderer_realize", error);
  }
  GtkSnapshot *snapshot = gtk_snapshot_new();
  /* Black where the picture does not reach, as the viewer's renderers. */
  const GdkRGBA black = {0, 0, 0, 1};
  gtk_snapshot_append_color(snapshot, &black, &GRAPHENE_RECT_INIT(0, 0, frame_width, frame_height));
  if (through_matrix) {
    snapshot_through_matrix(snapshot, picture, m, frame_width, frame_height);
  } else {
    snapshot_upright(snapshot, picture, m, frame_width, frame_height);
  }
  GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
  GdkTexture *output = gsk_renderer_render_texture(
      renderer, node,
      &GRAPHENE_RECT_INIT((frame_width - shown_width) / 2, (frame_height - shown_height) / 2,
                          shown_width, shown_height));
  const int pink = write_png(output, argv[first + 2]);
  printf("%d of %d pixels pink\n", pink,
         gdk_texture_get_width(output) * gdk_texture_get_height(output));

  g_object_unref(output);
  gsk_render_node_unref(node);
  gsk_renderer_unrealize(renderer);
  g_object_unref(renderer);
  g_object_unref(picture);
  return 0;
}
