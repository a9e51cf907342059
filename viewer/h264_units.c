/*
 * orvane-view's reading of H.264 and HEVC access units: NAL unit types,
 * and the display orientation message (SEI payload type 47 in both) up to
 * its repetition period or persistence flag. Nothing else of the stream is
 * read here.
 */
#include "h264_units.h"

enum {
  nal_idr = 5,
  nal_sei = 6,
  nal_end_of_sequence = 10,
  nal_end_of_stream = 11,
  sei_display_orientation = 47
};
/* HEVC's NAL unit types. */
enum {
  hevc_bla_w_lp = 16,
  hevc_idr_n_lp = 20,
  hevc_cra = 21,
  hevc_last_vcl = 31,
  hevc_end_of_sequence = 36,
  hevc_end_of_bitstream = 37,
  hevc_prefix_sei = 39
};

/* A payload's bits, emulation prevention bytes taken out. */
struct bits {
  uint8_t bytes[64];
  size_t size;
  size_t at; /* in bits */
};

static unsigned read_bit(struct bits *b) {
  if (b->at >= b->size * 8) {
    return 0;
  }
  const unsigned bit = (b->bytes[b->at / 8] >> (7 - b->at % 8)) & 1U;
  ++b->at;
  return bit;
}

/* ue(v), Exp-Golomb; a value past 32 bits reads as the largest. */
static unsigned read_ue(struct bits *b) {
  int zeros = 0;
  while (read_bit(b) == 0) {
    if (++zeros > 31 || b->at >= b->size * 8) {
      return ~0U;
    }
  }
  unsigned value = 1;
  for (int i = 0; i < zeros; ++i) {
    value = value << 1 | read_bit(b);
  }
  return value - 1;
}

/* The SEI messages of one NAL unit (its header of 'header' bytes included);
 * the display orientation message, if there is one, goes into 'unit'.
 * HEVC's message ends with a persistence flag where H.264's has a
 * repetition period. */
static void read_sei(const uint8_t *nal, size_t size, size_t header, bool hevc,
                     struct h264_unit *unit) {
  /* The RBSP: 0x000003 loses its 3. A message past its first 4 KiB is
   * not seen: it is then taken as FFmpeg's decoder gives it, holding
   * until the next. */
  uint8_t rbsp[4096];
  size_t n = 0;
  for (size_t i = header, zeros = 0; i < size && n < sizeof rbsp; ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    rbsp[n++] = nal[i];
  }
  size_t at = 0;
  while (at + 2 <= n && rbsp[at] != 0x80) {
    unsigned type = 0, length = 0;
    while (at < n && rbsp[at] == 0xFF) {
      type += rbsp[at++];
    }
    type += at < n ? rbsp[at++] : 0;
    while (at < n && rbsp[at] == 0xFF) {
      length += rbsp[at++];
    }
    length += at < n ? rbsp[at++] : 0;
    if (length > n - at) {
      return;
    }
    if (type == sei_display_orientation) {
      struct bits b = {{0}, length < sizeof b.bytes ? length : sizeof b.bytes, 0};
      for (size_t i = 0; i < b.size; ++i) {
        b.bytes[i] = rbsp[at + i];
      }
      if (read_bit(&b) == 1) { /* display_orientation_cancel_flag */
        unit->message = h264_message_cancels;
        unit->period = 0; /* a message before it in the unit had one */
      } else {
        b.at += 2 + 16; /* hor_flip, ver_flip, anticlockwise_rotation */
        unit->message = h264_message_holds;
        unit->period = hevc ? read_bit(&b) : read_ue(&b);
      }
    }
    at += length;
  }
}

/* An SEI NAL unit counts only before the picture's first slice, where
 * H.264 puts it; one after it is out of place (Debian 12's h264_metadata
 * writes one there at each keyframe but the first), and FFmpeg's decoder
 * does not apply it either. */
static void read_h264_nal(const uint8_t *nal, size_t size, struct h264_unit *unit, bool *sliced,
                          int sub_layers) {
  (void)sub_layers;
  if (size == 0) {
    return;
  }
  const int type = nal[0] & 0x1F;
  if (type == nal_idr) {
    unit->idr = true;
  } else if (type == nal_sei && !*sliced) {
    read_sei(nal, size, 1, false, unit);
  } else if (type == nal_end_of_sequence || type == nal_end_of_stream) {
    unit->ends_sequence = true;
  }
  if (type >= 1 && type <= nal_idr) {
    *sliced = true;
    unit->reference = unit->reference || (nal[0] & 0x60) != 0;
  }
}

/* HEVC's: a two-byte header, the type in bits 1 to 6. A prefix SEI counts
 * before the picture's first slice only, as in H.264. */
static void read_hevc_nal(const uint8_t *nal, size_t size, struct h264_unit *unit, bool *sliced,
                          int sub_layers) {
  if (size < 2) {
    return;
  }
  const int type = (nal[0] >> 1) & 0x3F;
  /* TRAIL_N, TSA_N, ... RSV_VCL_N14 on the highest sub-layer (its
   * TemporalId plus 1 in the header's last 3 bits): no picture is
   * predicted from it. */
  if (type <= 14 && type % 2 == 0 && !*sliced && sub_layers > 0 && (nal[1] & 7) == sub_layers) {
    unit->reference = false;
  }
  if (type >= hevc_bla_w_lp && type <= hevc_idr_n_lp && !*sliced) {
    unit->idr = true;
  } else if (type == hevc_cra && !*sliced) {
    unit->clean_random_access = true;
  } else if (type == hevc_prefix_sei && !*sliced) {
    read_sei(nal, size, 2, true, unit);
  } else if ((type == hevc_end_of_sequence || type == hevc_end_of_bitstream) && !*sliced) {
    unit->follows_end = true;
  } else if (type == hevc_end_of_sequence || type == hevc_end_of_bitstream) {
    unit->ends_sequence = true;
  }
  *sliced = *sliced || type <= hevc_last_vcl;
}

int h264_length_size(const uint8_t *extradata, size_t size) {
  /* configurationVersion 1, then lengthSizeMinusOne in byte 4. */
  return extradata != NULL && size >= 7 && extradata[0] == 1 ? (extradata[4] & 3) + 1 : 0;
}

/* An end of sequence in a unit with no picture ends the sequence: the
 * picture of the next unit follows it. */
static struct h264_unit ended_without_picture(struct h264_unit unit, bool sliced) {
  if (unit.follows_end && !sliced) {
    unit.ends_sequence = true;
    unit.follows_end = false;
  }
  return unit;
}

typedef void read_nal_fn(const uint8_t *nal, size_t size, struct h264_unit *unit, bool *sliced,
                         int sub_layers);

static struct h264_unit read_unit(const uint8_t *data, size_t size, int length_size,
                                  read_nal_fn *read_one, int sub_layers, struct h264_unit unit) {
  bool sliced = false;
  size_t at = 0;
  if (length_size > 0) {
    while (at + (size_t)length_size <= size) {
      size_t length = 0;
      for (int i = 0; i < length_size; ++i) {
        length = length << 8 | data[at++];
      }
#ifndef ORVANE_FUZZ_PLANTED_FAULT
      if (length > size - at) {
        break;
      }
#else
      /* Planted for the fuzz test: a length past the end is believed. */
#endif
      read_one(data + at, length, &unit, &sliced, sub_layers);
      at += length;
    }
    return ended_without_picture(unit, sliced);
  }
  /* Start codes: 00 00 01 before each NAL unit. */
  size_t start = 0;
  bool in_unit = false;
  for (at = 0; at + 3 <= size; ++at) {
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      if (in_unit) {
        size_t end = at;
        while (end > start && data[end - 1] == 0) {
          --end;
        }
        read_one(data + start, end - start, &unit, &sliced, sub_layers);
      }
      start = at + 3;
      in_unit = true;
      at += 2;
    }
  }
  if (in_unit) {
    read_one(data + start, size - start, &unit, &sliced, sub_layers);
  }
  return ended_without_picture(unit, sliced);
}

struct h264_unit h264_read_unit(const uint8_t *data, size_t size, int length_size) {
  const struct h264_unit none = {false, false, false, false, false, h264_no_message, 0};
  return read_unit(data, size, length_size, read_h264_nal, 0, none);
}

int hevc_length_size(const uint8_t *extradata, size_t size) {
  /* configurationVersion 1, then lengthSizeMinusOne in byte 21. */
  return extradata != NULL && size >= 23 && extradata[0] == 1 ? (extradata[21] & 3) + 1 : 0;
}

int hevc_sub_layers(const uint8_t *extradata, size_t size) {
  /* numTemporalLayers, bits 3 to 5 of byte 21. */
  return extradata != NULL && size >= 23 && extradata[0] == 1 ? (extradata[21] >> 3) & 7 : 0;
}

struct h264_unit hevc_read_unit(const uint8_t *data, size_t size, int length_size, int sub_layers) {
  /* A reference picture unless its type says otherwise on the highest
   * sub-layer: with their number unknown, always. */
  const struct h264_unit none = {false, true, false, false, false, h264_no_message, 0};
  return read_unit(data, size, length_size, read_hevc_nal, sub_layers, none);
}
