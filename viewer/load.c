/* orvane-view's parts that need large libraries (libheif and its codecs,
 * libav*, EGL and GLES) are modules, loaded when the input or the renderer
 * needs them: linking all of them made every start pay for loading and
 * relocating some 140 libraries, more than a JPEG thumbnail takes whole.
 * Each function here loads its module and calls the module's own of the
 * same name (the program exports none of its symbols, so the modules never
 * see these). */
#define _POSIX_C_SOURCE 200809L /* readlink */

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "view.h"

/* The modules' folder from the program's: installed, ORVANE_VIEW_MODULE_DIR
 * (relative to the program's folder); in the build tree, the program's
 * folder itself. */
static void *open_module(const char *name) {
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    (void)fprintf(stderr, "orvane-view: cannot find its own program to load %s\n", name);
    return NULL;
  }
  program[length] = '\0';
  char *slash = strrchr(program, '/');
  if (slash != NULL) {
    *slash = '\0';
  }
  char path[PATH_MAX + 64];
  const char *const folders[] = {ORVANE_VIEW_MODULE_DIR, "."};
  for (size_t i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
    (void)snprintf(path, sizeof path, "%s/%s/orvane-view-%s.so", program, folders[i], name);
    if (access(path, F_OK) == 0) {
      void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
      if (module == NULL) {
        (void)fprintf(stderr, "orvane-view: cannot load %s: %s\n", path, dlerror());
      }
      return module;
    }
  }
  (void)fprintf(stderr, "orvane-view: its module orvane-view-%s.so is not installed\n", name);
  return NULL;
}

/* The module's function 'symbol', the module loaded once; NULL (said in a
 * line) if either is missing. */
static void *module_function(void **module, const char *name, const char *symbol) {
  if (*module == NULL && (*module = open_module(name)) == NULL) {
    return NULL;
  }
  void *function = dlsym(*module, symbol);
  if (function == NULL) {
    (void)fprintf(stderr, "orvane-view: its module %s has no %s\n", name, symbol);
  }
  return function;
}

static void *heif_module, *video_module, *gl_module;

/* dlsym hands a function over as a data pointer; POSIX makes the two the
 * same size, and this copy says so to the compiler. */
#define MODULE_FUNCTION(module, name, symbol, out)                                                 \
  do {                                                                                             \
    void *found_ = module_function(&(module), (name), (symbol));                                   \
    (out) = NULL;                                                                                  \
    if (found_ != NULL) {                                                                          \
      memcpy(&(out), &found_, sizeof(out));                                                        \
    }                                                                                              \
  } while (0)

int view_is_heif(const char *path, bool *heif) {
  int (*real)(const char *, bool *);
  MODULE_FUNCTION(heif_module, "heif", "view_is_heif", real);
  return real == NULL ? -1 : real(path, heif);
}

/* The thumbnail's size is kept here and handed to the module when a HEIF
 * is read, so that a JPEG thumbnail never loads it. */
static int heif_thumbnail_size;

void view_heif_thumbnail_size(int size) { heif_thumbnail_size = size; }

int view_read_heif(const char *path, struct view_image *picture, int *orientation) {
  void (*set_size)(int);
  MODULE_FUNCTION(heif_module, "heif", "view_heif_thumbnail_size", set_size);
  int (*real)(const char *, struct view_image *, int *);
  MODULE_FUNCTION(heif_module, "heif", "view_read_heif", real);
  if (set_size == NULL || real == NULL) {
    return -1;
  }
  set_size(heif_thumbnail_size);
  return real(path, picture, orientation);
}

int view_read_video(const char *path, int frame, int busy, struct view_image *picture,
                    int *orientation, double *display_aspect) {
  int (*real)(const char *, int, int, struct view_image *, int *, double *);
  MODULE_FUNCTION(video_module, "video", "view_read_video", real);
  return real == NULL ? -1 : real(path, frame, busy, picture, orientation, display_aspect);
}

struct view_gl *view_gl_start(void) {
  struct view_gl *(*real)(void);
  MODULE_FUNCTION(gl_module, "gl", "view_gl_start", real);
  return real == NULL ? NULL : real();
}

void view_gl_end(struct view_gl *gl) {
  if (gl == NULL) { /* nothing was started, and the module need not load */
    return;
  }
  void (*real)(struct view_gl *);
  MODULE_FUNCTION(gl_module, "gl", "view_gl_end", real);
  if (real != NULL) {
    real(gl);
  }
}

int view_render_gl(struct view_gl *gl, const struct view_image *picture, const double m[9],
                   struct view_image *out, char *error, size_t error_size) {
  int (*real)(struct view_gl *, const struct view_image *, const double *, struct view_image *,
              char *, size_t);
  MODULE_FUNCTION(gl_module, "gl", "view_render_gl", real);
  if (real == NULL) {
    (void)snprintf(error, error_size, "the GL renderer's module cannot be loaded");
    return -1;
  }
  return real(gl, picture, m, out, error, error_size);
}
