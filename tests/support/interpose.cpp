#include "interpose.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
void *__libc_malloc(std::size_t size);
void __libc_free(void *block);
int __vsnprintf_chk(char *s, std::size_t maxlen, int flag, std::size_t slen, const char *format,
                    va_list ap);
}

namespace orvane_test {
namespace {

// Plain data in static TLS: the hooks run inside malloc, so they must not
// allocate or run constructors themselves.
struct watch_state {
  bool open;
  fault injected;
  call_record record;
};

thread_local watch_state state = {};

template <typename T, std::size_t N> void append(T (&slots)[N], int count, T value) {
  if (count >= 0 && static_cast<std::size_t>(count) < N) {
    slots[count] = value;
  }
}

// Returns true if this formatting call is to fail.
bool note_format(char *target, std::size_t capacity, const char *format) {
  if (!state.open) {
    return false;
  }
  auto &r = state.record;
  append(r.format_strings, r.formats, format);
  append(r.format_targets, r.formats, static_cast<void *>(target));
  append(r.format_capacities, r.formats, capacity);
  ++r.formats;
  return state.injected == fault::copy_fails && std::strcmp(format, "%s") == 0;
}

} // namespace

watch::watch(fault f) {
  state.record = call_record{};
  state.injected = f;
  state.open = true;
}

watch::~watch() { state.open = false; }

const call_record &watch::record() const { return state.record; }

} // namespace orvane_test

using orvane_test::fault;
using orvane_test::state;

extern "C" void *malloc(std::size_t size) {
  if (!state.open) {
    return __libc_malloc(size);
  }
  auto &r = state.record;
  void *block = nullptr;
  if (state.injected == fault::malloc_fails) {
    errno = ENOMEM;
  } else {
    block = __libc_malloc(size);
  }
  orvane_test::append(r.malloc_sizes, r.mallocs, size);
  orvane_test::append(r.malloc_results, r.mallocs, block);
  ++r.mallocs;
  return block;
}

extern "C" void free(void *block) {
  if (state.open && block != nullptr) {
    auto &r = state.record;
    orvane_test::append(r.freed, r.frees, block);
    ++r.frees;
  }
  __libc_free(block);
}

extern "C" int snprintf(char *s, std::size_t maxlen, const char *format, ...) {
  if (orvane_test::note_format(s, maxlen, format)) {
    return -1;
  }
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(s, maxlen, format, ap);
  va_end(ap);
  return n;
}

// What a fortified build of the library calls instead of snprintf.
extern "C" int __snprintf_chk(char *s, std::size_t maxlen, int flag, std::size_t slen,
                              const char *format, ...) {
  if (orvane_test::note_format(s, maxlen, format)) {
    return -1;
  }
  va_list ap;
  va_start(ap, format);
  const int n = __vsnprintf_chk(s, maxlen, flag, slen, format, ap);
  va_end(ap);
  return n;
}
