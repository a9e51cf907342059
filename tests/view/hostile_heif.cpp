#include "hostile_heif.hpp"

#include <cstring>
#include <stdexcept>

#include "heif.hpp"

namespace orvane_view_test {

namespace {

using bytes = std::vector<std::uint8_t>;

// The pattern the hostile files hold, where they hold one.
const pattern picture{160, 96, 16};

std::uint32_t get32(const bytes &f, std::size_t at) {
  return static_cast<std::uint32_t>(f.at(at)) << 24 |
         static_cast<std::uint32_t>(f.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(f.at(at + 2)) << 8 | f.at(at + 3);
}
std::uint64_t get_n(const bytes &f, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    value = value << 8 | f.at(at + static_cast<std::size_t>(i));
  }
  return value;
}
void put_n(bytes &f, std::size_t at, int size, std::uint64_t value) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) {
    f.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value);
  }
}
void append_n(bytes &f, int size, std::uint64_t value) {
  f.resize(f.size() + static_cast<std::size_t>(size));
  put_n(f, f.size() - static_cast<std::size_t>(size), size, value);
}

bytes make_box(const char *type, const bytes &payload) {
  bytes out;
  append_n(out, 4, 8 + payload.size());
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
bytes make_full_box(const char *type, int version, const bytes &payload) {
  bytes body{static_cast<std::uint8_t>(version), 0, 0, 0};
  body.insert(body.end(), payload.begin(), payload.end());
  return make_box(type, body);
}

std::uint32_t primary_item(const bytes &f) {
  const std::size_t pitm = heif_box_at(f, "pitm");
  return static_cast<std::uint32_t>(get_n(f, pitm + 12, f.at(pitm + 8) == 0 ? 2 : 4));
}

std::size_t property_count(const bytes &f) {
  const std::size_t ipco = heif_box_at(f, "ipco");
  std::size_t count = 0;
  for (std::size_t at = ipco + 8; at < ipco + get32(f, ipco); at += get32(f, at)) {
    ++count;
  }
  return count;
}

// An ipma box (version 0, 16-bit item IDs) of these entries, with 15-bit
// property indices where 'wide'.
bytes ipma_box(const std::vector<ipma_entry> &entries, bool wide) {
  bytes payload{0, 0, 0, static_cast<std::uint8_t>(wide ? 1 : 0)};
  append_n(payload, 4, entries.size());
  for (const ipma_entry &e : entries) {
    append_n(payload, 2, e.item);
    payload.push_back(static_cast<std::uint8_t>(e.associations.size()));
    for (const std::uint16_t a : e.associations) {
      if (wide) {
        append_n(payload, 2, a);
      } else {
        payload.push_back(static_cast<std::uint8_t>((a & 0x8000U) >> 8 | (a & 0x7fU)));
      }
    }
  }
  return make_box("ipma", payload);
}

// The file's ipma box replaced with 'with' (one box or more).
void replace_ipma(bytes &f, const bytes &with) {
  const std::size_t at = heif_box_at(f, "ipma");
  heif_splice(f, at, get32(f, at), with, {"meta", "iprp"});
}

// A new property at the end of ipco; its index, from 1.
std::uint16_t add_property(bytes &f, const bytes &property) {
  const std::size_t ipco = heif_box_at(f, "ipco");
  heif_splice(f, ipco + get32(f, ipco), 0, property, {"meta", "iprp", "ipco"});
  return static_cast<std::uint16_t>(property_count(f));
}

} // namespace

std::vector<ipma_entry> ipma_entries(const bytes &file) {
  const std::size_t at = heif_box_at(file, "ipma");
  const int version = file.at(at + 8);
  const bool wide = (file.at(at + 11) & 1) != 0;
  const int id_size = version < 1 ? 2 : 4;
  std::size_t p = at + 16;
  std::vector<ipma_entry> entries(get32(file, at + 12));
  for (ipma_entry &e : entries) {
    e.item = static_cast<std::uint32_t>(get_n(file, p, id_size));
    const std::size_t count = file.at(p + static_cast<std::size_t>(id_size));
    p += static_cast<std::size_t>(id_size) + 1;
    for (std::size_t i = 0; i < count; ++i) {
      if (wide) {
        e.associations.push_back(static_cast<std::uint16_t>(get_n(file, p, 2)));
        p += 2;
      } else {
        const std::uint8_t b = file.at(p++);
        e.associations.push_back(static_cast<std::uint16_t>((b & 0x80U) << 8 | (b & 0x7fU)));
      }
    }
  }
  return entries;
}

bytes heif_many_associations(bool avif, int properties, int repeats) {
  bytes f = heif_file(picture.upright(), avif, {}, -1);
  const std::uint32_t primary = primary_item(f);
  const std::size_t ipco = heif_box_at(f, "ipco");
  bytes padding;
  for (int i = 0; i < properties; ++i) {
    const bytes free_box = make_box("free", {});
    padding.insert(padding.end(), free_box.begin(), free_box.end());
  }
  heif_splice(f, ipco + get32(f, ipco), 0, padding, {"meta", "iprp", "ipco"});
  const auto last = static_cast<std::uint16_t>(property_count(f));
  if (last > 0x7fff) {
    throw std::runtime_error("more properties than 15-bit indices number");
  }
  std::vector<ipma_entry> entries = ipma_entries(f);
  for (int r = 0; r < repeats; ++r) {
    entries.push_back({primary, std::vector<std::uint16_t>(255, last)});
  }
  replace_ipma(f, ipma_box(entries, true));
  return f;
}

bytes heif_said_twice(bool avif, heif_twice how) {
  bytes f = heif_file(picture.upright(), avif, {{"irot", 1}}, -1);
  const std::uint32_t primary = primary_item(f);
  if (how == heif_twice::meta) {
    // The same meta before it, with the irot: in the one behind, it is
    // renamed (a free box of the same size), so that both hold the same
    // items at the same places.
    const std::size_t meta = heif_box_at(f, "meta");
    const bytes first(f.begin() + static_cast<std::ptrdiff_t>(meta),
                      f.begin() + static_cast<std::ptrdiff_t>(meta + get32(f, meta)));
    std::memcpy(f.data() + heif_box_at(f, "irot") + 4, "free", 4);
    heif_splice(f, meta, 0, first, {});
    return f;
  }
  std::vector<ipma_entry> entries = ipma_entries(f);
  ipma_entry turn{primary, {}};
  for (ipma_entry &e : entries) {
    if (e.item == primary) {
      // heif_file associates the irot last.
      turn.associations.push_back(e.associations.back());
      e.associations.pop_back();
    }
  }
  if (how == heif_twice::ipma_entry) {
    entries.push_back(turn);
    replace_ipma(f, ipma_box(entries, false));
  } else {
    bytes two = ipma_box(entries, false);
    const bytes second = ipma_box({turn}, false);
    two.insert(two.end(), second.begin(), second.end());
    replace_ipma(f, two);
  }
  return f;
}

bytes heif_grid(int tile, int rows, int columns, int output_width, int output_height) {
  image flat{tile, tile, {}};
  flat.pixels.assign(static_cast<std::size_t>(tile) * static_cast<std::size_t>(tile) * 3, 128);
  bytes f = heif_file(flat, false, {}, -1);
  const std::uint32_t tile_item = primary_item(f);
  const std::uint32_t grid_item = tile_item + 1000;
  // Its size (ispe, a full box), associated with the grid.
  bytes size;
  append_n(size, 4, static_cast<std::uint64_t>(output_width));
  append_n(size, 4, static_cast<std::uint64_t>(output_height));
  const std::uint16_t ispe = add_property(f, make_full_box("ispe", 0, size));
  std::vector<ipma_entry> entries = ipma_entries(f);
  entries.push_back({grid_item, {ispe}});
  replace_ipma(f, ipma_box(entries, false));
  // The grid item (infe version 2: ID, protection index, type, name).
  const std::size_t iinf = heif_box_at(f, "iinf");
  const int count_size = f.at(iinf + 8) == 0 ? 2 : 4;
  put_n(f, iinf + 12, count_size, get_n(f, iinf + 12, count_size) + 1);
  bytes infe;
  append_n(infe, 2, grid_item);
  append_n(infe, 2, 0);
  infe.insert(infe.end(), {'g', 'r', 'i', 'd', 0});
  heif_splice(f, iinf + get32(f, iinf), 0, make_full_box("infe", 2, infe), {"meta", "iinf"});
  // It is the primary image.
  const std::size_t pitm = heif_box_at(f, "pitm");
  if (f.at(pitm + 8) != 0) {
    throw std::runtime_error("pitm with 32-bit IDs");
  }
  put_n(f, pitm + 12, 2, grid_item);
  // Its tiles: the one tile, again and again (dimg references in iref).
  bytes dimg;
  append_n(dimg, 2, grid_item);
  append_n(dimg, 2, static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns));
  for (int i = 0; i < rows * columns; ++i) {
    append_n(dimg, 2, tile_item);
  }
  const std::size_t meta = heif_box_at(f, "meta");
  heif_splice(f, meta + get32(f, meta), 0, make_full_box("iref", 0, make_box("dimg", dimg)),
              {"meta"});
  // Its data, version 0 grid, 16- or 32-bit output size, in an mdat of its
  // own at the end.
  const bool wide = output_width > 0xffff || output_height > 0xffff;
  bytes grid{0, static_cast<std::uint8_t>(wide ? 1 : 0), static_cast<std::uint8_t>(rows - 1),
             static_cast<std::uint8_t>(columns - 1)};
  append_n(grid, wide ? 4 : 2, static_cast<std::uint64_t>(output_width));
  append_n(grid, wide ? 4 : 2, static_cast<std::uint64_t>(output_height));
  const std::size_t data_at = f.size() + 8;
  const bytes mdat = make_box("mdat", grid);
  f.insert(f.end(), mdat.begin(), mdat.end());
  // Its location: one extent in the file (construction method 0).
  const std::size_t iloc = heif_box_at(f, "iloc");
  const int version = f.at(iloc + 8);
  const int offset_size = f.at(iloc + 12) >> 4, length_size = f.at(iloc + 12) & 15,
            base_size = f.at(iloc + 13) >> 4, index_size = version >= 1 ? f.at(iloc + 13) & 15 : 0;
  if (version > 1 || offset_size < 4 || length_size < 1) {
    throw std::runtime_error("an iloc that the grid's entry cannot be written into");
  }
  put_n(f, iloc + 14, 2, get_n(f, iloc + 14, 2) + 1);
  bytes entry;
  append_n(entry, 2, grid_item);
  if (version == 1) {
    append_n(entry, 2, 0); // construction method 0
  }
  append_n(entry, 2, 0); // data reference index
  // Where the item has a base offset, the extent is counted from it, and
  // it is the base that moves with the data, as in libheif's own entries.
  append_n(entry, base_size, base_size > 0 ? data_at : 0);
  append_n(entry, 2, 1);
  append_n(entry, index_size, 0);
  append_n(entry, offset_size, base_size > 0 ? 0 : data_at);
  append_n(entry, length_size, grid.size());
  heif_splice(f, iloc + get32(f, iloc), 0, entry, {"meta", "iloc"});
  return f;
}

bytes heif_padded(bytes file, std::size_t size) {
  if (size < file.size() + 8) {
    throw std::runtime_error("no room for a free box");
  }
  const std::size_t free_size = size - file.size();
  const std::size_t at = file.size();
  file.resize(size, 0);
  put_n(file, at, 4, free_size);
  std::memcpy(file.data() + at + 4, "free", 4);
  return file;
}

image photo_like(int width, int height) {
  image out{width, height, {}};
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::uint32_t state = 12345;
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Light falling off from the top left, a few hard edges (a
      // window's bars), and noise of a few levels.
      const int light = 200 - 120 * (x + y) / (width + height);
      const bool bar = (x / (width / 7 + 1) + y / (height / 5 + 1)) % 3 == 0;
      for (int k = 0; k < 3; ++k) {
        state = state * 1664525U + 1013904223U;
        const int noise = static_cast<int>(state >> 28) - 8;
        const int value = (bar ? light / 2 : light) + 20 * k + noise;
        out.pixels[at++] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
      }
    }
  }
  return out;
}

} // namespace orvane_view_test
