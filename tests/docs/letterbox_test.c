/*
 * The guide's letterbox recipe, drawn: a picture whose every pixel is
 * labelled with its stored position, stored as each EXIF value lays it out,
 * drawn with the EXIF table's call in both readings into frames wider and
 * taller than the upright picture, and each output pixel checked against
 * where it belongs. The expected box comes from the frame and the upright
 * size alone, not from the recipe. A drawing with the ratios as stored in
 * the points reading without a quarter turn must come out squeezed.
 */
#include "calculate_in_c_locale.h"

#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "letterbox.h"
#include "orientation_call.h"

static int failures = 0;

/* The stored pixel that EXIF's definition puts at upright position (u, v),
 * for a picture stored w x h, upright uw x uh. */
static void stored_at(int exif, int u, int v, int w, int h, int uw, int uh, int *i, int *j) {
  switch (exif) {
  case 2:
    *i = w - 1 - u, *j = v;
    break;
  case 3:
    *i = w - 1 - u, *j = h - 1 - v;
    break;
  case 4:
    *i = u, *j = h - 1 - v;
    break;
  case 5:
    *i = v, *j = u;
    break;
  case 6:
    *i = v, *j = uw - 1 - u;
    break;
  case 7:
    *i = uh - 1 - v, *j = uw - 1 - u;
    break;
  case 8:
    *i = uh - 1 - v, *j = u;
    break;
  default:
    *i = u, *j = v;
    break;
  }
}

/* Draws the stored picture (w x h; each pixel shows 1 + its index) into a
 * frame W x H (0 where nothing is drawn), within the viewport of f, in
 * which M spans -1..1: each frame pixel's centre, normalised to the
 * viewport, is M's output point (lookup) or the point M moved there
 * (points: M inverted). Nearest pixel, as a renderer without filtering. */
static void draw(const double m[9], bool lookup, const struct frame_fit *f, int w, int h, int W,
                 int H, int *frame) {
  const double det = m[0] * m[4] - m[1] * m[3];
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      frame[y * W + x] = 0;
      const double qx = (x + 0.5 - f->x) * 2 / f->width - 1;
      const double qy = (y + 0.5 - f->y) * 2 / f->height - 1;
      if (fabs(qx) > 1 || fabs(qy) > 1) {
        continue;
      }
      double px = m[0] * qx + m[1] * qy + m[2], py = m[3] * qx + m[4] * qy + m[5];
      if (!lookup) {
        const double dx = qx - m[2], dy = qy - m[5];
        px = (m[4] * dx - m[1] * dy) / det;
        py = (-m[3] * dx + m[0] * dy) / det;
      }
      const int i = (int)floor((px + 1) * w / 2), j = (int)floor((py + 1) * h / 2);
      if (i >= 0 && i < w && j >= 0 && j < h) {
        frame[y * W + x] = 1 + j * w + i;
      }
    }
  }
}

/* Checks the frame against the box the upright picture should take: as
 * large as fits (or, filling, as small as covers the frame), centred. Each
 * pixel inside it must show the stored pixel that belongs there, to within
 * a pixel of the picture or of the frame, and nothing may be drawn outside
 * it. Returns whether it did; says why not unless quiet. */
static bool judge(const char *what, const int *frame, int exif, bool fill, int w, int h, int W,
                  int H, bool quiet) {
  const bool quarter = exif >= 5;
  const int uw = quarter ? h : w, uh = quarter ? w : h;
  const double scale =
      fill ? fmax((double)W / uw, (double)H / uh) : fmin((double)W / uw, (double)H / uh);
  const double bw = uw * scale, bh = uh * scale, bx = (W - bw) / 2, by = (H - bh) / 2;
  /* The drawn pixels' bounding box, which must be the box within a pixel. */
  int x0 = W, y0 = H, x1 = -1, y1 = -1, wrong = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const int at = frame[y * W + x];
      const double u = (x + 0.5 - bx) / scale, v = (y + 0.5 - by) / scale;
      const bool inside = u > 1 && u < uw - 1 && v > 1 && v < uh - 1;
      if (at == 0) {
        wrong += inside;
        continue;
      }
      x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1, y0 = y < y0 ? y : y0, y1 = y > y1 ? y : y1;
      int i = 0, j = 0;
      stored_at(exif, (int)floor(u), (int)floor(v), w, h, uw, uh, &i, &j);
      const int si = (at - 1) % w, sj = (at - 1) / w;
      /* One pixel of the picture, and one of the frame in its units. */
      const double slack = 1 + 1 / scale;
      wrong += abs(si - i) > slack || abs(sj - j) > slack;
    }
  }
  const double ex0 = fmax(bx, 0), ey0 = fmax(by, 0), ex1 = fmin(bx + bw, W), ey1 = fmin(by + bh, H);
  const bool box = fabs(x0 - ex0) <= 1 && fabs(x1 + 1 - ex1) <= 1 && fabs(y0 - ey0) <= 1 &&
                   fabs(y1 + 1 - ey1) <= 1;
  if (!quiet && (!box || wrong > 0)) {
    (void)fprintf(stderr,
                  "FAIL: %s: drawn in %d..%d x %d..%d, the box is %.1f..%.1f x %.1f..%.1f; "
                  "%d pixels wrong\n",
                  what, x0, x1 + 1, y0, y1 + 1, ex0, ex1, ey0, ey1, wrong);
  }
  return box && wrong == 0;
}

static bool matrix(int exif, bool lookup, bool fit, double picture, double target, double m[9]) {
  const struct orientation_call call = orientation_call(exif, lookup, 0);
  return calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, fit, picture, target,
                               m) == 0;
}

int main(void) {
  static const int pictures[][2] = {{150, 100}, {100, 150}};
  /* Wider and taller than either upright picture, and 4:3, which is
   * taller than the 3:2 landscape and wider than the portrait. */
  static const int frames[][2] = {{480, 200}, {200, 480}, {800, 600}};
  static int frame[800 * 600];
  int cases = 0;
  for (size_t p = 0; p < sizeof pictures / sizeof pictures[0]; ++p) {
    const int w = pictures[p][0], h = pictures[p][1];
    for (size_t t = 0; t < sizeof frames / sizeof frames[0]; ++t) {
      const int W = frames[t][0], H = frames[t][1];
      for (int exif = 1; exif <= 8; ++exif) {
        for (int reading = 0; reading < 2; ++reading) {
          for (int fill = 0; fill < 2; ++fill) {
            const bool lookup = reading == 1;
            const struct orientation_call call = orientation_call(exif, lookup, 0);
            const struct frame_fit f = frame_fit(w, h, call.to_degrees, W, H, lookup, fill);
            double m[9];
            char what[96];
            (void)snprintf(what, sizeof what, "%dx%d EXIF %d into %dx%d, %s, %s", w, h, exif, W, H,
                           lookup ? "lookup" : "points", fill ? "fill" : "letterbox");
            if (!matrix(exif, lookup, f.fit, f.picture_aspect, f.target_aspect, m)) {
              (void)fprintf(stderr, "FAIL: %s: no matrix\n", what);
              ++failures;
              continue;
            }
            draw(m, lookup, &f, w, h, W, H, frame);
            failures += !judge(what, frame, exif, fill, w, h, W, H, false);
            ++cases;
          }
        }
      }
    }
  }
  /* The control: in the points reading without a quarter turn, the fit
   * with the ratios width over height squeezes a 3:2 picture in 800x600
   * to 712x600, top to bottom, and the judge must see it. */
  for (int exif = 1; exif <= 4; ++exif) {
    double m[9];
    const struct frame_fit whole = {0, 0, 800, 600, true, 1.5, 800.0 / 600};
    if (!matrix(exif, false, true, 1.5, 800.0 / 600, m)) {
      ++failures;
      continue;
    }
    draw(m, false, &whole, 150, 100, 800, 600, frame);
    int x0 = 800, x1 = -1;
    for (int x = 0; x < 800; ++x) {
      if (frame[300 * 800 + x] != 0) {
        x0 = x < x0 ? x : x0, x1 = x;
      }
    }
    if (judge("control", frame, exif, false, 150, 100, 800, 600, true) || x1 + 1 - x0 < 711 ||
        x1 + 1 - x0 > 712 || frame[400] == 0 || frame[599 * 800 + 400] == 0) {
      (void)fprintf(stderr, "FAIL: EXIF %d with the ratios as stored: not the squeezed %dx600\n",
                    exif, x1 + 1 - x0);
      ++failures;
    }
  }
  if (failures > 0) {
    (void)fprintf(stderr, "%d of %d cases failed\n", failures, cases);
    return 1;
  }
  printf("ok: %d cases letterboxed and filled as the guide says; the squeezed control caught\n",
         cases);
  return 0;
}
