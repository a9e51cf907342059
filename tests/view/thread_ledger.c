/*
 * Preloaded into orvane-view by its tests (LD_PRELOAD): a ledger of the
 * threads that the program's own code starts. At exit it names each that
 * was neither joined nor detached, and makes the exit status 70, so that a
 * thread left running while the GL renderer's state is freed is seen on
 * every run, not only when it happens to corrupt the heap. Threads started
 * by libraries (Mesa's, FFmpeg's) are left to them: only a start routine
 * in the main program counts.
 */
#define _GNU_SOURCE /* RTLD_NEXT, dladdr1 */

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { most_threads = 256 };

static pthread_mutex_t ledger_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_t open_threads[most_threads];
static int open_count;
static int overflowed;

typedef int create_function(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
typedef int join_function(pthread_t, void **);
typedef int detach_function(pthread_t);

/* The next definition of 'name' (the C library's), as a function pointer. */
static void *next(const char *name) { return dlsym(RTLD_NEXT, name); }

static int in_main_program(void *(*start)(void *)) {
  void *address = NULL;
  memcpy(&address, &start, sizeof address);
  Dl_info info;
  struct link_map *map = NULL;
  /* The main program's link map has the empty name. */
  return dladdr1(address, &info, (void **)&map, RTLD_DL_LINKMAP) != 0 && map != NULL &&
         map->l_name[0] == '\0';
}

static void forget(pthread_t thread) {
  (void)pthread_mutex_lock(&ledger_lock);
  for (int i = 0; i < open_count; ++i) {
    if (pthread_equal(open_threads[i], thread)) {
      open_threads[i] = open_threads[--open_count];
      break;
    }
  }
  (void)pthread_mutex_unlock(&ledger_lock);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument) {
  create_function *create = NULL;
  void *found = next("pthread_create");
  memcpy(&create, &found, sizeof create);
  const int status = create(thread, attributes, start, argument);
  if (status == 0 && in_main_program(start)) {
    (void)pthread_mutex_lock(&ledger_lock);
    if (open_count < most_threads) {
      open_threads[open_count++] = *thread;
    } else {
      overflowed = 1;
    }
    (void)pthread_mutex_unlock(&ledger_lock);
  }
  return status;
}

int pthread_join(pthread_t thread, void **result) {
  join_function *join = NULL;
  void *found = next("pthread_join");
  memcpy(&join, &found, sizeof join);
  const int status = join(thread, result);
  if (status == 0) {
    forget(thread);
  }
  return status;
}

int pthread_detach(pthread_t thread) {
  detach_function *detach = NULL;
  void *found = next("pthread_detach");
  memcpy(&detach, &found, sizeof detach);
  const int status = detach(thread);
  if (status == 0) {
    forget(thread);
  }
  return status;
}

__attribute__((destructor)) static void report(void) {
  (void)pthread_mutex_lock(&ledger_lock);
  const int left = open_count;
  (void)pthread_mutex_unlock(&ledger_lock);
  if (left > 0 || overflowed) {
    (void)fprintf(stderr,
                  "thread ledger: %d thread(s) of the program neither joined nor detached%s\n",
                  left, overflowed ? " (and more than the ledger holds)" : "");
    (void)fflush(stderr);
    _exit(70);
  }
}
