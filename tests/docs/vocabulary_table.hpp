// What the tests that read the guide share: 2x2 integer maps acting on
// centred (x, y) with y down, and the guide's tables read by their headers.
#ifndef ORVANE_TESTS_DOCS_VOCABULARY_TABLE_HPP
#define ORVANE_TESTS_DOCS_VOCABULARY_TABLE_HPP

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/exif.hpp"

namespace orvane_vocabulary {

namespace fs = std::filesystem;

// A 2x2 integer matrix, row-major, acting on centred (x, y) with y down.
using map2 = std::array<int, 4>;

inline map2 times(const map2 &l, const map2 &r) {
  return {l[0] * r[0] + l[1] * r[2], l[0] * r[1] + l[1] * r[3], l[2] * r[0] + l[3] * r[2],
          l[2] * r[1] + l[3] * r[3]};
}
inline map2 inverse(const map2 &m) { // of a rotation or reflection: its transpose
  return {m[0], m[2], m[1], m[3]};
}

// A turn clockwise on the screen by 'degrees', with y down: +x to +y for 90.
inline map2 clockwise(int degrees) {
  const int q = ((degrees / 90) % 4 + 4) % 4;
  static const map2 turns[4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
  return turns[q];
}
inline map2 counter_clockwise(int degrees) { return clockwise(-degrees); }
inline const map2 identity{1, 0, 0, 1};
inline const map2 mirror_left_right{-1, 0, 0, 1}; // around a vertical axis: x to -x
inline const map2 mirror_top_bottom{1, 0, 0, -1};

// What shows the stored frames of EXIF orientation 'value' (1 to 8)
// upright, by EXIF's row 0 / column 0 definition.
inline map2 shows(int value) {
  return orvane_test::exif_display_matrix(
      orvane_test::exif_definitions.at(static_cast<std::size_t>(value)));
}

// The orientation whose display map is 'm'; 0 if none.
inline int orientation_showing(const map2 &m) {
  for (int value = 1; value <= 8; ++value) {
    if (shows(value) == m) {
      return value;
    }
  }
  return 0;
}

// A file's whole text.
inline std::string read_text(const fs::path &path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string trim(const std::string &text) {
  const auto first = text.find_first_not_of(" \t`");
  const auto last = text.find_last_not_of(" \t`");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

inline std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) {
    parts.push_back(trim(part));
  }
  return parts;
}

// A cell that gives more than one spelling, "A or B": each.
inline std::vector<std::string> spellings(const std::string &cell) {
  std::vector<std::string> each;
  std::size_t from = 0;
  for (std::size_t at; (at = cell.find(" or ", from)) != std::string::npos; from = at + 4) {
    each.push_back(trim(cell.substr(from, at - from)));
  }
  each.push_back(trim(cell.substr(from)));
  return each;
}

// "name (number)" into both.
inline std::pair<std::string, long> named_number(const std::string &cell) {
  const auto open = cell.find(" (");
  return {cell.substr(0, open), std::stol(cell.substr(open + 2), nullptr, 0)};
}

struct table {
  std::map<std::string, std::size_t> column;
  std::vector<std::vector<std::string>> rows;
  const std::string &at(const std::vector<std::string> &row, const std::string &name) const {
    return row.at(column.at(name));
  }
};

// The table of docs/orientations.md whose header row starts with 'header'.
inline table guide_table(const std::string &header) {
  std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orientations.md");
  table t;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(header, 0) == 0) {
      const auto names = split(line, '|');
      for (std::size_t i = 0; i < names.size(); ++i) {
        t.column[names[i]] = i;
      }
      inside = true;
    } else if (inside && line.rfind("|---", 0) == 0) {
      continue;
    } else if (inside && line.rfind('|', 0) == 0) {
      t.rows.push_back(split(line, '|'));
    } else if (inside) {
      break;
    }
  }
  return t;
}

inline table vocabulary_table() { return guide_table("| EXIF | MP4"); }

// The row of the guide's table whose header row starts with 'header' that
// reads 'cell' in the column 'name' (compared as the table reads its cells,
// without the ends' backticks): each column's cell by its header; empty if
// there is no such row.
inline std::map<std::string, std::string>
guide_row(const std::string &header, const std::string &name, const std::string &cell) {
  const table t = guide_table(header);
  if (t.column.count(name) == 0) {
    return {};
  }
  for (const auto &row : t.rows) {
    if (row.size() == t.column.size() && t.at(row, name) == trim(cell)) {
      std::map<std::string, std::string> found;
      for (const auto &[column, at] : t.column) {
        if (!column.empty()) {
          found[column] = row.at(at);
        }
      }
      return found;
    }
  }
  return {};
}

// One column of a table keyed by EXIF value, by its header: the cell for
// each value.
inline std::map<int, std::string> column_by_value(const table &t, const std::string &name) {
  std::map<int, std::string> cells;
  if (t.column.count("EXIF") != 0 && t.column.count(name) != 0) {
    for (const auto &row : t.rows) {
      cells[std::stoi(t.at(row, "EXIF"))] = t.at(row, name);
    }
  }
  return cells;
}

// The EXIF table, the one that gives each orientation's call in each
// reading; the other tables refer to it.
inline table exif_table() { return guide_table("| EXIF | row 0"); }

// The EXIF table's call for orientation 'value' in 'reading' ("points, y
// down"), in the demo's notation; empty if it has no such row.
inline std::string exif_call(const table &exif, int value, const std::string &reading) {
  for (const auto &row : exif.rows) {
    if (row.at(exif.column.at("EXIF")) == std::to_string(value)) {
      return exif.at(row, reading);
    }
  }
  return "";
}

} // namespace orvane_vocabulary

#endif
