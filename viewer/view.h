/*
 * orvane-view's pieces: a picture in memory, where it comes from, how
 * its orientation becomes M, the two renderers, and the PNG written.
 */
#ifndef ORVANE_EXAMPLES_VIEW_H
#define ORVANE_EXAMPLES_VIEW_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* Neither side of a video frame, nor of a target frame, may be larger:
 * memory stays bounded (a 8192 x 8192 picture takes 192 MiB as RGB), and
 * 8K video fits. */
enum { view_max_side = 8192 };

/* Neither side of a photo may be larger: phones write up to 16320 x 12240
 * (200 MP), and the GL renderer's texture and frame buffer must hold it,
 * which llvmpipe's do up to 16384 (GL_MAX_TEXTURE_SIZE). The reason is
 * printed after the limit. */
enum { view_max_photo_side = 16384 };
#define view_max_photo_reason ", the largest texture of the GL renderer (llvmpipe)"

/* A photo whose stored pixels exceed this many for each byte of its file is
 * refused before it is decoded: such a file (a few kilobytes that decode to
 * gigabytes) is made to exhaust a thumbnailer, while a phone's photo holds
 * some ten pixels a byte, and even a flat sky costs a JPEG more than a bit
 * per 8x8 block. */
#define VIEW_PIXELS_PER_BYTE 1024

/* 8-bit RGB, rows top first, no padding. */
struct view_image {
  int width;
  int height;
  unsigned char *rgb;
};

/* The readers print a one-line reason and return -1 if they cannot give the
 * picture. Orientations are numbered 1 to 8, as EXIF numbers them. */

/* A JPEG photo and its EXIF orientation, -1 if it has none; with 'size'
 * above 0, decoded smaller where libjpeg can and its longest side stays
 * 'size' or more, for a thumbnail of that size (read_jpeg.c). */
int view_read_jpeg(const char *path, int size, struct view_image *picture, int *orientation);

/* Whether the file is a HEIF (HEIC, AVIF ...), by its first bytes. */
int view_is_heif(const char *path, bool *heif);

/* The primary image of a HEIF or AVIF photo as stored, and the orientation
 * (1 to 8) its irot and imir properties ask for (read_heif.c). */
int view_read_heif(const char *path, struct view_image *picture, int *orientation);

/* A thumbnail with this longest side is wanted (0: the picture itself),
 * which view_read_heif may take from the file's own thumbnail. */
void view_heif_thumbnail_size(int size);

/* Frame 'frame' (from 0) of the first video stream that libavformat finds,
 * the orientation its display matrix asks for, and its display aspect
 * ratio, width over height: not the stored one where the pixels are not
 * square (read_video.c). Its decoding leaves 'busy' processors to other
 * threads of the program. */
int view_read_video(const char *path, int frame, int busy, struct view_image *picture,
                    int *orientation, double *display_aspect);

/* From metadata to M (orientation_to_call.c), both taken from the guide's
 * recipes: the orientation a display matrix asks for (nine int32 as FFmpeg
 * hands them over), or 0 with a one-line reason in 'why'; */
int view_matrix_orientation(const int32_t matrix[9], char *why, size_t why_size);

/* and M from the library, row-major, for a picture of 'orientation' with
 * the given display aspect ratio, for a renderer that uses M to look up
 * the picture ('lookup') or applies it to the picture's points, on a
 * display that turns what it is given by 'display_degrees'
 * counter-clockwise. Returns 0, or -1 with a one-line reason in 'why'. */
int view_orientation_matrix(int orientation, bool lookup, int display_degrees, bool fit,
                            double picture_aspect, double target_aspect, double m[9], char *why,
                            size_t why_size);

/* Each draws 'picture' into 'out' (its width and height set, rgb
 * allocated by the renderer) through M, row-major as the library's text
 * gives it; the frame is black wherever no part of the picture lands.
 * They return 0, or -1 with a one-line reason in 'error'. */

/* M used to look up the picture's point for each output point (texture
 * coordinates), with OpenGL ES 2.0 on Mesa's surfaceless EGL platform.
 * view_gl_start begins all that does not depend on the picture (EGL, the
 * context, the shaders) on a thread of its own, to overlap the reading of
 * the picture; NULL if out of memory. view_render_gl waits for it and
 * reports its error if it failed; after drawing it frees the context on a
 * thread of its own. view_gl_end, on every path after view_gl_start (and
 * nothing with NULL), waits for either thread and frees what is left. */
struct view_gl;
struct view_gl *view_gl_start(void);
void view_gl_end(struct view_gl *gl);
int view_render_gl(struct view_gl *gl, const struct view_image *picture, const double m[9],
                   struct view_image *out, char *error, size_t error_size);

/* M applied to the picture's points, with cairo. */
int view_render_cairo(const struct view_image *picture, const double m[9], struct view_image *out,
                      char *error, size_t error_size);

/* For a thumbnail of longest side 'size': 'picture' replaced by itself
 * divided by the largest whole factor that keeps its longest side 'size'
 * or more, each pixel its block's mean; -1 if out of memory, the picture
 * left as it was (render_shrink.c). */
int view_shrink(struct view_image *picture, int size);

/* Writes 'image' as a PNG into 'path' itself, which afterwards holds either
 * the whole PNG or no PNG at all (write_png.c). */
int view_write_png(const char *path, const struct view_image *image);

#endif
