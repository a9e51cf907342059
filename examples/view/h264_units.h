/*
 * orvane-view's reading of H.264 access units, for the two facts that say
 * how long a display orientation message holds and that FFmpeg's decoder
 * does not hand over: whether the unit begins a new coded video sequence,
 * and the message's cancel flag and repetition period (h264_units.c).
 */
#ifndef ORVANE_EXAMPLES_VIEW_H264_UNITS_H
#define ORVANE_EXAMPLES_VIEW_H264_UNITS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

enum h264_message { h264_no_message, h264_message_cancels, h264_message_holds };

struct h264_unit {
  bool idr;       /* an IDR picture: a new coded video sequence */
  bool reference; /* a slice with nal_ref_idc other than 0 */
  enum h264_message message;
  unsigned period; /* display_orientation_repetition_period */
};

/* The NAL units' length field size in bytes from an avcC record (MP4), or
 * 0 for start codes (a raw stream) or extradata that is neither. */
int h264_length_size(const uint8_t *extradata, size_t size);

/* What the access unit 'data' holds, its NAL units framed as 'length_size'
 * says. Damaged units are left to the decoder, which refuses them. */
struct h264_unit h264_read_unit(const uint8_t *data, size_t size, int length_size);

#endif
