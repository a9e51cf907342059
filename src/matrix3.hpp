// 3x3 matrices of doubles, row-major: the entry in row i, column j is
// element 3 * i + j. Only the one translation unit of the library includes
// this, so everything here has internal linkage.
#ifndef ORVANE_SRC_MATRIX3_HPP
#define ORVANE_SRC_MATRIX3_HPP

namespace {

struct matrix3 {
  double e[9];
};

// Exact constants, never computed with trigonometry. Every zero is +0.0.
constexpr matrix3 identity3 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
constexpr matrix3 mirror_x = {{-1, 0, 0, 0, 1, 0, 0, 0, 1}};
constexpr matrix3 rotate_90 = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
constexpr matrix3 rotate_180 = {{-1, 0, 0, 0, -1, 0, 0, 0, 1}};
constexpr matrix3 rotate_270 = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};

// result += left * right, entry by entry in i, j, k order. Every product is
// added separately to an entry that starts at +0.0, so a -0.0 product (such
// as -1 * 0) never turns a zero entry negative. The build keeps the multiply
// and the add apart (no fused multiply-add) so that this holds on every
// target.
void matrix3_mul_add(const matrix3 &left, const matrix3 &right, matrix3 &result) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        result.e[3 * i + j] = left.e[3 * i + k] * right.e[3 * k + j] + result.e[3 * i + j];
      }
    }
  }
}

} // namespace

#endif
