/*
 * A photo shown upright in a Wayland window: the JPEG's stored pixels
 * (libjpeg, which never turns them) attached as they are to a fullscreen
 * xdg-shell toplevel on wl_shm, and the EXIF tag (libexif) told to the
 * compositor as the buffer transform, which then turns them: no call. In a
 * window of another shape the compositor centres the surface, black
 * around, at the size wp_viewporter scales it to.
 *   wayland_show PHOTO
 * The guide's other ways, which the compositor tests compare with it:
 *   wayland_show PHOTO TRANSFORM stored
 *   wayland_show PHOTO TRANSFORM call ORIENTATION DISPLAY_DEGREES
 *   wayland_show PHOTO TRANSFORM prerender ORIENTATION
 *   wayland_show PHOTO TRANSFORM unchecked
 * TRANSFORM (0 to 7) goes to wl_surface_set_buffer_transform. 'stored'
 * attaches the stored pixels as they are; 'call' draws them through the
 * guide's cairo recipe with the call orientation_call() gives for that
 * orientation and display; 'prerender' does the same for the orientation
 * that wayland_prerendered_orientation() gives for an output whose
 * transform is TRANSFORM, with no display turn; 'unchecked' attaches the
 * stored pixels whatever size the compositor asked for.
 * It prints "configured WIDTHxHEIGHT", the toplevel's configure (and, for
 * PHOTO alone, "buffer transform VALUE"). Once the compositor has drawn the
 * surface (its frame callback is done) it prints "shown WIDTHxHEIGHT" and
 * stays until the compositor goes away or it is stopped. It exits with 3,
 * attaching nothing, if the surface would not be the size the compositor
 * asked for (but for PHOTO alone, which scales it, and 'unchecked'), and
 * with 4 after printing "protocol error INTERFACE CODE" if the compositor
 * ends the connection with one (libwayland prints the compositor's
 * message).
 */
#define _GNU_SOURCE /* memfd_create */
#include <stdio.h>  /* before jpeglib.h, which uses FILE */

#include <cairo.h>
#include <errno.h>
#include <jpeglib.h>
#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "exif_orientation.h"
#include "orvane.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

/* The guide's recipes, taken from docs/orientations.md. */
#include "cairo_points.h"
#include "orientation_call.h"
#include "read_matrix.h"
#include "wayland_prerender.h"

/* The buffer transform that shows the stored pixels of an orientation
 * upright: the guide's vocabulary table, Wayland column. It says what was
 * done to them, and the compositor undoes it. */
static int buffer_transform(int orientation) {
  static const int wayland[9] = {0, 0, 4, 2, 6, 5, 1, 7, 3};
  return orientation >= 1 && orientation <= 8 ? wayland[orientation] : 0;
}

static void fail(const char *what) {
  (void)fprintf(stderr, "wayland_show: %s\n", what);
  exit(2);
}

/* The picture as cairo's native-endian 0x00RRGGBB pixels, which is what
 * wl_shm's XRGB8888 is on a little-endian machine. */
static cairo_surface_t *read_jpeg(const char *path) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) {
    fail("cannot open the photo");
  }
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, (int)cinfo.output_width,
                                                        (int)cinfo.output_height);
  if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
    fail("cairo: cannot make an image surface");
  }
  cairo_surface_flush(picture);
  unsigned char *data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = data + (size_t)cinfo.output_scanline * (size_t)stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  cairo_surface_mark_dirty(picture);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  (void)fclose(file);
  return picture;
}

/* The stored pixels drawn through M, as the viewer's cairo renderer draws
 * them, into a frame of the picture's size, exchanged after a quarter turn. */
static cairo_surface_t *draw(cairo_surface_t *picture, const struct orientation_call *call) {
  char *text = orvane_calculate(call->from_degrees, call->to_degrees, call->mirror_mode,
                                call->relative, false, 1, 1);
  double m[9];
  if (text == NULL || read_matrix(text, m) != 0) {
    fail("no matrix from the library");
  }
  free(text);
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  const bool quarter = m[0] == 0;
  const int frame_width = quarter ? height : width, frame_height = quarter ? width : height;
  cairo_surface_t *frame =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame_width, frame_height);
  cairo_t *cr = cairo_create(frame);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_matrix_t points;
  points_matrix(&points, m, width, height, frame_width, frame_height);
  cairo_set_matrix(cr, &points);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    fail("cairo: cannot draw the picture");
  }
  cairo_destroy(cr);
  cairo_surface_flush(frame);
  return frame;
}

struct client {
  struct wl_compositor *compositor;
  struct wl_shm *shm;
  struct xdg_wm_base *wm_base;
  struct wp_viewporter *viewporter;
  int32_t asked_width, asked_height; /* the toplevel's configure */
  bool configured, shown;
};

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version) {
  struct client *c = data;
  if (strcmp(interface, wl_compositor_interface.name) == 0 && version >= 2) {
    c->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 2);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    c->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    c->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  } else if (strcmp(interface, wp_viewporter_interface.name) == 0) {
    c->viewporter = wl_registry_bind(registry, name, &wp_viewporter_interface, 1);
  }
}
static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void *data, struct xdg_wm_base *wm_base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(wm_base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void *data, struct xdg_surface *surface, uint32_t serial) {
  struct client *c = data;
  xdg_surface_ack_configure(surface, serial);
  c->configured = true;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void *data, struct xdg_toplevel *toplevel, int32_t width,
                               int32_t height, struct wl_array *states) {
  struct client *c = data;
  (void)toplevel, (void)states;
  c->asked_width = width;
  c->asked_height = height;
}
static void toplevel_close(void *data, struct xdg_toplevel *toplevel) {
  (void)data, (void)toplevel;
}
/* Bound at version 1: the later events are never sent. */
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

static void frame_done(void *data, struct wl_callback *callback, uint32_t time) {
  struct client *c = data;
  (void)time;
  wl_callback_destroy(callback);
  c->shown = true;
}
static const struct wl_callback_listener frame_listener = {frame_done};

/* The frame's pixels in a wl_shm buffer of the same size. */
static struct wl_buffer *shm_buffer(struct wl_shm *shm, cairo_surface_t *frame) {
  const int width = cairo_image_surface_get_width(frame);
  const int height = cairo_image_surface_get_height(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  const size_t size = (size_t)stride * (size_t)height;
  const int fd = memfd_create("wayland_show", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
    fail("cannot make the shared memory");
  }
  void *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    fail("cannot map the shared memory");
  }
  memcpy(pixels, cairo_image_surface_get_data(frame), size);
  (void)munmap(pixels, size);
  struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, (int32_t)size);
  struct wl_buffer *buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  (void)close(fd);
  return buffer;
}

static int number(const char *word, int low, int high) {
  char *end = NULL;
  const long value = strtol(word, &end, 10);
  if (end == word || *end != '\0' || value < low || value > high) {
    fail("a number out of range");
  }
  return (int)value;
}

int main(int argc, char **argv) {
  if (argc != 2 && argc < 4) {
    fail("usage: wayland_show PHOTO | PHOTO TRANSFORM stored | call ORIENTATION DISPLAY_DEGREES | "
         "prerender ORIENTATION | unchecked");
  }
  const bool tagged = argc == 2; /* the stored pixels and the tag's buffer transform */
  const int transform =
      tagged ? buffer_transform(exif_orientation(argv[1])) : number(argv[2], 0, 7);
  cairo_surface_t *picture = read_jpeg(argv[1]);
  cairo_surface_t *frame = picture;
  const bool unchecked = !tagged && strcmp(argv[3], "unchecked") == 0 && argc == 4;
  if (tagged || unchecked) {
    /* the stored pixels, as they are */
  } else if (strcmp(argv[3], "call") == 0 && argc == 6) {
    const struct orientation_call call =
        orientation_call(number(argv[4], 1, 8), false, number(argv[5], 0, 270));
    frame = draw(picture, &call);
  } else if (strcmp(argv[3], "prerender") == 0 && argc == 5) {
    const struct orientation_call call = orientation_call(
        wayland_prerendered_orientation(number(argv[4], 1, 8), transform), false, 0);
    frame = draw(picture, &call);
  } else if (strcmp(argv[3], "stored") != 0 || argc != 4) {
    fail("unknown way to show the photo");
  }

  struct client c = {0};
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fail("cannot connect to the compositor (WAYLAND_DISPLAY)");
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &c);
  (void)wl_display_roundtrip(display);
  if (c.compositor == NULL || c.shm == NULL || c.wm_base == NULL) {
    fail("the compositor offers no wl_compositor 2, wl_shm or xdg_wm_base");
  }
  xdg_wm_base_add_listener(c.wm_base, &wm_base_listener, &c);
  struct wl_surface *surface = wl_compositor_create_surface(c.compositor);
  struct xdg_surface *xdg = xdg_wm_base_get_xdg_surface(c.wm_base, surface);
  xdg_surface_add_listener(xdg, &surface_listener, &c);
  struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, &c);
  xdg_toplevel_set_fullscreen(toplevel, NULL);
  wl_surface_commit(surface);
  while (!c.configured && wl_display_dispatch(display) != -1) {
  }
  (void)printf("configured %dx%d\n", (int)c.asked_width, (int)c.asked_height);
  if (tagged) {
    (void)printf("buffer transform %d\n", transform);
  }
  (void)fflush(stdout);

  /* With a quarter turn in the transform, the buffer's width is the
   * surface's height. */
  const int width = cairo_image_surface_get_width(frame);
  const int height = cairo_image_surface_get_height(frame);
  const int surface_width = (transform & 1) != 0 ? height : width;
  const int surface_height = (transform & 1) != 0 ? width : height;
  int shown_width = surface_width, shown_height = surface_height;
  if (tagged && c.asked_width != 0 &&
      (c.asked_width != surface_width || c.asked_height != surface_height)) {
    /* A window of another shape: the upright picture scaled to fit it
     * whole; fullscreen, the compositor centres it, black around. */
    if (c.viewporter == NULL) {
      fail("the compositor offers no wp_viewporter to scale the picture by");
    }
    const double scale =
        fmin((double)c.asked_width / surface_width, (double)c.asked_height / surface_height);
    shown_width = (int)lround(surface_width * scale);
    shown_height = (int)lround(surface_height * scale);
    wp_viewport_set_destination(wp_viewporter_get_viewport(c.viewporter, surface), shown_width,
                                shown_height);
  } else if (!tagged && !unchecked && c.asked_width != 0 &&
             (c.asked_width != surface_width || c.asked_height != surface_height)) {
    (void)fprintf(stderr,
                  "wayland_show: the surface would be %dx%d, where the compositor asks "
                  "for %dx%d\n",
                  surface_width, surface_height, (int)c.asked_width, (int)c.asked_height);
    return 3;
  }
  struct wl_buffer *buffer = shm_buffer(c.shm, frame);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_set_buffer_transform(surface, transform);
  wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, &c);
  wl_surface_commit(surface);
  while (!c.shown && wl_display_dispatch(display) != -1) {
  }
  const struct wl_interface *interface = NULL;
  if (!c.shown && wl_display_get_error(display) == EPROTO) {
    const uint32_t code = wl_display_get_protocol_error(display, &interface, NULL);
    (void)printf("protocol error %s %u\n", interface != NULL ? interface->name : "?",
                 (unsigned)code);
    return 4;
  }
  if (!c.shown) {
    fail("the compositor went away before it drew the surface");
  }
  (void)printf("shown %dx%d\n", shown_width, shown_height);
  (void)fflush(stdout);
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
