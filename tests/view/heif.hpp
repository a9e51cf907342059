// HEIF and AVIF test photos for orvane-view: the pattern encoded by libheif,
// with irot, imir and clap properties added to the primary image by hand, in
// the order given, laid out as phones lay them out, and the edits that make
// bad files of them.
#ifndef ORVANE_TESTS_VIEW_HEIF_HPP
#define ORVANE_TESTS_VIEW_HEIF_HPP

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "photo.hpp"

namespace orvane_view_test {

// One transformative property: "irot" or "imir" and its box's one byte, or
// "clap", a clean aperture (a crop): its width, height, horizontal and
// vertical offset of its centre from the picture's, each a numerator and a
// denominator.
struct heif_property {
  std::string type;
  std::uint8_t value;
  std::array<std::int32_t, 8> clap{};
};

// How the properties are laid out, beyond libheif's own way.
struct heif_layout {
  // An alpha plane (all opaque), which libheif writes as an auxiliary image
  // (auxl); it gets the same properties as the primary image, as
  // transparent AVIF writers give it.
  bool alpha = false;
  // The properties associated before the item's own (hvcC or av1C, ispe),
  // not after them.
  bool transforms_first = false;
  // ipma rewritten with 15-bit property indices (flags bit 0 set), the
  // added properties behind 300 unused ones, so that their indices need
  // more than eight bits, as a grid's many tiles make them.
  bool wide_indices = false;
  // 1 to 8: libheif's encoder writes irot and imir itself, for this EXIF
  // orientation (its heif_encoding_options image_orientation), with ispe at
  // the turned size for a quarter turn; 0: it writes none.
  int libheif_orientation = 0;
  // A thumbnail of the primary image (thmb), stored as this picture and
  // encoded as it is, with these properties of its own; none if empty.
  image thumbnail{};
  std::vector<heif_property> thumbnail_transforms{};
};

// The properties that show a picture stored in EXIF orientation 1 to 8
// upright, in association order: irot in anti-clockwise quarter turns,
// imir 0 exchanging top and bottom, imir 1 left and right (the guide's
// "From HEIF and AVIF to the call"). 5 and 7 take the same two properties
// in the two orders.
inline const std::vector<heif_property> transforms_for[9] = {
    {},
    {},
    {{"imir", 1}},
    {{"irot", 2}},
    {{"imir", 0}},
    {{"irot", 1}, {"imir", 0}},
    {{"irot", 3}},
    {{"imir", 0}, {"irot", 1}},
    {{"irot", 1}},
};

// A HEIC (HEVC) or AVIF (AV1) file of 'picture' whose primary image has these
// properties associated after its own, in this order, and an EXIF block
// whose orientation is 'exif', or none for a negative one.
std::vector<std::uint8_t> heif_file(const image &picture, bool avif,
                                    const std::vector<heif_property> &transforms, int exif,
                                    const heif_layout &layout = {});

// A file as libheif's own encoder writes 'picture' (the stored pixels) for
// EXIF orientation 'orientation', given in its encoding options: libheif
// adds the irot and imir properties itself.
std::vector<std::uint8_t> heif_file_by_libheif(const image &picture, bool avif, int orientation);

// The types of the primary image's properties, in the order its ipma
// associations list them, irot and imir with their byte: "irot 3".
std::vector<std::string> primary_associations(const std::vector<std::uint8_t> &file);

// The sizes libheif gives for the primary image: heif_image_handle_get_ispe_
// width and _height, heif_image_handle_get_width and _height, and the image
// decoded with ignore_transformations.
struct heif_sizes {
  int ispe_width, ispe_height, handle_width, handle_height, stored_width, stored_height;
};
heif_sizes sizes_by_libheif(const std::vector<std::uint8_t> &file);

// The primary image's associations with properties of this type taken out
// of ipma ("ispe": an item with no size of its own); the properties stay.
void drop_primary_associations(std::vector<std::uint8_t> &file, const std::string &type);

// Where the box of this type first starts (its size field), searching the
// file's boxes and those inside meta, iprp and ipco; throws if there is none.
std::size_t heif_box_at(const std::vector<std::uint8_t> &file, const std::string &type);

// Replaces the 'removed' bytes at 'at' with 'bytes'. The boxes of 'parents'
// (each the first of its type, found as heif_box_at finds it), which must
// hold 'at', grow or shrink; item data behind the change moves, and the
// file offsets in the iloc of every top-level meta follow it.
void heif_splice(std::vector<std::uint8_t> &file, std::size_t at, std::size_t removed,
                 const std::vector<std::uint8_t> &bytes, const std::vector<std::string> &parents);

} // namespace orvane_view_test

#endif
