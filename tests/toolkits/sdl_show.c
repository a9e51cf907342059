/*
 * The guide's SDL 2 recipe as a program: a photo loaded with SDL_image's
 * IMG_Load, drawn with SDL_RenderCopyExF by SDL's software renderer with M
 * from the library, read back with SDL_RenderReadPixels and written as PNG.
 *   orvane-sdl-show [--surface] [--target WxH [--fit]] IN.jpg OUT.png
 *                   TO_DEGREES MIRROR_MODE
 *   orvane-sdl-show --copy-ex TO_DEGREES MIRROR_MODE
 * By default the renderer draws into a hidden window of the video driver
 * SDL_VIDEODRIVER names (offscreen or dummy need no display); with
 * --surface, onto a surface of its own (SDL_CreateSoftwareRenderer), with
 * no video driver at all. The frame is the loaded picture's size,
 * exchanged after a quarter turn; with --target it is WxH (--fit adds the
 * fit to the call, with the stored picture's ratio and the frame's), and
 * the PNG is the frame's middle, as large as the frame is without it. The
 * second form prints the recipe's angle and flip for the call's M:
 * "90 SDL_FLIP_NONE".
 */
#include <SDL.h>
#include <SDL_image.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sdl_copy_ex.h"
#include "show.h"

static const char program[] = "orvane-sdl-show";

/* Stops the program with SDL's message. */
static void fail(const char *what) {
  (void)fprintf(stderr, "%s: %s: %s\n", program, what, SDL_GetError());
  exit(2);
}

static int usage(void) {
  (void)fprintf(stderr, "usage: orvane-sdl-show [--surface] [--target WxH [--fit]] IN.jpg OUT.png "
                        "TO_DEGREES MIRROR_MODE\n"
                        "       orvane-sdl-show --copy-ex TO_DEGREES MIRROR_MODE\n");
  return 2;
}

int main(int argc, char **argv) {
  double m[9];
  if (argc == 4 && strcmp(argv[1], "--copy-ex") == 0) {
    show_matrix(program, show_number(program, argv[2]), show_number(program, argv[3]), false, 1, 1,
                m);
    const struct copy_ex ex = copy_ex_from_matrix(m);
    printf("%g %s\n", ex.angle,
           ex.flip == SDL_FLIP_HORIZONTAL ? "SDL_FLIP_HORIZONTAL"
           : ex.flip == SDL_FLIP_NONE     ? "SDL_FLIP_NONE"
                                          : "SDL_FLIP_VERTICAL");
    return 0;
  }
  bool on_surface = false, target = false, fit = false;
  int target_width = 0, target_height = 0, first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--surface") == 0) {
      on_surface = true;
    } else if (strcmp(argv[first], "--fit") == 0) {
      fit = true;
    } else if (strcmp(argv[first], "--target") == 0 && first + 1 < argc) {
      show_size(program, argv[first + 1], &target_width, &target_height);
      target = true;
      ++first;
    } else {
      return usage();
    }
  }
  if (argc != first + 4 || (fit && !target)) {
    return usage();
  }
  SDL_Surface *photo = IMG_Load(argv[first]);
  if (photo == NULL) {
    fail("IMG_Load");
  }
  const int to_degrees = show_number(program, argv[first + 2]);
  const bool quarter = to_degrees == 90 || to_degrees == 270;
  const int shown_width = quarter ? photo->h : photo->w;
  const int shown_height = quarter ? photo->w : photo->h;
  const int width = target ? target_width : shown_width;
  const int height = target ? target_height : shown_height;
  show_matrix(program, to_degrees, show_number(program, argv[first + 3]), fit,
              (double)photo->w / photo->h, (double)width / height, m);

  SDL_Window *window = NULL;
  SDL_Surface *canvas = NULL;
  SDL_Renderer *renderer = NULL;
  if (on_surface) {
    canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (canvas == NULL) {
      fail("SDL_CreateRGBSurfaceWithFormat");
    }
    renderer = SDL_CreateSoftwareRenderer(canvas);
  } else {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      fail("SDL_Init");
    }
    window = SDL_CreateWindow("orvane-sdl-show", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    if (window == NULL) {
      fail("SDL_CreateWindow");
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer == NULL) {
    fail("no software renderer");
  }
  SDL_Texture *picture = SDL_CreateTextureFromSurface(renderer, photo);
  if (picture == NULL) {
    fail("SDL_CreateTextureFromSurface");
  }
  /* Black where the picture does not reach, as the viewer's renderers. */
  if (SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) != 0 || SDL_RenderClear(renderer) != 0) {
    fail("SDL_RenderClear");
  }
  if (copy_upright(renderer, picture, m, (float)width, (float)height) != 0) {
    fail("SDL_RenderCopyExF");
  }
  SDL_Surface *output =
      SDL_CreateRGBSurfaceWithFormat(0, shown_width, shown_height, 32, SDL_PIXELFORMAT_RGBA32);
  if (output == NULL) {
    fail("SDL_CreateRGBSurfaceWithFormat");
  }
  const SDL_Rect middle = {(width - shown_width) / 2, (height - shown_height) / 2, shown_width,
                           shown_height};
  if (SDL_RenderReadPixels(renderer, &middle, SDL_PIXELFORMAT_RGBA32, output->pixels,
                           output->pitch) != 0) {
    fail("SDL_RenderReadPixels");
  }
  if (IMG_SavePNG(output, argv[first + 1]) != 0) {
    fail("IMG_SavePNG");
  }

  SDL_FreeSurface(output);
  SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(renderer);
  if (window != NULL) {
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
  SDL_FreeSurface(canvas);
  SDL_FreeSurface(photo);
  return 0;
}
