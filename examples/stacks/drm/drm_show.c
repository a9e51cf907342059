/*
 * A photo shown upright on a DRM plane: the JPEG's stored pixels (libjpeg
 * never turns them) and its EXIF tag (libexif). If the primary plane's
 * `rotation` property lists the bits that show the stored pixels upright,
 * the plane turns them; otherwise the library's call draws them upright
 * into the dumb buffer and the plane turns nothing. Never both.
 *   drm_show PHOTO [CARD]        on the card's first connected output
 *   drm_show --no-device PHOTO OUT.png SUPPORTED_BITS [WIDTHxHEIGHT]
 * The second makes the same choice for a plane that lists SUPPORTED_BITS
 * and writes the buffer it would scan out as PNG, with no device.
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */
#include <stdio.h>                 /* before jpeglib.h, which uses FILE */

#include <cairo.h>
#include <drm_fourcc.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include "exif_orientation.h"
#include "letterbox.h"
#include "orientation_call.h"

/* Pixels as a dumb buffer holds them: XRGB8888, 'pitch' bytes a row. */
struct buffer {
  uint8_t *pixels;
  int width, height;
  uint32_t pitch;
};

/* The stored pixels as XRGB8888 (B, G, R, X in memory), or false. */
static bool read_jpeg(const char *path, struct buffer *picture) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) {
    return false;
  }
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors); /* exits on a broken file */
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  (void)jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  (void)jpeg_start_decompress(&cinfo);
  picture->width = (int)cinfo.output_width;
  picture->height = (int)cinfo.output_height;
  picture->pitch = cinfo.output_width * 4;
  picture->pixels = malloc((size_t)picture->pitch * cinfo.output_height);
  while (picture->pixels != NULL && cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = picture->pixels + (size_t)cinfo.output_scanline * picture->pitch;
    (void)jpeg_read_scanlines(&cinfo, &row, 1);
  }
  (void)jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  (void)fclose(file);
  return picture->pixels != NULL;
}

/* The plane's rotation that shows the stored pixels of 'orientation'
 * upright by itself, if the plane lists its bits ('supported'): the guide's
 * vocabulary table, DRM plane column, each spelling in turn. 0 if none is
 * listed: then the call draws the picture and the plane turns nothing. */
static uint64_t plane_rotation(int orientation, uint64_t supported) {
  static const uint64_t spellings[9][2] = {
      {DRM_MODE_ROTATE_0, 0},
      {DRM_MODE_ROTATE_0, 0},
      {DRM_MODE_ROTATE_0 | DRM_MODE_REFLECT_X, DRM_MODE_ROTATE_180 | DRM_MODE_REFLECT_Y},
      {DRM_MODE_ROTATE_180, 0},
      {DRM_MODE_ROTATE_180 | DRM_MODE_REFLECT_X, DRM_MODE_ROTATE_0 | DRM_MODE_REFLECT_Y},
      {DRM_MODE_ROTATE_90 | DRM_MODE_REFLECT_X, DRM_MODE_ROTATE_270 | DRM_MODE_REFLECT_Y},
      {DRM_MODE_ROTATE_270, 0},
      {DRM_MODE_ROTATE_270 | DRM_MODE_REFLECT_X, DRM_MODE_ROTATE_90 | DRM_MODE_REFLECT_Y},
      {DRM_MODE_ROTATE_90, 0}};
  const int row = orientation >= 1 && orientation <= 8 ? orientation : 1;
  for (int i = 0; i < 2; ++i) {
    if (spellings[row][i] != 0 && (spellings[row][i] & ~supported) == 0) {
      return spellings[row][i];
    }
  }
  return 0;
}

/* The picture drawn into the frame, black around it: upright by the call
 * ("lookup, y down", letterboxed) unless the plane turns it (rotation not
 * 0), then as stored. 0, or -1 if the library gave no matrix. */
static int draw(const struct buffer *picture, int orientation, uint64_t rotation,
                struct buffer *frame) {
  const struct orientation_call call = orientation_call(rotation != 0 ? 1 : orientation, true, 0);
  const struct frame_fit f = frame_fit(picture->width, picture->height, call.to_degrees,
                                       frame->width, frame->height, true, false);
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    return -1;
  }
  for (int y = 0; y < frame->height; ++y) {
    uint32_t *row = (uint32_t *)(void *)(frame->pixels + (size_t)y * frame->pitch);
    for (int x = 0; x < frame->width; ++x) {
      /* The pixel's centre in -1..1 across the box, looked up through M. */
      const double qx = (x + 0.5 - f.x) * 2 / f.width - 1, qy = (y + 0.5 - f.y) * 2 / f.height - 1;
      const double i = (m[0] * qx + m[1] * qy + m[2] + 1) * picture->width / 2;
      const double j = (m[3] * qx + m[4] * qy + m[5] + 1) * picture->height / 2;
      const bool inside = qx >= -1 && qx <= 1 && qy >= -1 && qy <= 1 && i >= 0 && j >= 0 &&
                          i < picture->width && j < picture->height;
      row[x] = inside ? ((const uint32_t *)(const void *)(picture->pixels +
                                                          (size_t)j * picture->pitch))[(int)i]
                      : 0;
    }
  }
  return 0;
}

/* The id of the object's property NAME, and its value; 0 if it has none. */
static uint32_t property(int fd, uint32_t object, uint32_t type, const char *name,
                         uint64_t *value) {
  drmModeObjectProperties *props = drmModeObjectGetProperties(fd, object, type);
  uint32_t id = 0;
  for (uint32_t i = 0; props != NULL && i < props->count_props && id == 0; ++i) {
    drmModePropertyRes *p = drmModeGetProperty(fd, props->props[i]);
    if (p != NULL && strcmp(p->name, name) == 0) {
      id = p->prop_id;
      *value = props->prop_values[i];
    }
    drmModeFreeProperty(p);
  }
  drmModeFreeObjectProperties(props);
  return id;
}

/* The bits the plane's `rotation` bitmask lists: each enum entry's value
 * is a bit's number. Only ROTATE_0 without the property. */
static uint64_t supported_rotations(int fd, uint32_t plane) {
  uint64_t value = 0, bits = 0;
  drmModePropertyRes *p =
      drmModeGetProperty(fd, property(fd, plane, DRM_MODE_OBJECT_PLANE, "rotation", &value));
  for (int i = 0; p != NULL && i < p->count_enums; ++i) {
    bits |= p->enums[i].value < 64 ? UINT64_C(1) << p->enums[i].value : 0;
  }
  drmModeFreeProperty(p);
  return bits != 0 ? bits : DRM_MODE_ROTATE_0;
}

/* Sets the object's property NAME in the request; false if it has none. */
static bool set(int fd, drmModeAtomicReq *req, uint32_t object, uint32_t type, const char *name,
                uint64_t value) {
  uint64_t old = 0;
  const uint32_t id = property(fd, object, type, name, &old);
  return id != 0 && drmModeAtomicAddProperty(req, object, id, value) > 0;
}

/* An output: the connector, its mode, the CRTC and its primary plane. */
struct output {
  int fd;
  uint32_t connector, crtc, plane;
  drmModeModeInfo mode;
};

/* The card's first connected output, or false. */
static bool find_output(int fd, struct output *out) {
  drmModeRes *res = drmModeGetResources(fd);
  drmModeConnector *conn = NULL;
  for (int i = 0; res != NULL && conn == NULL && i < res->count_connectors; ++i) {
    conn = drmModeGetConnector(fd, res->connectors[i]);
    if (conn != NULL && (conn->connection != DRM_MODE_CONNECTED || conn->count_modes == 0 ||
                         conn->count_encoders == 0)) {
      drmModeFreeConnector(conn);
      conn = NULL;
    }
  }
  drmModeEncoder *enc = conn != NULL ? drmModeGetEncoder(fd, conn->encoders[0]) : NULL;
  int crtc = 0; /* the index of the first CRTC the encoder can drive */
  while (enc != NULL && crtc < res->count_crtcs && (enc->possible_crtcs & (1U << crtc)) == 0) {
    ++crtc;
  }
  drmModePlaneRes *planes = enc != NULL ? drmModeGetPlaneResources(fd) : NULL;
  *out = (struct output){fd, 0, 0, 0, {0}};
  for (uint32_t i = 0; planes != NULL && out->plane == 0 && i < planes->count_planes; ++i) {
    drmModePlane *p = drmModeGetPlane(fd, planes->planes[i]);
    uint64_t type = 0;
    if (p != NULL && (p->possible_crtcs & (1U << crtc)) != 0 &&
        property(fd, p->plane_id, DRM_MODE_OBJECT_PLANE, "type", &type) != 0 &&
        type == DRM_PLANE_TYPE_PRIMARY) {
      out->plane = p->plane_id;
    }
    drmModeFreePlane(p);
  }
  if (out->plane != 0 && crtc < res->count_crtcs) {
    *out = (struct output){fd, conn->connector_id, res->crtcs[crtc], out->plane, conn->modes[0]};
  }
  drmModeFreePlaneResources(planes);
  drmModeFreeEncoder(enc);
  drmModeFreeConnector(conn);
  drmModeFreeResources(res);
  return out->crtc != 0;
}

/* The picture in a dumb buffer on the output in one atomic commit (only
 * tested with DRM_MODE_ATOMIC_TEST_ONLY): turned by the plane's 'rotation',
 * the buffer the stored picture and the plane putting it into the
 * letterbox's box; with rotation 0, drawn by the call at the mode's size. */
static int scan_out(const struct output *out, const struct buffer *picture, int orientation,
                    uint64_t rotation, uint32_t flags) {
  const int fd = out->fd, mw = out->mode.hdisplay, mh = out->mode.vdisplay;
  const bool quarter = (rotation & (DRM_MODE_ROTATE_90 | DRM_MODE_ROTATE_270)) != 0;
  const struct frame_fit box =
      frame_fit(quarter ? picture->height : picture->width,
                quarter ? picture->width : picture->height, 0, mw, mh, true, false);
  struct buffer frame = {NULL, rotation != 0 ? picture->width : mw,
                         rotation != 0 ? picture->height : mh, 0};
  uint32_t handle = 0, fb = 0, blob = 0;
  uint64_t size = 0, offset = 0;
  if (drmModeCreateDumbBuffer(fd, (uint32_t)frame.width, (uint32_t)frame.height, 32, 0, &handle,
                              &frame.pitch, &size) != 0 ||
      drmModeMapDumbBuffer(fd, handle, &offset) != 0) {
    return -1;
  }
  frame.pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)offset);
  const uint32_t handles[4] = {handle}, pitches[4] = {frame.pitch}, offsets[4] = {0};
  if (frame.pixels == MAP_FAILED || draw(picture, orientation, rotation, &frame) != 0 ||
      drmModeAddFB2(fd, (uint32_t)frame.width, (uint32_t)frame.height, DRM_FORMAT_XRGB8888, handles,
                    pitches, offsets, &fb, 0) != 0 ||
      drmModeCreatePropertyBlob(fd, &out->mode, sizeof out->mode, &blob) != 0) {
    return -1;
  }
  const bool turned = rotation != 0;
  drmModeAtomicReq *req = drmModeAtomicAlloc();
  const uint32_t P = DRM_MODE_OBJECT_PLANE, crtc = out->crtc, plane = out->plane;
  bool ok = set(fd, req, out->connector, DRM_MODE_OBJECT_CONNECTOR, "CRTC_ID", crtc) &&
            set(fd, req, crtc, DRM_MODE_OBJECT_CRTC, "MODE_ID", blob) &&
            set(fd, req, crtc, DRM_MODE_OBJECT_CRTC, "ACTIVE", 1) &&
            set(fd, req, plane, P, "FB_ID", fb) && set(fd, req, plane, P, "CRTC_ID", crtc) &&
            set(fd, req, plane, P, "SRC_X", 0) && set(fd, req, plane, P, "SRC_Y", 0) &&
            set(fd, req, plane, P, "SRC_W", (uint64_t)frame.width << 16) &&
            set(fd, req, plane, P, "SRC_H", (uint64_t)frame.height << 16) &&
            set(fd, req, plane, P, "CRTC_X", (uint64_t)(turned ? box.x : 0)) &&
            set(fd, req, plane, P, "CRTC_Y", (uint64_t)(turned ? box.y : 0)) &&
            set(fd, req, plane, P, "CRTC_W", (uint64_t)(turned ? box.width : mw)) &&
            set(fd, req, plane, P, "CRTC_H", (uint64_t)(turned ? box.height : mh));
  /* A plane without the property cannot turn, and is left so. */
  uint64_t listed = 0;
  if (ok && property(fd, plane, P, "rotation", &listed) != 0) {
    ok = set(fd, req, plane, P, "rotation", turned ? rotation : DRM_MODE_ROTATE_0);
  }
  ok = ok && drmModeAtomicCommit(fd, req, flags | DRM_MODE_ATOMIC_ALLOW_MODESET, NULL) == 0;
  drmModeAtomicFree(req);
  if (!ok || (flags & DRM_MODE_ATOMIC_TEST_ONLY) != 0) {
    (void)drmModeRmFB(fd, fb);
    (void)munmap(frame.pixels, size);
    (void)drmModeDestroyDumbBuffer(fd, handle);
  }
  return ok ? 0 : -1;
}

/* The photo on the card's first connected output until Enter: by the
 * plane's rotation if it lists the bits and takes this buffer so (a plane
 * may refuse to scale a turned one), else by the call. */
static int show_on_card(const char *card, const struct buffer *picture, int orientation) {
  const int fd = open(card, O_RDWR | O_CLOEXEC);
  struct output out;
  if (fd < 0 || drmSetClientCap(fd, DRM_CLIENT_CAP_UNIVERSAL_PLANES, 1) != 0 ||
      drmSetClientCap(fd, DRM_CLIENT_CAP_ATOMIC, 1) != 0 || !find_output(fd, &out)) {
    return -1;
  }
  uint64_t rotation = plane_rotation(orientation, supported_rotations(fd, out.plane));
  if (rotation != 0 &&
      scan_out(&out, picture, orientation, rotation, DRM_MODE_ATOMIC_TEST_ONLY) != 0) {
    rotation = 0;
  }
  if (scan_out(&out, picture, orientation, rotation, 0) != 0) {
    return -1;
  }
  (void)printf("plane rotation 0x%02llx, %s; Enter ends\n", (unsigned long long)rotation,
               rotation != 0 ? "the buffer as stored" : "drawn upright by the call");
  (void)getchar();
  return 0; /* closing the card hands the output back */
}

/* WIDTHxHEIGHT, each 1 to 16384; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  const long h = *end == 'x' ? strtol(end + 1, &end, 10) : 0;
  *width = (int)w;
  *height = (int)h;
  return *end == '\0' && w >= 1 && h >= 1 && w <= 16384 && h <= 16384;
}

/* The buffer a plane listing 'supported' would scan out, as PNG: the
 * stored picture if the plane turns it, else drawn by the call at the
 * upright size (EXIF 5 to 8 exchange width and height) or 'size'. */
static int write_buffer(const struct buffer *picture, int orientation, uint64_t supported,
                        const char *out, const char *size) {
  const uint64_t rotation = plane_rotation(orientation, supported);
  const bool quarter = orientation >= 5 && orientation <= 8 && rotation == 0;
  struct buffer frame = {NULL, quarter ? picture->height : picture->width,
                         quarter ? picture->width : picture->height, 0};
  if (size != NULL && rotation == 0 && !frame_size(size, &frame.width, &frame.height)) {
    (void)fprintf(stderr, "drm_show: not a size WIDTHxHEIGHT: %s\n", size);
    return 2;
  }
  frame.pitch = (uint32_t)cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, frame.width);
  frame.pixels = calloc(frame.pitch, (size_t)frame.height);
  if (frame.pixels == NULL || draw(picture, orientation, rotation, &frame) != 0) {
    (void)fprintf(stderr, "drm_show: no memory, or no matrix from the library\n");
    free(frame.pixels);
    return 1;
  }
  cairo_surface_t *png = cairo_image_surface_create_for_data(
      frame.pixels, CAIRO_FORMAT_RGB24, frame.width, frame.height, (int)frame.pitch);
  const bool written = cairo_surface_write_to_png(png, out) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(png);
  free(frame.pixels);
  (void)printf("plane rotation 0x%02llx, %s\n", (unsigned long long)rotation,
               rotation != 0 ? "the buffer as stored" : "drawn upright by the call");
  return written ? 0 : 1;
}

int main(int argc, char **argv) {
  const bool memory = argc >= 2 && strcmp(argv[1], "--no-device") == 0;
  struct buffer picture = {0};
  if (!(memory ? argc == 5 || argc == 6 : argc == 2 || argc == 3) ||
      !read_jpeg(argv[memory ? 2 : 1], &picture)) {
    (void)fprintf(stderr, "usage: drm_show PHOTO [CARD] | "
                          "--no-device PHOTO OUT.png SUPPORTED_BITS [WIDTHxHEIGHT]\n");
    free(picture.pixels);
    return 2;
  }
  const int orientation = exif_orientation(argv[memory ? 2 : 1]);
  int status = 0;
  if (memory) {
    status = write_buffer(&picture, orientation, strtoull(argv[4], NULL, 0), argv[3],
                          argc == 6 ? argv[5] : NULL);
  } else if (show_on_card(argc == 3 ? argv[2] : "/dev/dri/card0", &picture, orientation) != 0) {
    perror("drm_show: the card");
    status = 1;
  }
  free(picture.pixels);
  return status;
}
