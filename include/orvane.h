/*
 * orvane: the 3x3 transform that brings a picture into the orientation wanted.
 *
 * The library has exactly one function. It keeps no state, reads no files,
 * has no configuration and starts no threads. It depends on the C library
 * alone.
 *
 * Which way each EXIF, video, Wayland and DRM orientation turns, and the
 * call for each renderer: the guide, docs/orientations.md in the source.
 * It is installed with the development files, with its pictures: as
 * /usr/share/doc/libliborvane-dev/orientations.md by the Debian package,
 * and into CMake's documentation folder (PREFIX/share/doc/orvane by
 * default) by its install step.
 */
#ifndef ORVANE_H
#define ORVANE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORVANE_BUILDING) && defined(__GNUC__)
#define ORVANE_API __attribute__((visibility("default")))
#else
#define ORVANE_API
#endif

/*
 * orvane_calculate() composes a rotation, a left-right mirror and an optional
 * aspect-ratio fit into one 3x3 homogeneous matrix M = (R x F) x S and returns
 * it as text.
 *
 * Arguments:
 *
 *   from_degrees    The orientation the picture already has, in degrees. It is
 *                   used only when 'relative' is true.
 *
 *   to_degrees      The orientation wanted, in degrees. Only the exact values
 *                   90, 180 and 270 rotate (counter-clockwise in a y-up frame:
 *                   90 gives the rows 0,-1,0 / 1,0,0 / 0,0,1). Every other
 *                   value, including 0, 360, -90 and 45, gives no rotation;
 *                   nothing is rounded to a quarter turn.
 *
 *   mirror_mode     1 mirrors the picture left to right (negates x). Every
 *                   other value leaves it unmirrored. Only the low 8 bits of
 *                   the value passed count.
 *
 *   relative        If true, the rotation is by to_degrees - from_degrees
 *                   instead of by to_degrees. The difference is computed
 *                   exactly, without overflow; if it is negative, 360 is added
 *                   to it once, and nothing else is done to it. So 90 -> 0
 *                   turns by 270, 90 -> 450 (a difference of 360) does not
 *                   turn, and a difference outside the range of int32_t, which
 *                   only angles near INT32_MIN or INT32_MAX produce, is never a
 *                   quarter turn.
 *
 *   fit             If true, a scale S of one axis is derived from the two
 *                   aspect ratios (see target_aspect): the smaller ratio over
 *                   the larger. S acts before the mirror and the rotation.
 *                   Applied to the picture's points, it is a letterbox fit
 *                   into the target area after a quarter turn, and leaves
 *                   the picture distorted without one; used to look up the
 *                   picture for each point of the target (texture
 *                   coordinates), it makes the picture fill the target,
 *                   undistorted, cut off where it overflows. If false, both
 *                   ratios are ignored, whatever their values.
 *
 *   picture_aspect  The picture's aspect ratio before rotation. When
 *                   to_degrees as passed is exactly 90 or 270 (whether or not
 *                   'relative' is set), its reciprocal is used instead.
 *
 *   target_aspect   The aspect ratio of the area the picture is fitted into,
 *                   formed the same way as picture_aspect. If it is greater
 *                   than the (possibly inverted) picture ratio, the y scale
 *                   becomes picture/target; if it is smaller, the x scale
 *                   becomes target/picture; if they are equal, or either is
 *                   NaN, there is no scaling. Ratios are not validated: zero,
 *                   infinite, negative and NaN ratios take their course through
 *                   IEEE-754 arithmetic.
 *
 * Result:
 *
 *   A NUL-terminated text of the nine entries of M, row by row, each printed
 *   as by printf's "%.6f", with "," between the entries of a row and ";"
 *   between rows, with no spaces and no line break. The identity is
 *   "1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000".
 *   A zero entry always prints as 0.000000, never with a minus sign. The
 *   decimal mark is that of the calling thread's numeric locale (set with
 *   setlocale() or uselocale()); the library never changes the locale. Where
 *   that mark is a comma, it is also the character between entries: read
 *   the text in the locale it was made in, or make it in the C locale (the
 *   guide's "Reading the text" shows both).
 *
 *   The text lies in a block from the C library's malloc(), exactly one byte
 *   longer than the text. The caller owns it and releases it with free(); the
 *   library keeps no pointer to it.
 *
 *   NULL is the only failure signal: it is returned when the text would need
 *   200 characters or more (which only a negative aspect ratio can cause),
 *   when memory cannot be allocated, or when the text cannot be copied. A
 *   failed call allocates nothing and leaves nothing behind. No truncated text
 *   is ever returned. The library sets no error variable of its own.
 *
 * Any number of threads may call this function at once, without locks, at any
 * time after the library is loaded.
 */
ORVANE_API char *orvane_calculate(int32_t from_degrees, int32_t to_degrees, uint8_t mirror_mode,
                                  bool relative, bool fit, double picture_aspect,
                                  double target_aspect);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_H */
