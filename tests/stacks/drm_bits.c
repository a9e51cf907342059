/*
 * libdrm's names for a plane's rotation bits, each with its value as
 * drm_mode.h defines it, one a line ("ROTATE_90 0x02"): the test reads the
 * guide's DRM column by these, so that no value is typed twice.
 */
#include <stdio.h>
#include <xf86drmMode.h>

int main(void) {
  static const struct {
    const char *name;
    unsigned long long bit;
  } bits[] = {{"ROTATE_0", DRM_MODE_ROTATE_0},     {"ROTATE_90", DRM_MODE_ROTATE_90},
              {"ROTATE_180", DRM_MODE_ROTATE_180}, {"ROTATE_270", DRM_MODE_ROTATE_270},
              {"REFLECT_X", DRM_MODE_REFLECT_X},   {"REFLECT_Y", DRM_MODE_REFLECT_Y}};
  for (size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i) {
    (void)printf("%s 0x%02llx\n", bits[i].name, bits[i].bit);
  }
  return 0;
}
