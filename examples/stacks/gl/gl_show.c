/*
 * A photo shown upright with OpenGL ES 2: libjpeg's stored pixels, the EXIF
 * orientation read with libexif, M the shader's texture lookup, drawn into
 * a pbuffer on EGL's surfaceless platform (no display, no window), read back
 * and written as PNG; letterboxed into a frame of another shape.
 *   gl_show IN.jpg OUT.png [WIDTHxHEIGHT]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h> /* after stdio.h: it uses FILE */

#include "exif_orientation.h"
#include "gl_lookup.h"
#include "letterbox.h"
#include "orientation_call.h"

/* The JPEG's pixels as stored, top row first, three bytes a pixel; NULL if
 * the file cannot be opened. A file that is no JPEG ends the program with
 * libjpeg's message (its default error handler). */
static unsigned char *load_jpeg(const char *path, int *width, int *height) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) {
    return NULL;
  }
  struct jpeg_decompress_struct jpeg;
  struct jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_stdio_src(&jpeg, file);
  (void)jpeg_read_header(&jpeg, TRUE);
  jpeg.out_color_space = JCS_RGB;
  (void)jpeg_start_decompress(&jpeg);
  *width = (int)jpeg.output_width;
  *height = (int)jpeg.output_height;
  const size_t stride = (size_t)jpeg.output_width * 3;
  unsigned char *rgb = malloc(stride * jpeg.output_height);
  while (rgb != NULL && jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = rgb + stride * jpeg.output_scanline;
    (void)jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_destroy_decompress(&jpeg);
  (void)fclose(file);
  return rgb;
}

/* WIDTHxHEIGHT, each 1 to 4096; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  const long h = *end == 'x' ? strtol(end + 1, &end, 10) : 0;
  *width = (int)w;
  *height = (int)h;
  return *end == '\0' && w >= 1 && h >= 1 && w <= 4096 && h <= 4096;
}

/* An OpenGL ES 2 context, current, drawing into a pbuffer of width x
 * height, the frame, on EGL's surfaceless platform: no display server, no
 * window. EGL_NO_DISPLAY if any step fails. */
static EGLDisplay start_gl(int width, int height) {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, NULL, NULL);
  /* 8-bit red: the first configuration otherwise is 5-6-5 */
  static const EGLint wanted[] = {
      EGL_RED_SIZE,    8,       EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
      EGL_PBUFFER_BIT, EGL_NONE};
  static const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLConfig config = NULL;
  EGLint count = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, NULL, NULL) ||
      !eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(display, wanted, &config, 1, &count) ||
      count < 1) {
    return EGL_NO_DISPLAY;
  }
  EGLSurface surface = eglCreatePbufferSurface(display, config, size);
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  /* eglMakeCurrent fails for a context that could not be made. */
  return surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context)
             ? display
             : EGL_NO_DISPLAY;
}

/* The guide's lookup shaders, linked with the quad's corner at attribute 0
 * and its texture coordinate at 1; 0 if they do not build. */
static GLuint lookup_program(void) {
  const char *sources[2] = {lookup_vertex_shader, lookup_fragment_shader};
  const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  GLuint program = glCreateProgram();
  for (int i = 0; i < 2; ++i) {
    GLuint shader = glCreateShader(types[i]);
    glShaderSource(shader, 1, &sources[i], NULL);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader); /* freed with the program */
  }
  glBindAttribLocation(program, 0, "position");
  glBindAttribLocation(program, 1, "texcoord");
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked == GL_TRUE ? program : 0;
}

int main(int argc, char **argv) {
  int w = 0, h = 0, width = 0, height = 0;
  const bool usable = argc == 3 || (argc == 4 && frame_size(argv[3], &width, &height));
  unsigned char *photo = usable ? load_jpeg(argv[1], &w, &h) : NULL;
  if (photo == NULL) {
    (void)fprintf(stderr, "usage: gl_show IN.jpg OUT.png [WIDTHxHEIGHT]\n");
    return 2;
  }
  /* The "lookup, y down" column: the shader looks the picture up through M. */
  const struct orientation_call call = orientation_call(exif_orientation(argv[1]), true, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  if (argc == 3) { /* the upright size: EXIF 5 to 8 exchange width and height */
    width = quarter ? h : w;
    height = quarter ? w : h;
  }
  /* Looked up, the fit fills; the letterbox is a viewport of the box. */
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, true, false);
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    (void)fprintf(stderr, "gl_show: no matrix from the library\n");
    free(photo);
    return 1;
  }
  EGLDisplay display = start_gl(width, height);
  GLuint program = display != EGL_NO_DISPLAY ? lookup_program() : 0;
  unsigned char *frame = malloc((size_t)width * (size_t)height * 4);
  if (program == 0 || frame == NULL) {
    (void)fprintf(stderr, "gl_show: no OpenGL ES 2 context or shaders (EGL 0x%x)\n",
                  (unsigned)eglGetError());
    free(frame);
    free(photo);
    return 1;
  }
  /* The picture uploaded top row first: t = 0 is its top row (y down). */
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, photo);
  /* Any size of texture in OpenGL ES 2 needs edge clamping and no mipmaps. */
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  /* A strip over the viewport: clip-space corner, then texture coordinate
   * with t = 0 at the top (clip-space y = 1). */
  static const GLfloat quad[] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad + 2);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glUseProgram(program);
  set_lookup_matrix(glGetUniformLocation(program, "lookup"), m);
  glUniform1i(glGetUniformLocation(program, "picture"), 0);
  glClearColor(0, 0, 0, 1); /* black where the picture does not reach */
  glClear(GL_COLOR_BUFFER_BIT);
  /* The box in the frame's pixels is y down; glViewport's y is up. */
  glViewport(f.x, height - f.y - f.height, f.width, f.height);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame);
  const GLenum error = glGetError();

  /* glReadPixels gives the bottom row first: a negative row stride has
   * libpng write the rows from the last one up, top row first. */
  png_image png = {.version = PNG_IMAGE_VERSION,
                   .width = (png_uint_32)width,
                   .height = (png_uint_32)height,
                   .format = PNG_FORMAT_RGBA};
  const int written = error == GL_NO_ERROR && png_image_write_to_file(&png, argv[2], 0, frame,
                                                                      -(png_int_32)width * 4, NULL);
  if (!written) {
    (void)fprintf(stderr, "gl_show: GL error 0x%x, or cannot write %s: %s\n", (unsigned)error,
                  argv[2], png.message);
  }
  eglTerminate(display); /* the context, its texture and shaders with it */
  free(frame);
  free(photo);
  return written ? 0 : 1;
}
