// The eight EXIF orientation values as TIFF and EXIF define them: by where
// the stored picture's row 0 and column 0 lie when the photo is shown
// upright. The tests build their expectations from this alone.
#ifndef ORVANE_TESTS_EXIF_HPP
#define ORVANE_TESTS_EXIF_HPP

#include <array>
#include <cstddef>

namespace orvane_test {

enum class side { top, bottom, left, right };

struct exif_definition {
  side row0;
  side column0;
};

// Index 1..8; index 0 is unused.
inline constexpr std::array<exif_definition, 9> exif_definitions{{
    {side::top, side::left},
    {side::top, side::left},
    {side::top, side::right},
    {side::bottom, side::right},
    {side::bottom, side::left},
    {side::left, side::top},
    {side::right, side::top},
    {side::right, side::bottom},
    {side::left, side::bottom},
}};

// Where a stored point goes when shown, in centred coordinates with y down
// (-1..1 on each axis): a 2x2 matrix, row-major, acting on (column
// coordinate, row coordinate). Column 0 lies at 'column0', so the column
// coordinate grows away from that side; likewise for rows.
inline std::array<int, 4> exif_display_matrix(const exif_definition &d) {
  std::array<int, 4> m{};
  const auto place = [&m](side from, std::size_t column) {
    switch (from) {
    case side::left:
      m[0 + column] = 1; // x grows from the left
      break;
    case side::right:
      m[0 + column] = -1;
      break;
    case side::top:
      m[2 + column] = 1; // y grows downwards from the top
      break;
    case side::bottom:
      m[2 + column] = -1;
      break;
    }
  };
  place(d.column0, 0);
  place(d.row0, 1);
  return m;
}

} // namespace orvane_test

#endif
