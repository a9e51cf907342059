// The library's one translation unit: everything but the exported function
// has internal linkage.
#include "orvane.h"

#include "compose.hpp"
#include "format.hpp"

namespace {

char *transform_compose(std::int32_t from_degrees, std::int32_t to_degrees, int mirror_mode,
                        bool fit, bool relative, double picture_aspect, double target_aspect) {
  return matrix3_format(transform_matrix_build(from_degrees, to_degrees, mirror_mode, fit, relative,
                                               picture_aspect, target_aspect));
}

} // namespace

// The worker takes the flags fit first, then relative.
extern "C" char *orvane_calculate(int32_t from_degrees, int32_t to_degrees, uint8_t mirror_mode,
                                  bool relative, bool fit, double picture_aspect,
                                  double target_aspect) {
  return transform_compose(from_degrees, to_degrees, int{mirror_mode}, fit, relative,
                           picture_aspect, target_aspect);
}
