/* newlocale and uselocale are POSIX.1-2008. */
#define _POSIX_C_SOURCE 200809L

#include "picture.h"

#include <locale.h>
#include <math.h>
#include <stddef.h>

/* Panel geometry, in SVG pixels (SVG's y runs downwards). */
enum {
  frame_height = 160,
  margin = 30,
  caption_height = 56,
  title_height = 40,
  wide_cell = 340 /* room for a long caption */
};

/* The test picture in its own coordinates, x right and y up in [-1, 1]. */
static const double letter_f[][2] = {
    {-0.45, -0.75}, {-0.15, -0.75}, {-0.15, -0.05}, {0.30, -0.05}, {0.30, 0.20},
    {-0.15, 0.20},  {-0.15, 0.50},  {0.45, 0.50},   {0.45, 0.75},  {-0.45, 0.75},
};
static const double corner_mark[][2] = {{-1.0, 1.0}, {-0.55, 1.0}, {-1.0, 0.55}};
static const double x_arrow[][2] = {
    {-0.60, -0.90}, {0.55, -0.90}, {0.55, -0.97},  {0.80, -0.85},
    {0.55, -0.73},  {0.55, -0.80}, {-0.60, -0.80},
};
static const double picture_frame[][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

struct box {
  double left, top, width, height; /* SVG pixels */
};

/* A frame of the given aspect ratio, fitted into a square cell, so that
 * every panel has the same size whatever the ratios. */
static struct box frame_in_cell(double cell_left, double cell_top, double aspect) {
  struct box b;
  if (!(aspect > 0) || !isfinite(aspect)) {
    aspect = 1;
  }
  double scale = aspect > 1 ? 1 / aspect : 1;
  b.width = frame_height * aspect * scale;
  b.height = frame_height * scale;
  b.left = cell_left + (frame_height - b.width) / 2;
  b.top = cell_top + (frame_height - b.height) / 2;
  return b;
}

/* (x, y) in [-1, 1], y up, to SVG pixels inside the box. */
static void to_svg(const struct box *b, double x, double y, double *sx, double *sy) {
  *sx = b->left + (x + 1) / 2 * b->width;
  *sy = b->top + (1 - y) / 2 * b->height;
}

/* The transform as a caller applies it: M times the column vector (x, y, 1). */
static void apply(const double m[9], double x, double y, double *tx, double *ty) {
  double w = m[6] * x + m[7] * y + m[8];
  *tx = (m[0] * x + m[1] * y + m[2]) / w;
  *ty = (m[3] * x + m[4] * y + m[5]) / w;
}

static int polygon(FILE *out, const struct box *b, const double *m, const double (*points)[2],
                   size_t count, const char *style) {
  if (fputs("  <polygon points=\"", out) == EOF) {
    return -1;
  }
  for (size_t i = 0; i < count; ++i) {
    double x = points[i][0], y = points[i][1], sx, sy;
    if (m != NULL) {
      apply(m, x, y, &x, &y);
    }
    to_svg(b, x, y, &sx, &sy);
    if (fprintf(out, "%s%.2f,%.2f", i == 0 ? "" : " ", sx, sy) < 0) {
      return -1;
    }
  }
  return fprintf(out, "\" %s/>\n", style) < 0 ? -1 : 0;
}

/* The test picture, transformed by m (or as it is, for m == NULL). */
static int test_picture(FILE *out, const struct box *b, const double *m) {
  if (polygon(out, b, m, picture_frame, 4,
              "fill=\"#f4f1e8\" stroke=\"#555\" stroke-width=\"1.5\"") ||
      polygon(out, b, m, corner_mark, 3, "fill=\"#d33\"") ||
      polygon(out, b, m, x_arrow, sizeof x_arrow / sizeof x_arrow[0], "fill=\"#27c\"") ||
      polygon(out, b, m, letter_f, sizeof letter_f / sizeof letter_f[0], "fill=\"#222\"")) {
    return -1;
  }
  return 0;
}

static int frame(FILE *out, const struct box *b, const char *style) {
  return fprintf(
             out,
             "  <rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" %s/>\n",
             b->left, b->top, b->width, b->height, style) < 0
             ? -1
             : 0;
}

static int text(FILE *out, double x, double y, const char *size, const char *words) {
  return fprintf(out,
                 "  <text x=\"%.2f\" y=\"%.2f\" font-family=\"sans-serif\" font-size=\"%s\" "
                 "text-anchor=\"middle\">%s</text>\n",
                 x, y, size, words) < 0
             ? -1
             : 0;
}

static int header(FILE *out, double width, double height) {
  return fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\">\n"
                 "  <rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
                 width, height, width, height) < 0
             ? -1
             : 0;
}

static const char convention[] =
    "M applied to column vectors (x, y, 1); origin at the centre, x to the right, y up";

/* The transformed picture in its target frame, with its captions. */
static int after_cell(FILE *out, double left, double top, const struct panel *p) {
  struct box target = frame_in_cell(left, top, p->target_aspect);
  /* The picture's own shape: the normalised square stands for a frame of
   * the picture's aspect ratio, and the target's for one of the target's. */
  if (frame(out, &target, "stroke=\"#999\" stroke-dasharray=\"4 3\"") ||
      test_picture(out, &target, p->matrix) ||
      text(out, left + frame_height / 2.0, top + frame_height + 22, "13", p->title)) {
    return -1;
  }
  if (p->subtitle != NULL &&
      text(out, left + frame_height / 2.0, top + frame_height + 40, "12", p->subtitle)) {
    return -1;
  }
  return 0;
}

/* The inverse of m, or -1 if m is singular (a zero scale). */
static int invert(const double m[9], double inverse[9]) {
  const double cofactor[9] = {
      m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
      m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
  };
  const double determinant = m[0] * cofactor[0] + m[1] * cofactor[3] + m[2] * cofactor[6];
  if (!(fabs(determinant) > 1e-12) || !isfinite(determinant)) {
    return -1;
  }
  for (int i = 0; i < 9; ++i) {
    inverse[i] = cofactor[i] / determinant;
  }
  return 0;
}

/* What a renderer shows that uses M the other way round: each point of the
 * target frame shows the point M (x, y, 1) of the picture, so the picture is
 * drawn through M's inverse, and cut off at the frame. */
static int sampled_cell(FILE *out, double left, double top, const struct panel *p) {
  struct box target = frame_in_cell(left, top, p->target_aspect);
  double inverse[9];
  const double middle = left + frame_height / 2.0;
  if (frame(out, &target, "stroke=\"#999\" stroke-dasharray=\"4 3\"")) {
    return -1;
  }
  if (invert(p->matrix, inverse) != 0) {
    return text(out, middle, top + frame_height / 2.0, "12", "(no inverse: a zero scale)");
  }
  if (fprintf(out,
              "  <clipPath id=\"target\"><rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
              "height=\"%.2f\"/></clipPath>\n  <g clip-path=\"url(#target)\">\n",
              target.left, target.top, target.width, target.height) < 0 ||
      test_picture(out, &target, inverse) || fputs("  </g>\n", out) == EOF) {
    return -1;
  }
  return text(out, middle, top + frame_height + 22, "13", "M used to look up the picture") ||
                 text(out, middle, top + frame_height + 40, "12",
                      "(each point shows the picture at M (x, y, 1))")
             ? -1
             : 0;
}

/* SVG numbers always with a full stop, whatever the caller's locale. */
static locale_t c_numeric(void) { return newlocale(LC_NUMERIC_MASK, "C", (locale_t)0); }

int picture_write_before_after(FILE *out, const struct panel *p) {
  locale_t c = c_numeric();
  if (c == (locale_t)0) {
    return -1;
  }
  locale_t previous = uselocale(c);
  const double width = 3 * wide_cell;
  const double height = title_height + frame_height + caption_height + 2 * margin;
  const double top = title_height + margin;
  const double inset = (wide_cell - frame_height) / 2.0;
  struct box before = frame_in_cell(inset, top, p->picture_aspect);
  int status = 0;
  if (header(out, width, height) || text(out, width / 2, 26, "13", convention) ||
      test_picture(out, &before, NULL) ||
      text(out, wide_cell / 2.0, top + frame_height + 22, "13", "before") ||
      after_cell(out, wide_cell + inset, top, p) ||
      sampled_cell(out, 2 * wide_cell + inset, top, p) || fputs("</svg>\n", out) == EOF) {
    status = -1;
  }
  uselocale(previous);
  freelocale(c);
  return status;
}

int picture_write_grid(FILE *out, const struct panel *panels, int count, int columns,
                       const char *heading) {
  locale_t c = c_numeric();
  if (c == (locale_t)0) {
    return -1;
  }
  locale_t previous = uselocale(c);
  const int rows = (count + columns - 1) / columns;
  const double cell_width = frame_height + 2 * margin;
  const double cell_height = frame_height + caption_height + margin;
  const double width = columns * cell_width;
  const double height = title_height + 16 + rows * cell_height + margin;
  int status = header(out, width, height) || text(out, width / 2, 22, "14", heading) ||
                       text(out, width / 2, 42, "12", convention)
                   ? -1
                   : 0;
  for (int i = 0; i < count && status == 0; ++i) {
    const int row = i / columns;
    const int column = i % columns;
    const double left = column * cell_width + margin;
    const double top = title_height + 16 + margin + row * cell_height;
    status = after_cell(out, left, top, &panels[i]);
  }
  if (status == 0 && fputs("</svg>\n", out) == EOF) {
    status = -1;
  }
  uselocale(previous);
  freelocale(c);
  return status;
}
