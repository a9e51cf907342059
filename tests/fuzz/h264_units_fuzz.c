/*
 * libFuzzer harness for the viewer's H.264 and HEVC readers
 * (viewer/h264_units.c): the length field size and sub-layers of an avcC
 * or hvcC record, and what an access unit says (new sequence, message,
 * cancel, period). Input: byte 0, bit 0 set for HEVC; byte 1, the size n
 * of the extradata; n bytes of extradata; the rest, one access unit. Each
 * part is copied into a block of its own size, so that ASan sees a read
 * past either. Besides the sanitizers' findings, it aborts where a result
 * is out of its range, where reading twice differs, or where the access
 * unit's NAL units read with start codes say other than with lengths.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "h264_units.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* The planted copy proves that the sanitizers see its read past the end:
 * the comparison of the two framings would tell the fault first. */
#ifdef ORVANE_FUZZ_PLANTED_FAULT
enum { compare_framings = 0 };
#else
enum { compare_framings = 1 };
#endif

static void fault(const char *what) {
  (void)fprintf(stderr, "h264_units_fuzz: %s\n", what);
  abort();
}

static uint8_t *copy_of(const uint8_t *data, size_t size) {
  uint8_t *copy = malloc(size == 0 ? 1 : size);
  if (copy == NULL) {
    fault("out of memory");
  }
  if (size > 0) {
    memcpy(copy, data, size);
  }
  return copy;
}

static struct h264_unit read_unit(const uint8_t *unit, size_t size, int length_size, bool hevc,
                                  int sub_layers) {
  return hevc ? hevc_read_unit(unit, size, length_size, sub_layers)
              : h264_read_unit(unit, size, length_size);
}

static bool same_unit(struct h264_unit a, struct h264_unit b) {
  return a.idr == b.idr && a.reference == b.reference &&
         a.clean_random_access == b.clean_random_access && a.ends_sequence == b.ends_sequence &&
         a.follows_end == b.follows_end && a.message == b.message && a.period == b.period;
}

static void check_range(struct h264_unit u, bool hevc) {
  if (u.message != h264_no_message && u.message != h264_message_cancels &&
      u.message != h264_message_holds) {
    fault("message out of range");
  }
  if (u.message != h264_message_holds && u.period != 0) {
    fault("a period without a holding message");
  }
  if (hevc && u.period > 1) {
    fault("HEVC's persistence flag read as more than one bit");
  }
  if (!hevc && (u.clean_random_access || u.follows_end)) {
    fault("an HEVC fact in an H.264 unit");
  }
}

/* The same NAL units with start codes, where they can be written so: none
 * empty, none holding 00 00 0x (x up to 3) or ending with 00, which start
 * codes could not frame. Returns the size written into 'out' (room for
 * 'size' * 2 bytes), or 0 where they cannot. */
static size_t with_start_codes(const uint8_t *unit, size_t size, int length_size, uint8_t *out) {
  size_t at = 0, written = 0;
  while (at + (size_t)length_size <= size) {
    size_t length = 0;
    for (int i = 0; i < length_size; ++i) {
      length = length << 8 | unit[at++];
    }
    if (length > size - at) {
      break;
    }
    const uint8_t *nal = unit + at;
    if (length == 0 || nal[length - 1] == 0) {
      return 0;
    }
    for (size_t i = 0; i + 2 < length; ++i) {
      if (nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] <= 3) {
        return 0;
      }
    }
    out[written++] = 0;
    out[written++] = 0;
    out[written++] = 1;
    memcpy(out + written, nal, length);
    written += length;
    at += length;
  }
  return written;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const bool hevc = (data[0] & 1U) != 0;
  const size_t extradata_size = data[1] <= size - 2 ? data[1] : size - 2;
  uint8_t *extradata = copy_of(data + 2, extradata_size);
  const size_t unit_size = size - 2 - extradata_size;
  uint8_t *unit = copy_of(data + 2 + extradata_size, unit_size);

  const int length_size = hevc ? hevc_length_size(extradata, extradata_size)
                               : h264_length_size(extradata, extradata_size);
  const int sub_layers = hevc ? hevc_sub_layers(extradata, extradata_size) : 0;
  if (length_size < 0 || length_size > 4 || sub_layers < 0 || sub_layers > 7) {
    fault("length field size or sub-layers out of range");
  }
  const struct h264_unit first = read_unit(unit, unit_size, length_size, hevc, sub_layers);
  check_range(first, hevc);
  if (!same_unit(first, read_unit(unit, unit_size, length_size, hevc, sub_layers))) {
    fault("the same unit read twice differs");
  }
  if (compare_framings && length_size > 0) {
    uint8_t *framed = malloc(unit_size * 2 + 1);
    if (framed == NULL) {
      fault("out of memory");
    }
    const size_t framed_size = with_start_codes(unit, unit_size, length_size, framed);
    if (framed_size > 0 && !same_unit(first, read_unit(framed, framed_size, 0, hevc, sub_layers))) {
      fault("the same NAL units read otherwise with start codes than with lengths");
    }
    free(framed);
  }
  free(unit);
  free(extradata);
  return 0;
}
