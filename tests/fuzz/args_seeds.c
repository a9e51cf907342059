/*
 * Writes the seed corpus of args_fuzz: orvane-view command lines, their
 * arguments separated by NUL bytes, accepted ones and ones refused for
 * each reason.
 * usage: args_seeds DIRECTORY
 */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

/* Each row becomes one file called name. A row with fewer than 8 words ends at the NULL that the
   initializer leaves in its unused slots; the longest here has 6. */
static const struct {
  const char *name;
  const char *words[8];
} seeds[] = {
    {"plain", {"in.jpg", "out.png"}},
    {"target_fit", {"--target", "640x480", "--fit", "in.mp4", "out.png"}},
    {"size", {"--size", "256", "in.heic", "out.png"}},
    {"frame_rotation", {"--frame", "12", "--display-rotation", "270", "in.mkv", "out.png"}},
    {"renderer", {"--renderer", "cairo", "in.jpg", "out.png"}},
    {"leading_zeros", {"--size", "000000000000000000000128", "in.jpg", "out.png"}},
    {"target_too_wide", {"--target", "8193x1", "in.jpg", "out.png"}},
    {"frame_too_far", {"--frame", "1000001", "in.mp4", "out.png"}},
    {"fit_then_cluster", {"--fit", "-xy", "in.jpg", "out.png"}},
    {"missing_value", {"in.jpg", "out.png", "--target"}},
    {"unknown_long", {"--rotate=90", "in.jpg", "out.png"}},
    {"abbreviated", {"--fr", "3", "--tar=2x2", "in.mp4", "out.png"}},
    {"end_of_options", {"--", "-in.jpg", "out.png"}},
    {"help", {"--help"}},
};

/* Exits with 2 on wrong usage and with 1 at the first seed that fails, leaving those already
   written in place. */
int main(int argc, char **argv) {
  if (argc != 2) {
    (void)fputs("usage: args_seeds DIRECTORY\n", stderr);
    return 2;
  }
  (void)mkdir(argv[1], 0777);
  for (size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i) {
    char path[4096];
    (void)snprintf(path, sizeof path, "%s/%s", argv[1], seeds[i].name);
    /* mkdir's result is ignored so that an existing directory will do; one that could not be made
       shows up here. */
    FILE *out = fopen(path, "wb");
    if (out == NULL) {
      perror(path);
      return 1;
    }
    /* NUL goes between words, not after the last: args_fuzz would read a trailing one as an extra
       empty argument. "--size", "256" alone would take 6 + 1 + 3 = 10 bytes. */
    for (size_t w = 0; w < 8 && seeds[i].words[w] != NULL; ++w) {
      if (w > 0) {
        (void)fputc('\0', out);
      }
      (void)fputs(seeds[i].words[w], out);
    }
    /* Output is buffered, so a write error may first appear when closing flushes it. */
    if (fclose(out) != 0) {
      perror(path);
      return 1;
    }
  }
  return 0;
}
