// Watches and breaks the C library calls the library makes: malloc, free and
// snprintf are replaced in the test program, which the library's references
// bind to ahead of the C library. Only calls made on the arming thread while
// a watch is open are recorded or failed; everything else is passed through.
#ifndef ORVANE_TESTS_INTERPOSE_HPP
#define ORVANE_TESTS_INTERPOSE_HPP

#include <cstddef>

namespace orvane_test {

struct call_record {
  static constexpr int capacity = 8;

  int mallocs = 0;
  std::size_t malloc_sizes[capacity] = {};
  void *malloc_results[capacity] = {};

  int frees = 0;
  void *freed[capacity] = {};

  int formats = 0;
  const char *format_strings[capacity] = {};
  void *format_targets[capacity] = {};
  std::size_t format_capacities[capacity] = {};
};

enum class fault {
  none,
  malloc_fails, // every malloc
  format_fails, // snprintf of the nine numbers
  copy_fails,   // snprintf "%s"
};

// Opens a watch on this thread; the destructor closes it.
class watch {
public:
  explicit watch(fault f);
  ~watch();
  watch(const watch &) = delete;
  watch &operator=(const watch &) = delete;

  const call_record &record() const;
};

} // namespace orvane_test

#endif
