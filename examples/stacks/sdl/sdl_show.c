/*
 * A photo shown upright with SDL 2: loaded by SDL_image's IMG_Load as
 * stored, its EXIF orientation read with libexif (SDL hands over no tag),
 * M from the library drawn with SDL_RenderCopyExF by the software renderer
 * on a surface (no video driver, no SDL_Init) and written as PNG. With a
 * frame of another shape, the picture is letterboxed.
 *   sdl_show IN OUT.png [WIDTHxHEIGHT]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>

#include "exif_orientation.h"
#include "letterbox.h"
#include "orientation_call.h"
#include "sdl_copy_ex.h"

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  const long h = *end == 'x' ? strtol(end + 1, &end, 10) : 0;
  *width = (int)w;
  *height = (int)h;
  return *end == '\0' && w >= 1 && h >= 1 && w <= 65535 && h <= 65535;
}

int main(int argc, char **argv) {
  int width = 0, height = 0;
  SDL_Surface *photo = argc == 3 || argc == 4 ? IMG_Load(argv[1]) : NULL;
  if (photo == NULL || (argc == 4 && !frame_size(argv[3], &width, &height))) {
    (void)fprintf(stderr, "usage: sdl_show IN OUT.png [WIDTHxHEIGHT]: %s\n", SDL_GetError());
    return 2;
  }
  const struct orientation_call call = orientation_call(exif_orientation(argv[1]), false, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  if (argc == 3) { /* the upright size: EXIF 5 to 8 exchange width and height */
    width = quarter ? photo->h : photo->w;
    height = quarter ? photo->w : photo->h;
  }
  const struct frame_fit f =
      frame_fit(photo->w, photo->h, call.to_degrees, width, height, false, false);
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    (void)fprintf(stderr, "sdl_show: no matrix from the library\n");
    return 1;
  }
  /* The software renderer on a surface needs no video driver. */
  SDL_Surface *frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer *renderer = frame != NULL ? SDL_CreateSoftwareRenderer(frame) : NULL;
  SDL_Texture *picture = renderer != NULL ? SDL_CreateTextureFromSurface(renderer, photo) : NULL;
  if (picture == NULL || SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) != 0 ||
      SDL_RenderClear(renderer) != 0 || /* black where the picture does not reach */
      /* In the points reading the fit is the letterbox: M spans the frame. */
      copy_upright(renderer, picture, m, (float)f.width, (float)f.height) != 0) {
    (void)fprintf(stderr, "sdl_show: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RenderPresent(renderer);
  const int written = IMG_SavePNG(frame, argv[2]);

  SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(frame);
  SDL_FreeSurface(photo);
  return written == 0 ? 0 : 1;
}
