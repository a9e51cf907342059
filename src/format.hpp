// The formatting stage: M as text in an exact-size block on the C heap.
#ifndef ORVANE_SRC_FORMAT_HPP
#define ORVANE_SRC_FORMAT_HPP

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrix3.hpp"

namespace {

constexpr char matrix3_text_format[] = "%.6f,%.6f,%.6f;%.6f,%.6f,%.6f;%.6f,%.6f,%.6f";
constexpr char text_copy_format[] = "%s";

// The text is laid out on the stack first, so its exact length is known
// before anything is allocated, and a text that does not fit costs no
// allocation. The library's build tells the compiler not to assume what
// snprintf returns, so the error checks below stay in the object.
char *matrix3_format(const matrix3 &m) {
  constexpr int capacity = 200;
  char text[capacity];
  std::memset(text, 0, sizeof text);

  const int length = std::snprintf(text, sizeof text, matrix3_text_format, m.e[0], m.e[1], m.e[2],
                                   m.e[3], m.e[4], m.e[5], m.e[6], m.e[7], m.e[8]);
  if (length < 0 || length > capacity - 1) {
    return nullptr;
  }

  const std::size_t size = static_cast<std::size_t>(length) + 1;
  char *block = static_cast<char *>(std::malloc(size));
  if (block == nullptr) {
    return nullptr;
  }
  if (std::snprintf(block, size, text_copy_format, text) < 0) {
    std::free(block);
    return nullptr;
  }
  return block;
}

} // namespace

#endif
