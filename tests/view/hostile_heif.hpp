// Hostile HEIC and AVIF files for orvane-view, small and made here: libheif
// writes a picture, and its boxes are then edited into a structure that costs
// a careless reader time or memory, or that it reads otherwise than libheif.
#ifndef ORVANE_TESTS_VIEW_HOSTILE_HEIF_HPP
#define ORVANE_TESTS_VIEW_HOSTILE_HEIF_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "photo.hpp"

namespace orvane_view_test {

// A file whose ipco holds 'properties' more (free boxes, which no item
// needs) and whose ipma lists the primary image 'repeats' times more, each
// time with 255 associations of the last property: a walk of ipco from its
// first box for each association costs repeats x 255 x properties steps.
std::vector<std::uint8_t> heif_many_associations(bool avif, int properties, int repeats);

// How a file asks for a quarter turn (irot 1) in a way that libheif and a
// reader of the first box it finds may take differently; none is allowed.
enum class heif_twice {
  meta,       // a second meta at the top level, before the one without irot
  ipma_entry, // a second ipma entry for the primary image, holding the irot
  ipma_box,   // a second ipma box in iprp, holding the irot
};
std::vector<std::uint8_t> heif_said_twice(bool avif, heif_twice how);

// A HEIC whose primary image is a grid of rows x columns references to one
// flat tile of tile x tile pixels, output_width x output_height in all (its
// ispe says so too); the tile is the item libheif's encoder wrote.
std::vector<std::uint8_t> heif_grid(int tile, int rows, int columns, int output_width,
                                    int output_height);

// 'file' made 'size' bytes long by a free box at its end (at least 8 bytes).
std::vector<std::uint8_t> heif_padded(std::vector<std::uint8_t> file, std::size_t size);

// A photo-like picture: smooth light, edges and sensor noise, as a phone's
// camera takes one, which compresses as photos do, not as flat cells.
image photo_like(int width, int height);

// The ipma box's entries: the item, and its associations, each with the
// essential bit (0x8000) and the property's index from 1.
struct ipma_entry {
  std::uint32_t item;
  std::vector<std::uint16_t> associations;
};
std::vector<ipma_entry> ipma_entries(const std::vector<std::uint8_t> &file);

} // namespace orvane_view_test

#endif
