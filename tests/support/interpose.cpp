#include "interpose.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

extern "C" int __vsnprintf_chk(char *s, std::size_t maxlen, int flag, std::size_t slen,
                               const char *format, va_list ap);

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

// The allocator these replacements stand in front of: the C library's, or a
// sanitizer's or valgrind's where one is loaded. Looking it up may itself
// allocate; such early requests are served from a small static arena that is
// never freed.
using malloc_fn = void *(*)(std::size_t);
using free_fn = void (*)(void *);
malloc_fn next_malloc = nullptr;
free_fn next_free = nullptr;
bool resolving = false;
alignas(std::max_align_t) unsigned char arena[4096];
std::size_t arena_used = 0;

bool in_arena(const void *block) {
  const auto *p = static_cast<const unsigned char *>(block);
  return p >= arena && p < arena + sizeof arena;
}

void *arena_allocate(std::size_t size) {
  const std::size_t align = alignof(std::max_align_t);
  const std::size_t rounded = (size + align - 1) / align * align;
  if (rounded > sizeof arena - arena_used) {
    return nullptr;
  }
  void *block = arena + arena_used;
  arena_used += rounded;
  return block;
}

bool resolve() {
  if (next_malloc != nullptr) {
    return true;
  }
  if (resolving) {
    return false;
  }
  resolving = true;
  next_malloc = reinterpret_cast<malloc_fn>(dlsym(RTLD_NEXT, "malloc"));
  next_free = reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "free"));
  resolving = false;
  return next_malloc != nullptr && next_free != nullptr;
}

void *real_malloc(std::size_t size) { return resolve() ? next_malloc(size) : arena_allocate(size); }

void real_free(void *block) {
  if (block != nullptr && !in_arena(block) && resolve()) {
    next_free(block);
  }
}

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
  const bool is_copy = std::strcmp(format, "%s") == 0;
  return (state.injected == fault::copy_fails && is_copy) ||
         (state.injected == fault::format_fails && !is_copy);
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
using orvane_test::real_free;
using orvane_test::real_malloc;
using orvane_test::state;

extern "C" void *malloc(std::size_t size) {
  if (!state.open) {
    return real_malloc(size);
  }
  auto &r = state.record;
  void *block = nullptr;
  if (state.injected == fault::malloc_fails) {
    errno = ENOMEM;
  } else {
    block = real_malloc(size);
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
  real_free(block);
}

extern "C" int snprintf(char *s, std::size_t maxlen, const char *format, ...) {
  if (orvane_test::note_format(s, maxlen, format)) {
    return -1;
  }
  va_list ap;
  va_start(ap, format);
  // The analyser takes this definition for the C library's own snprintf.
  const int n =
      std::vsnprintf(s, maxlen, format, ap); // NOLINT(clang-analyzer-valist.Uninitialized)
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
