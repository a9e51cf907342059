// The composition stage: from the caller's wishes to M = (R x F) x S.
#ifndef ORVANE_SRC_COMPOSE_HPP
#define ORVANE_SRC_COMPOSE_HPP

#include <cstdint>

#include "matrix3.hpp"

#if defined(__i386__) && !defined(__SSE2_MATH__)
#include <fpu_control.h>
#endif

namespace {

// One IEEE double division. x87 arithmetic (32-bit x86 without SSE2) rounds
// a quotient to the control word's precision, 64 bits by default, and again
// to a double when it is stored; now and then that is one unit in the last
// place away from a double division, and a large quotient prints every
// digit. So the precision is set to 53 bits for the one division and the
// caller's control word is put back; the volatile copies keep the division
// between the two and round away x87's wider exponent range. A quotient
// below the normal range has fewer bits than 53, which x87 cannot round to
// in one step: it is taken at 64 bits instead, whose second rounding goes
// wrong only if those 64 bits end exactly halfway between two such doubles.
double quotient(double dividend, double divisor) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  fpu_control_t caller;
  _FPU_GETCW(caller);
  const volatile double left = dividend;
  const volatile double right = divisor;
  constexpr auto precision_bits = static_cast<fpu_control_t>(_FPU_EXTENDED);
  auto double_precision = static_cast<fpu_control_t>((caller & ~precision_bits) | _FPU_DOUBLE);
  _FPU_SETCW(double_precision);
  volatile double result = left / right;
  constexpr double smallest_normal = 0x1p-1022;
  if (result < smallest_normal && result > -smallest_normal) {
    auto extended_precision = static_cast<fpu_control_t>(caller | precision_bits);
    _FPU_SETCW(extended_precision);
    result = left / right;
  }
  _FPU_SETCW(caller);
  return result;
#else
  return dividend / divisor;
#endif
}

// The fit scale. The ratio test looks at to_degrees as passed, never at the
// relative angle, so a relative quarter turn does not invert the ratio.
matrix3 fit_scale_build(bool fit, std::int32_t to_degrees, double picture_aspect,
                        double target_aspect) {
  matrix3 scale = identity3;
  if (!fit) {
    return scale;
  }
  if (to_degrees == 90 || to_degrees == 270) {
    picture_aspect = quotient(1.0, picture_aspect);
  }
  // Equal ratios and NaNs fail both strict tests and leave the identity.
  if (target_aspect > picture_aspect) {
    scale.e[4] = quotient(picture_aspect, target_aspect);
  } else if (target_aspect < picture_aspect) {
    scale.e[0] = quotient(target_aspect, picture_aspect);
  }
  return scale;
}

// The rotation angle. The difference is taken in 64 bits, so it is exact for
// every pair of 32-bit angles; a difference beyond the 32-bit range simply
// matches no quarter turn. A negative difference gets 360 added once and is
// otherwise used as it is.
std::int64_t rotation_angle(std::int32_t from_degrees, std::int32_t to_degrees, bool relative) {
  std::int64_t angle = to_degrees;
  if (relative) {
    angle -= from_degrees;
    if (angle < 0) {
      angle += 360;
    }
  }
  return angle;
}

const matrix3 &rotation_select(std::int64_t angle) {
  if (angle == 180) {
    return rotate_180;
  }
  if (angle == 270) {
    return rotate_270;
  }
  if (angle == 90) {
    return rotate_90;
  }
  return identity3;
}

matrix3 transform_matrix_build(std::int32_t from_degrees, std::int32_t to_degrees, int mirror_mode,
                               bool fit, bool relative, double picture_aspect,
                               double target_aspect) {
  const matrix3 scale = fit_scale_build(fit, to_degrees, picture_aspect, target_aspect);
  const matrix3 &mirror = mirror_mode == 1 ? mirror_x : identity3;
  const matrix3 &rotation = rotation_select(rotation_angle(from_degrees, to_degrees, relative));

  matrix3 rotated = {};
  matrix3_mul_add(rotation, mirror, rotated);
  matrix3 result = {};
  matrix3_mul_add(rotated, scale, result);
  return result;
}

} // namespace

#endif
