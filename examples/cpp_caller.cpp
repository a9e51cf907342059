// A C++ caller: the result held by a std::unique_ptr that frees it, and the
// text parsed into a 3x3 array that works in any numeric locale.
#include <array>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "orvane.h"

namespace {

// The library's block belongs to the caller and goes back with free().
struct free_deleter {
  void operator()(char *text) const { std::free(text); }
};
using orvane_text = std::unique_ptr<char, free_deleter>;

using matrix = std::array<std::array<double, 3>, 3>;

// Each entry is printed with "%.6f" in the calling thread's numeric locale,
// so strtod in the same locale, on the same thread, reads exactly one entry,
// even where the decimal mark is the "," that also separates entries. One
// separator follows every entry but the last: "," within a row, ";" between
// rows.
std::optional<matrix> parse(const char *text) {
  matrix m{};
  const char *at = text;
  for (int i = 0; i < 9; ++i) {
    char *end = nullptr;
    m[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)] = std::strtod(at, &end);
    const char separator = i == 8 ? '\0' : (i % 3 == 2 ? ';' : ',');
    if (end == at || *end != separator) {
      return std::nullopt;
    }
    at = end + 1;
  }
  return m;
}

// Prints the way C++ prints numbers without a locale: always with a full stop.
void print_row(const std::array<double, 3> &row) {
  for (double value : row) {
    char number[64];
    auto [end, error] =
        std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 6);
    if (error != std::errc()) {
      return;
    }
    (void)std::printf("%12.*s", static_cast<int>(end - number), number);
  }
  (void)std::printf("\n");
}

} // namespace

int main() {
  // Honour the user's locale, as an application would: the parse must cope.
  if (std::setlocale(LC_ALL, "") == nullptr) {
    (void)std::fputs("cpp_caller: the environment's locale is not available; using C\n", stderr);
  }
  // A 16:9 picture mirrored, then turned a quarter, with the fit scale for a
  // 4:3 area.
  orvane_text text(orvane_calculate(0, 90, 1, false, true, 16.0 / 9, 4.0 / 3));
  if (!text) {
    (void)std::fputs("cpp_caller: no text could be produced\n", stderr);
    return 1;
  }
  const auto m = parse(text.get());
  if (!m) {
    (void)std::fprintf(stderr, "cpp_caller: cannot read %s\n", text.get());
    return 1;
  }
  for (const auto &row : *m) {
    print_row(row);
  }
  return 0;
}
