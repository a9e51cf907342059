/* orvane-view's GL renderer: OpenGL ES 2.0 through EGL on Mesa's
 * surfaceless platform, with no display and no GPU. M is the shader's
 * texture-coordinate (lookup) transform. Its start (EGL, llvmpipe, the
 * shaders), some 40 ms, runs on a thread of its own while the picture is
 * read; the drawing thread then takes the context over, and hands it to
 * another thread to be freed while the PNG is written. */
#define _POSIX_C_SOURCE 200809L /* setenv */

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "view.h"

/* The shaders and set_lookup_matrix(), the guide's recipe, taken from
 * docs/orientations.md. */
#include "gl_lookup.h"

struct gl {
  EGLDisplay display;
  EGLContext context;
  GLuint program, picture, frame, framebuffer;
};

struct view_gl {
  pthread_t thread;
  bool threaded; /* a thread to join */
  int status;    /* the start's: 0, or -1 with 'error' */
  char error[300];
  struct gl g;
};

static int has_extension(const char *list, const char *name) {
  const size_t length = strlen(name);
  for (const char *at = list; at != NULL && (at = strstr(at, name)) != NULL; at += length) {
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
      return 1;
    }
  }
  return 0;
}

static int egl_start(struct gl *g, char *error, size_t error_size) {
  const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_EXT_platform_base") ||
      !has_extension(client, "EGL_MESA_platform_surfaceless")) {
    (void)snprintf(error, error_size,
                   "EGL: no surfaceless platform (EGL_MESA_platform_surfaceless)");
    return -1;
  }
  PFNEGLGETPLATFORMDISPLAYEXTPROC get_platform_display = NULL;
  void (*address)(void) = eglGetProcAddress("eglGetPlatformDisplayEXT");
  memcpy(&get_platform_display, &address, sizeof get_platform_display);
  if (get_platform_display == NULL) {
    (void)snprintf(error, error_size, "EGL: no eglGetPlatformDisplayEXT");
    return -1;
  }
  g->display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
  EGLint major = 0, minor = 0;
  if (g->display == EGL_NO_DISPLAY || !eglInitialize(g->display, &major, &minor)) {
    (void)snprintf(error, error_size, "EGL: cannot initialise the surfaceless display (0x%x)",
                   (unsigned)eglGetError());
    return -1;
  }
  if (!has_extension(eglQueryString(g->display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    (void)snprintf(error, error_size, "EGL: no EGL_KHR_surfaceless_context");
    return -1;
  }
  static const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                             EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglBindAPI(EGL_OPENGL_ES_API) ||
      !eglChooseConfig(g->display, config_attributes, &config, 1, &count) || count < 1) {
    (void)snprintf(error, error_size, "EGL: no OpenGL ES 2 configuration");
    return -1;
  }
  static const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  g->context = eglCreateContext(g->display, config, EGL_NO_CONTEXT, context_attributes);
  if (g->context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(g->display, EGL_NO_SURFACE, EGL_NO_SURFACE, g->context)) {
    (void)snprintf(error, error_size, "EGL: cannot make an OpenGL ES 2 context current (0x%x)",
                   (unsigned)eglGetError());
    return -1;
  }
  return 0;
}

static GLuint compile(GLenum type, const char *source, char *error, size_t error_size) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, NULL);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[256] = "";
    glGetShaderInfoLog(shader, sizeof log, NULL, log);
    log[strcspn(log, "\n")] = '\0';
    (void)snprintf(error, error_size, "GL: shader does not compile: %s", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

static int make_program(struct gl *g, char *error, size_t error_size) {
  GLuint vertex = compile(GL_VERTEX_SHADER, lookup_vertex_shader, error, error_size);
  GLuint fragment =
      vertex ? compile(GL_FRAGMENT_SHADER, lookup_fragment_shader, error, error_size) : 0;
  if (!fragment) {
    glDeleteShader(vertex);
    return -1;
  }
  g->program = glCreateProgram();
  glAttachShader(g->program, vertex);
  glAttachShader(g->program, fragment);
  glBindAttribLocation(g->program, 0, "position");
  glBindAttribLocation(g->program, 1, "texcoord");
  glLinkProgram(g->program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(g->program, GL_LINK_STATUS, &ok);
  if (!ok) {
    (void)snprintf(error, error_size, "GL: the shaders do not link");
    return -1;
  }
  return 0;
}

/* The picture's texture and the frame's, gone. */
static void gl_drop_frame(struct gl *g) {
  glDeleteFramebuffers(1, &g->framebuffer);
  glDeleteTextures(1, &g->frame);
  glDeleteTextures(1, &g->picture);
  g->framebuffer = g->frame = g->picture = 0;
}

/* Frees what the start made, on whichever thread calls it: the context is
 * made current here first. Nothing is left to free a second time. */
static void gl_stop(struct gl *g) {
  if (g->context != EGL_NO_CONTEXT) {
    if (eglMakeCurrent(g->display, EGL_NO_SURFACE, EGL_NO_SURFACE, g->context)) {
      gl_drop_frame(g);
      glDeleteProgram(g->program);
      eglMakeCurrent(g->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(g->display, g->context);
  }
  if (g->display != EGL_NO_DISPLAY) {
    eglTerminate(g->display);
  }
  eglReleaseThread();
  *g = (struct gl){EGL_NO_DISPLAY, EGL_NO_CONTEXT, 0, 0, 0, 0};
}

/* Draws 'picture' through M into a frame of width x height and reads the
 * frame into 'rgba', bottom row first. */
static int draw(struct gl *g, const struct view_image *picture, const double m[9], int width,
                int height, unsigned char *rgba, char *error, size_t error_size) {
  /* The picture, top row first: texture coordinate t = 0 is its top row. */
  glGenTextures(1, &g->picture);
  glBindTexture(GL_TEXTURE_2D, g->picture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, picture->width, picture->height, 0, GL_RGB,
               GL_UNSIGNED_BYTE, picture->rgb);
  /* Any size of texture in OpenGL ES 2.0 needs edge clamping and no mipmaps. */
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  /* The output: a texture behind a frame buffer object. */
  glGenTextures(1, &g->frame);
  glBindTexture(GL_TEXTURE_2D, g->frame);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
  glGenFramebuffers(1, &g->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, g->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g->frame, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    (void)snprintf(error, error_size, "GL: the frame buffer is not complete");
    return -1;
  }

  /* A strip over the whole output: clip-space corner, then texcoord with
   * t = 0 at the top (clip-space y = 1). Client-side arrays, which OpenGL
   * ES 2.0 has, spare a buffer object for four vertices. */
  static const GLfloat quad[] = {
      -1, -1, 0, 1, /* bottom left */
      1,  -1, 1, 1, /* bottom right */
      -1, 1,  0, 0, /* top left */
      1,  1,  1, 0, /* top right */
  };
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad + 2);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);

  glUseProgram(g->program);
  set_lookup_matrix(glGetUniformLocation(g->program, "lookup"), m);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g->picture);
  glUniform1i(glGetUniformLocation(g->program, "picture"), 0);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  const GLenum gl_error = glGetError();
  if (gl_error != GL_NO_ERROR) {
    (void)snprintf(error, error_size, "GL: error 0x%x", (unsigned)gl_error);
    return -1;
  }
  return 0;
}

/* On the start thread: all that does not depend on the picture, then the
 * context let go, for the drawing thread to make current. */
static void *gl_prepare(void *arg) {
  struct view_gl *s = arg;
  /* llvmpipe makes the shaders' machine code at the first draw, for the
   * state drawn with: a small draw here, in the same state, spares the
   * drawing thread that. Its sides are not powers of two, as a frame's
   * seldom are (llvmpipe's code differs there). */
  static unsigned char black[3 * 3 * 3];
  const struct view_image small = {3, 3, black};
  static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  unsigned char small_frame[3 * 3 * 4];
  if (egl_start(&s->g, s->error, sizeof s->error) != 0 ||
      make_program(&s->g, s->error, sizeof s->error) != 0 ||
      draw(&s->g, &small, identity, 3, 3, small_frame, s->error, sizeof s->error) != 0) {
    gl_stop(&s->g);
    return NULL;
  }
  gl_drop_frame(&s->g);
  if (!eglMakeCurrent(s->g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
    (void)snprintf(s->error, sizeof s->error, "EGL: cannot let the context go (0x%x)",
                   (unsigned)eglGetError());
    gl_stop(&s->g);
    return NULL;
  }
  eglReleaseThread();
  s->status = 0;
  return NULL;
}

/* On a thread of its own, while the PNG is written. */
static void *gl_teardown(void *arg) {
  gl_stop(&((struct view_gl *)arg)->g);
  return NULL;
}

struct view_gl *view_gl_start(void) {
  /* Mesa's software rasteriser, llvmpipe, whatever GPU the machine has;
   * the user's own choice of driver stands. Set here, before any other
   * thread runs. */
  (void)setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  (void)setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  struct view_gl *s = malloc(sizeof *s);
  if (s == NULL) {
    return NULL;
  }
  *s = (struct view_gl){.status = -1, .g = {EGL_NO_DISPLAY, EGL_NO_CONTEXT, 0, 0, 0, 0}};
  s->threaded = pthread_create(&s->thread, NULL, gl_prepare, s) == 0;
  if (!s->threaded) {
    /* No thread to be had: the start runs here, without the overlap. */
    (void)gl_prepare(s);
  }
  return s;
}

static void gl_join(struct view_gl *s) {
  if (s->threaded) {
    (void)pthread_join(s->thread, NULL);
    s->threaded = false;
  }
}

void view_gl_end(struct view_gl *s) {
  if (s == NULL) {
    return;
  }
  gl_join(s);
  gl_stop(&s->g);
  free(s);
}

int view_render_gl(struct view_gl *s, const struct view_image *picture, const double m[9],
                   struct view_image *out, char *error, size_t error_size) {
  struct gl *g = &s->g;
  gl_join(s);
  if (s->status != 0) {
    (void)snprintf(error, error_size, "%s", s->error);
    return -1;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API) ||
      !eglMakeCurrent(g->display, EGL_NO_SURFACE, EGL_NO_SURFACE, g->context)) {
    (void)snprintf(error, error_size, "EGL: cannot make an OpenGL ES 2 context current (0x%x)",
                   (unsigned)eglGetError());
    return -1;
  }
  GLint max_texture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  if (picture->width > max_texture || picture->height > max_texture || out->width > max_texture ||
      out->height > max_texture) {
    (void)snprintf(error, error_size, "GL: larger than the largest texture (%d)", (int)max_texture);
    return -1;
  }
  const size_t pixels = (size_t)out->width * (size_t)out->height;
  unsigned char *rgba = malloc(pixels * 4);
  out->rgb = malloc(pixels * 3);
  int status = -1;
  if (rgba == NULL || out->rgb == NULL) {
    (void)snprintf(error, error_size, "out of memory");
  } else if (draw(g, picture, m, out->width, out->height, rgba, error, error_size) == 0) {
    /* glReadPixels gives the bottom row first; the output's top row is
     * the one with t = 0. */
    for (int y = 0; y < out->height; ++y) {
      const unsigned char *from = rgba + (size_t)(out->height - 1 - y) * (size_t)out->width * 4;
      unsigned char *to = out->rgb + (size_t)y * (size_t)out->width * 3;
      for (int x = 0; x < out->width; ++x, from += 4, to += 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
    }
    status = 0;
  }
  free(rgba);
  if (status != 0) {
    free(out->rgb);
    out->rgb = NULL;
    return -1;
  }
  /* Freeing it all takes some milliseconds: on a thread, joined by
   * view_gl_end. */
  if (eglMakeCurrent(g->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
    eglReleaseThread();
    s->threaded = pthread_create(&s->thread, NULL, gl_teardown, s) == 0;
  }
  return 0;
}
