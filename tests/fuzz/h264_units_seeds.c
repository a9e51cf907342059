/*
 * Writes the seed corpus of h264_units_fuzz: access units of H.264 and
 * HEVC with start codes and with lengths (after an avcC or hvcC record),
 * holding the NAL units whose facts the viewer reads: IDR, CRA and BLA
 * pictures, end of sequence units before and after the picture, and
 * display orientation messages that hold, cancel, or last one picture.
 * usage: h264_units_seeds DIRECTORY
 */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

struct bytes {
  uint8_t data[512];
  size_t size;
  unsigned bit; /* bits written into the last byte, 0 to 7 */
};

static void put_byte(struct bytes *b, unsigned value) { b->data[b->size++] = (uint8_t)value; }

static void put_bits(struct bytes *b, unsigned value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (b->bit == 0) {
      put_byte(b, 0);
    }
    b->data[b->size - 1] |= (uint8_t)(((value >> i) & 1U) << (7 - b->bit));
    b->bit = (b->bit + 1) % 8;
  }
}

/* ue(v), Exp-Golomb. */
static void put_ue(struct bytes *b, unsigned value) {
  int bits = 0;
  while ((value + 1) >> bits > 1) {
    ++bits;
  }
  put_bits(b, 0, bits);
  put_bits(b, value + 1, bits + 1);
}

/* An SEI NAL unit's payload: one display orientation message (type 47),
 * then the RBSP's stop bit. HEVC's ends with a persistence flag where
 * H.264's has a repetition period. */
static struct bytes message(bool hevc, bool cancel, unsigned turn, unsigned period) {
  struct bytes body = {{0}, 0, 0};
  put_bits(&body, cancel, 1);
  if (!cancel) {
    put_bits(&body, 1, 1); /* hor_flip */
    put_bits(&body, 0, 1); /* ver_flip */
    put_bits(&body, turn, 16);
    if (hevc) {
      put_bits(&body, period, 1);
    } else {
      put_ue(&body, period);
    }
    put_bits(&body, 0, 1); /* extension flag */
  }
  struct bytes sei = {{0}, 0, 0};
  put_byte(&sei, 47);
  put_byte(&sei, (unsigned)body.size);
  memcpy(sei.data + sei.size, body.data, body.size);
  sei.size += body.size;
  put_byte(&sei, 0x80);
  return sei;
}

struct nal {
  uint8_t header[2];
  size_t header_size;
  struct bytes body;
};

static struct nal h264_nal(unsigned type, unsigned ref_idc, struct bytes body) {
  return (struct nal){{(uint8_t)(ref_idc << 5 | type), 0}, 1, body};
}

static struct nal hevc_nal(unsigned type, unsigned temporal_id_plus_1, struct bytes body) {
  return (struct nal){{(uint8_t)(type << 1), (uint8_t)temporal_id_plus_1}, 2, body};
}

/* A slice's first bytes: enough for the type, which is all that is read. */
static struct bytes slice(void) { return (struct bytes){{0x88, 0x84, 0x21, 0xA0}, 4, 0}; }
static struct bytes none(void) { return (struct bytes){{0}, 0, 0}; }

/* Writes one seed: byte 0 the codec, byte 1 the extradata's size, the
 * extradata, and the NAL units with start codes or 4-byte lengths. */
static int write_seed(const char *dir, const char *name, bool hevc, const uint8_t *extradata,
                      size_t extradata_size, const struct nal *nals, size_t count) {
  char path[4096];
  (void)snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE *out = fopen(path, "wb");
  if (out == NULL) {
    perror(path);
    return -1;
  }
  (void)fputc(hevc ? 1 : 0, out);
  (void)fputc((int)extradata_size, out);
  (void)fwrite(extradata, 1, extradata_size, out);
  for (size_t i = 0; i < count; ++i) {
    const size_t length = nals[i].header_size + nals[i].body.size;
    if (extradata_size > 0) {
      const uint8_t field[4] = {0, 0, (uint8_t)(length >> 8), (uint8_t)length};
      (void)fwrite(field, 1, 4, out);
    } else {
      const uint8_t start[4] = {0, 0, 0, 1};
      (void)fwrite(start, 1, 4, out);
    }
    (void)fwrite(nals[i].header, 1, nals[i].header_size, out);
    (void)fwrite(nals[i].body.data, 1, nals[i].body.size, out);
  }
  return fclose(out) == 0 ? 0 : -1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    (void)fputs("usage: h264_units_seeds DIRECTORY\n", stderr);
    return 2;
  }
  const char *dir = argv[1];
  (void)mkdir(dir, 0777);
  /* avcC: version 1, profile, compatibility, level, lengthSizeMinusOne 3,
   * no parameter sets. hvcC: version 1, 20 bytes of profile and the like,
   * then numTemporalLayers 2 and lengthSizeMinusOne 3 in byte 21. */
  const uint8_t avcc[7] = {1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0};
  uint8_t hvcc[23] = {1};
  hvcc[21] = 2 << 3 | 3;

  const struct nal h264_idr_holds[] = {h264_nal(9, 0, (struct bytes){{0xF0}, 1, 0}),
                                       h264_nal(6, 0, message(false, false, 0x4000, 1)),
                                       h264_nal(5, 3, slice())};
  const struct nal h264_cancel[] = {h264_nal(6, 0, message(false, true, 0, 0)),
                                    h264_nal(1, 2, slice())};
  const struct nal h264_period_0_end[] = {h264_nal(6, 0, message(false, false, 0x8000, 0)),
                                          h264_nal(1, 0, slice()), h264_nal(10, 0, none())};
  const struct nal h264_late_sei[] = {h264_nal(1, 2, slice()),
                                      h264_nal(6, 0, message(false, false, 0xC000, 1))};
  const struct nal hevc_eos_cra[] = {
      hevc_nal(36, 1, none()), hevc_nal(35, 1, (struct bytes){{0x50}, 1, 0}),
      hevc_nal(39, 1, message(true, false, 0x4000, 1)), hevc_nal(21, 1, slice())};
  const struct nal hevc_bla[] = {hevc_nal(39, 1, message(true, false, 0x8000, 0)),
                                 hevc_nal(16, 1, slice())};
  const struct nal hevc_trail_end[] = {hevc_nal(0, 2, slice()), hevc_nal(37, 1, none())};
  const struct nal hevc_cancel_idr[] = {hevc_nal(39, 1, message(true, true, 0, 0)),
                                        hevc_nal(19, 1, slice())};
  const struct nal hevc_eos_alone[] = {hevc_nal(36, 1, none())};

#define COUNT(array) (sizeof(array) / sizeof((array)[0]))
  const struct {
    const char *name;
    bool hevc;
    const uint8_t *extradata;
    size_t extradata_size;
    const struct nal *nals;
    size_t count;
  } seeds[] = {
      {"h264_idr_holds_start_codes", false, avcc, 0, h264_idr_holds, COUNT(h264_idr_holds)},
      {"h264_idr_holds_avcc", false, avcc, sizeof avcc, h264_idr_holds, COUNT(h264_idr_holds)},
      {"h264_cancel_avcc", false, avcc, sizeof avcc, h264_cancel, COUNT(h264_cancel)},
      {"h264_period_0_end_start_codes", false, avcc, 0, h264_period_0_end,
       COUNT(h264_period_0_end)},
      {"h264_late_sei_avcc", false, avcc, sizeof avcc, h264_late_sei, COUNT(h264_late_sei)},
      {"hevc_eos_cra_start_codes", true, hvcc, 0, hevc_eos_cra, COUNT(hevc_eos_cra)},
      {"hevc_eos_cra_hvcc", true, hvcc, sizeof hvcc, hevc_eos_cra, COUNT(hevc_eos_cra)},
      {"hevc_bla_hvcc", true, hvcc, sizeof hvcc, hevc_bla, COUNT(hevc_bla)},
      {"hevc_trail_end_hvcc", true, hvcc, sizeof hvcc, hevc_trail_end, COUNT(hevc_trail_end)},
      {"hevc_cancel_idr_start_codes", true, hvcc, 0, hevc_cancel_idr, COUNT(hevc_cancel_idr)},
      {"hevc_eos_alone_hvcc", true, hvcc, sizeof hvcc, hevc_eos_alone, COUNT(hevc_eos_alone)},
  };
#undef COUNT
  for (size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i) {
    if (write_seed(dir, seeds[i].name, seeds[i].hevc, seeds[i].extradata, seeds[i].extradata_size,
                   seeds[i].nals, seeds[i].count) != 0) {
      return 1;
    }
  }
  return 0;
}
