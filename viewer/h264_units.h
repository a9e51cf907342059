/*
 * orvane-view's reading of H.264 and HEVC access units, for the facts that
 * say how long a display orientation message holds and that FFmpeg's
 * decoders do not hand over: whether the unit begins a new coded video
 * sequence, whether it carries a message, and the message's cancel flag
 * and how long it persists (h264_units.c).
 */
#ifndef ORVANE_EXAMPLES_VIEW_H264_UNITS_H
#define ORVANE_EXAMPLES_VIEW_H264_UNITS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

enum h264_message { h264_no_message, h264_message_cancels, h264_message_holds };

struct h264_unit {
  bool idr;                 /* a new coded video sequence: H.264's IDR picture, or
                             * HEVC's IDR or BLA picture */
  bool reference;           /* a slice with nal_ref_idc other than 0 (HEVC: always) */
  bool clean_random_access; /* HEVC's CRA picture: a new coded video
                             * sequence only first in the stream or after
                             * an end of sequence (follows_end, or the
                             * unit before ends_sequence) */
  bool ends_sequence;       /* an end of sequence or of stream NAL unit after
                             * the picture's first slice, or in a unit with
                             * no picture */
  bool follows_end;         /* HEVC: one before the picture's first slice,
                             * where a stream copy puts the unit that ends
                             * the sequence before (the parser starts an
                             * access unit at it) */
  enum h264_message message;
  unsigned period; /* display_orientation_repetition_period; HEVC's
                    * persistence flag as a period of 0 or 1 */
};

/* The NAL units' length field size in bytes from an avcC record (MP4), or
 * 0 for start codes (a raw stream) or extradata that is neither. */
int h264_length_size(const uint8_t *extradata, size_t size);

/* What the access unit 'data' holds, its NAL units framed as 'length_size'
 * says. Damaged units are left to the decoder, which refuses them. */
struct h264_unit h264_read_unit(const uint8_t *data, size_t size, int length_size);

/* The same for HEVC: the length field size from an hvcC record, its
 * number of temporal sub-layers (0 if unknown, or not hvcC), and what an
 * access unit holds. */
int hevc_length_size(const uint8_t *extradata, size_t size);
int hevc_sub_layers(const uint8_t *extradata, size_t size);
struct h264_unit hevc_read_unit(const uint8_t *data, size_t size, int length_size, int sub_layers);

#endif
