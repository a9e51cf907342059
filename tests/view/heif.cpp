/*
 * Encodes test pictures to HEIC or AVIF in memory with libheif, then edits the container bytes
 * directly to set up property arrangements for tests. Data flows from an image through the encoder
 * into a byte vector, and then through helpers that look up the meta, iprp, ipco, ipma and iloc
 * boxes, splice bytes and repair sizes and file offsets. No state is kept between calls, and box
 * positions hold only until the next edit, so each helper looks them up afresh. The remaining
 * functions read a file back, through libheif or from its bytes, to report its sizes, associations
 * and box positions.
 */
#include "heif.hpp"

#include <algorithm>
#include <cstring>
#include <libheif/heif.h>
#include <stdexcept>

namespace orvane_view_test {

namespace {

// Turns a libheif status into an exception, so that a sequence of calls can share one catch block
// that releases everything. 'what' names the step that failed, and libheif's own message follows
// it.
void check(const heif_error &error, const char *what) {
  if (error.code != heif_error_Ok) {
    throw std::runtime_error(std::string(what) + ": " + error.message);
  }
}

// Box fields are big-endian. Access goes through at(), so a field that runs past the end of the
// file throws std::out_of_range instead of reading beyond the vector.
std::uint32_t get32(const std::vector<std::uint8_t> &f, std::size_t at) {
  return static_cast<std::uint32_t>(f.at(at)) << 24 |
         static_cast<std::uint32_t>(f.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(f.at(at + 2)) << 8 | f.at(at + 3);
}
// Overwrites four bytes in place, highest first: 0x12D becomes 00 00 01 2D. The vector does not
// grow, so the field must already exist.
void put32(std::vector<std::uint8_t> &f, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    f.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
}
// Reads a big-endian field whose width is known only at run time. A width of 0 gives 0 and touches
// no byte, which suits iloc, where a size of 0 means that the field is absent.
std::uint64_t get_n(const std::vector<std::uint8_t> &f, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value = value << 8 | f.at(at + static_cast<std::size_t>(i));
  }
  return value;
}
// Fills the field from its last byte backwards and drops the bits that do not fit. This truncation
// is what lets a negative shift, held as a huge unsigned number, come out right.
void put_n(std::vector<std::uint8_t> &f, std::size_t at, int bytes, std::uint64_t value) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) {
    f.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value);
  }
}

// Offsets into the file's vector, with 'end' one past the last byte. 'payload' follows the 8-byte
// header of size and type; the version and flags of a full box still count as payload.
struct box {
  std::size_t start, payload, end;
};

// The first box of 'type' among the boxes in [from, to); libheif writes
// 32-bit sizes only.
bool find(const std::vector<std::uint8_t> &f, std::size_t from, std::size_t to,
          const std::string &type, box &out) {
  for (std::size_t at = from; at + 8 <= to;) {
    const std::size_t size = get32(f, at);
    // A size below 8 cannot cover the header, and 0 would keep the loop in place for ever. Such a
    // box, or one that runs past 'to', ends the search as not found, and 'out' stays unchanged.
    if (size < 8 || at + size > to) {
      return false;
    }
    if (std::memcmp(f.data() + at + 4, type.data(), 4) == 0) {
      out = {at, at + 8, at + size};
      return true;
    }
    // Steps over the whole box, so children are not searched: a nested box is found only by a
    // search of its parent's payload.
    at += size;
  }
  return false;
}

// Looks among the children of 'parent' and throws if the box is missing. 'skip' is the number of
// payload bytes before the first child: 4 for a full box's version and flags, 0 for a plain
// container.
box need(const std::vector<std::uint8_t> &f, const box &parent, std::size_t skip,
         const std::string &type) {
  box out{};
  if (!find(f, parent.payload + skip, parent.end, type, out)) {
    throw std::runtime_error("no " + type + " box in the file libheif wrote");
  }
  return out;
}

// A snapshot of the boxes that the edits touch. Any insertion or removal makes the positions
// behind it stale, so a caller must finish with it or call boxes() again.
struct layout {
  box meta, iloc, iprp, ipco, ipma;
};
layout boxes(const std::vector<std::uint8_t> &f) {
  layout l{};
  // The file as a box without a header, so that top-level boxes are found in the same way as
  // children.
  const box file{0, 0, f.size()};
  l.meta = need(f, file, 0, "meta");
  l.iloc = need(f, l.meta, 4, "iloc"); // meta is a full box
  l.iprp = need(f, l.meta, 4, "iprp");
  l.ipco = need(f, l.iprp, 0, "ipco");
  l.ipma = need(f, l.iprp, 0, "ipma");
  return l;
}

// Every item's data that lies at or after 'from' in the file moves by
// 'shift': iloc's offsets (construction method 0, file offsets) follow it.
void shift_locations(std::vector<std::uint8_t> &f, const box &iloc, std::size_t from,
                     std::size_t shift) {
  std::size_t at = iloc.payload;
  const int version = f.at(at);
  // Two bytes hold four widths of four bits each. For example, 0x44 0x40 means 4-byte offsets,
  // 4-byte lengths, 4-byte base offsets and no extent index. Version 0 has no index width, so its
  // low bits are ignored.
  const int offset_size = f.at(at + 4) >> 4, length_size = f.at(at + 4) & 15,
            base_size = f.at(at + 5) >> 4, index_size = version >= 1 ? f.at(at + 5) & 15 : 0;
  at += 6;
  const std::uint32_t items =
      version < 2 ? static_cast<std::uint32_t>(get_n(f, at, 2)) : get32(f, at);
  at += version < 2 ? 2 : 4;
  for (std::uint32_t i = 0; i < items; ++i) {
    at += version < 2 ? 2 : 4; // item_ID
    int method = 0;
    if (version >= 1) {
      // The construction method is the low four bits of a two-byte field. Only method 0 counts
      // from the start of the file; the others do not move with the file's bytes and are left
      // alone.
      method = f.at(at + 1) & 15;
      at += 2;
    }
    at += 2; // data_reference_index
    const std::size_t base_at = at;
    const std::uint64_t base = get_n(f, at, base_size);
    at += static_cast<std::size_t>(base_size);
    const auto extents = static_cast<int>(get_n(f, at, 2));
    at += 2;
    // Where the item has a base offset, its extents are relative to it. Moving the base moves them
    // all, so the loop below leaves their offsets alone; shifting both would count the move twice.
    if (method == 0 && base_size > 0 && base >= from) {
      put_n(f, base_at, base_size, base + shift);
    }
    for (int e = 0; e < extents; ++e) {
      at += static_cast<std::size_t>(index_size);
      const std::uint64_t offset = get_n(f, at, offset_size);
      if (method == 0 && base_size == 0 && offset >= from) {
        // 'at' still points to the offset here, since it moves past the offset and the length only
        // after the write.
        put_n(f, at, offset_size, offset + shift);
      }
      at += static_cast<std::size_t>(offset_size + length_size);
    }
  }
}

// Replaces the box [b.start, b.end) inside ipma's or ipco's parents (iprp
// in meta) with 'with': the parents grow or shrink, and the data behind
// moves. A shrink wraps around, which the fields' own width takes back.
void replace_in_iprp(std::vector<std::uint8_t> &f, const box &b,
                     const std::vector<std::uint8_t> &with) {
  // Taken before the edit. meta and iprp start ahead of the replaced box, so their start positions
  // remain valid afterwards, and their old sizes are the ones to add 'grown' to.
  const layout l = boxes(f);
  // Unsigned on purpose: replacing 20 bytes with 16 gives 2^64 - 4 for a 64-bit size_t, and adding
  // that to an offset of 1000 gives 996.
  const std::size_t grown = with.size() - (b.end - b.start);
  f.erase(f.begin() + static_cast<std::ptrdiff_t>(b.start),
          f.begin() + static_cast<std::ptrdiff_t>(b.end));
  f.insert(f.begin() + static_cast<std::ptrdiff_t>(b.start), with.begin(), with.end());
  put32(f, l.iprp.start, static_cast<std::uint32_t>(l.iprp.end - l.iprp.start + grown));
  put32(f, l.meta.start, static_cast<std::uint32_t>(l.meta.end - l.meta.start + grown));
  // The sizes must be right before boxes() walks the file again, and it must walk again because
  // iloc itself may have moved. The threshold is the old end of the box, since iloc still holds
  // the old offsets.
  shift_locations(f, boxes(f).iloc, b.end, grown);
}

// The same ipma with 15-bit property indices: flags bit 0 set, each
// association two bytes (essential bit, then the index).
void widen_indices(std::vector<std::uint8_t> &f) {
  const layout l = boxes(f);
  // Indices are already two bytes wide, so a second call changes nothing.
  if ((f.at(l.ipma.payload + 3) & 1) != 0) {
    return;
  }
  const int version = f.at(l.ipma.payload);
  const std::size_t id_size = version < 1 ? 2 : 4;
  // Starts the new box with the old header, version, flags and entry count. That is 8 + 4 + 4
  // bytes, hence payload + 8; the entries are rebuilt behind it.
  std::vector<std::uint8_t> out(f.begin() + static_cast<std::ptrdiff_t>(l.ipma.start),
                                f.begin() + static_cast<std::ptrdiff_t>(l.ipma.payload + 8));
  // Offset 8 + 3 is the lowest flags byte, after the header, the version and the two higher flags
  // bytes.
  out.at(8 + 3) |= 1;
  std::size_t at = l.ipma.payload + 8;
  const std::uint32_t entries = get32(f, l.ipma.payload + 4);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::size_t n = f.at(at + id_size);
    // Item ID and association count are copied as they stand, because widening changes the size of
    // each association but not their number.
    out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(at),
               f.begin() + static_cast<std::ptrdiff_t>(at + id_size + 1));
    at += id_size + 1;
    for (std::size_t i = 0; i < n; ++i, ++at) {
      // The essential bit stays on top and the 7-bit index moves to the second byte: 0x85 becomes
      // 0x80 0x05.
      out.push_back(f.at(at) & 0x80);
      out.push_back(f.at(at) & 0x7f);
    }
  }
  put32(out, 0, static_cast<std::uint32_t>(out.size()));
  replace_in_iprp(f, l.ipma, out);
}

// 'count' unused properties (empty free boxes) at the end of ipco.
void pad_properties(std::vector<std::uint8_t> &f, std::size_t count) {
  // Associations refer to properties by position, so the padding goes at the end, where it
  // renumbers none of the existing ones.
  const layout l = boxes(f);
  std::vector<std::uint8_t> out(f.begin() + static_cast<std::ptrdiff_t>(l.ipco.start),
                                f.begin() + static_cast<std::ptrdiff_t>(l.ipco.end));
  for (std::size_t i = 0; i < count; ++i) {
    // A complete box: the size 8 covers just the header. It still takes up a number in ipco's
    // count.
    const std::uint8_t free_box[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    out.insert(out.end(), free_box, free_box + 8);
  }
  put32(out, 0, static_cast<std::uint32_t>(out.size()));
  replace_in_iprp(f, l.ipco, out);
}

// ipma without the associations of 'item' with properties of 'type'.
void drop_associations(std::vector<std::uint8_t> &f, std::uint64_t item, const std::string &type) {
  const layout l = boxes(f);
  // Types in ipco's order, so that property number n is types[n - 1]. The properties themselves
  // stay in ipco even when their associations go, which keeps all other indices valid.
  std::vector<std::string> types;
  for (std::size_t at = l.ipco.payload; at < l.ipco.end; at += get32(f, at)) {
    types.emplace_back(reinterpret_cast<const char *>(f.data() + at + 4), 4);
  }
  const int version = f.at(l.ipma.payload);
  const bool wide = (f.at(l.ipma.payload + 3) & 1) != 0;
  const std::size_t id_size = version < 1 ? 2 : 4, index_size = wide ? 2 : 1;
  std::vector<std::uint8_t> out(f.begin() + static_cast<std::ptrdiff_t>(l.ipma.start),
                                f.begin() + static_cast<std::ptrdiff_t>(l.ipma.payload + 8));
  std::size_t at = l.ipma.payload + 8;
  const std::uint32_t entries = get32(f, l.ipma.payload + 4);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::uint64_t id = get_n(f, at, static_cast<int>(id_size));
    const std::size_t n = f.at(at + id_size);
    out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(at),
               f.begin() + static_cast<std::ptrdiff_t>(at + id_size + 1));
    // The count byte is the last one just copied. Its position is kept because each dropped
    // association lowers it, while later appends move the end of 'out'.
    const std::size_t count_at = out.size() - 1;
    at += id_size + 1;
    for (std::size_t i = 0; i < n; ++i, at += index_size) {
      const std::uint64_t index =
          get_n(f, at, static_cast<int>(index_size)) & (wide ? 0x7fffU : 0x7fU);
      // Index 0 stands for no property, and an index beyond ipco matches nothing; both are kept as
      // they are.
      if (id == item && index >= 1 && index <= types.size() && types[index - 1] == type) {
        --out.at(count_at);
        continue;
      }
      out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(at),
                 f.begin() + static_cast<std::ptrdiff_t>(at + index_size));
    }
  }
  put32(out, 0, static_cast<std::uint32_t>(out.size()));
  replace_in_iprp(f, l.ipma, out);
}

// The primary item's ID, from pitm.
std::uint64_t primary_item(const std::vector<std::uint8_t> &f) {
  // Item IDs follow pitm's version and flags, which accounts for the 4 bytes skipped in the
  // payload.
  const layout l = boxes(f);
  const box pitm = need(f, l.meta, 4, "pitm");
  const bool long_ids = f.at(pitm.payload) != 0; // version 1: 32-bit item IDs
  return get_n(f, pitm.payload + 4, long_ids ? 4 : 2);
}

// The item that references 'primary' as its auxiliary image (auxl in
// iref), as libheif writes an alpha plane: 0 if there is none.
std::uint32_t auxiliary_of(const std::vector<std::uint8_t> &f, std::uint32_t primary) {
  const layout l = boxes(f);
  box iref{};
  if (!find(f, l.meta.payload + 4, l.meta.end, "iref", iref)) {
    return 0;
  }
  // A version other than 0 means 32-bit item IDs in every reference box inside iref.
  const bool wide_ids = f.at(iref.payload) != 0;
  const auto id = [&](std::size_t at) {
    return static_cast<std::uint32_t>(get_n(f, at, wide_ids ? 4 : 2));
  };
  for (std::size_t at = iref.payload + 4; at + 8 <= iref.end; at += get32(f, at)) {
    const std::size_t ids = wide_ids ? 4 : 2;
    // A reference box holds the header, the referring item's ID, a two-byte count and then the IDs
    // referred to. With 16-bit IDs the first target is at 8 + 2 + 2 = 12. Only that first target
    // is compared, and the ID returned is that of the referring item.
    if (std::memcmp(f.data() + at + 4, "auxl", 4) == 0 && id(at + 8 + ids + 2) == primary) {
      return id(at + 8);
    }
  }
  return 0;
}

// Adds the properties to ipco and associates them with 'item' after its
// own associations (or before them, 'first'), marked essential, as
// transformative properties are. 'reuse' associates the properties that
// the previous call added, for a second item with the same ones.
void add_properties(std::vector<std::uint8_t> &f, std::uint32_t item,
                    const std::vector<heif_property> &transforms, bool first, bool reuse) {
  if (transforms.empty()) {
    return;
  }
  const layout l = boxes(f);
  // The code below depends on this order: it inserts into ipma first and then at the end of ipco,
  // and expects ipma to be pushed back by exactly the size of the new properties.
  if (l.ipco.end > l.ipma.start) {
    throw std::runtime_error("ipma before ipco");
  }
  // ipco's properties are numbered from 1.
  std::size_t count = 0;
  for (std::size_t at = l.ipco.payload; at < l.ipco.end; at += get32(f, at)) {
    ++count;
  }
  // The previous call's properties are the last ones in ipco, so stepping back by their number
  // makes count + 1 the first of them. This holds only if the same list was added last and nothing
  // has been appended since.
  if (reuse) {
    count -= transforms.size();
  }
  const int version = f.at(l.ipma.payload);
  const bool wide = (f.at(l.ipma.payload + 3) & 1) != 0;
  const std::size_t id_size = version < 1 ? 2 : 4, index_size = wide ? 2 : 1;
  std::vector<std::uint8_t> associations;
  for (std::size_t i = 0; i < transforms.size(); ++i) {
    const std::size_t index = count + 1 + i;
    // With wide indices, property 301 (0x12D) becomes 0x81 0x2D, the top bit being the essential
    // mark. With narrow ones, property 5 becomes 0x85, and the index has to fit in 7 bits.
    if (wide) {
      associations.push_back(static_cast<std::uint8_t>(0x80 | index >> 8));
    }
    associations.push_back(static_cast<std::uint8_t>((wide ? 0 : 0x80) | (index & 0xff)));
  }
  // The item's entry in ipma: its association count grows, and the new
  // associations follow its old ones.
  std::size_t at = l.ipma.payload + 8;
  const std::uint32_t entries = get32(f, l.ipma.payload + 4);
  // 0 serves as "not found": an entry of ipma lies behind several headers and so cannot be at the
  // start of the file.
  std::size_t insert_associations = 0;
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::uint64_t id = get_n(f, at, static_cast<int>(id_size));
    const std::size_t count_at = at + id_size;
    const std::size_t n = f.at(count_at);
    // Moves to the end of this entry using the old count, because the new associations are not in
    // the file yet.
    at = count_at + 1 + n * index_size;
    if (id == item) {
      f.at(count_at) = static_cast<std::uint8_t>(n + transforms.size());
      insert_associations = first ? count_at + 1 : at;
    }
  }
  if (insert_associations == 0) {
    throw std::runtime_error("the primary image has no ipma entry");
  }
  std::vector<std::uint8_t> properties;
  for (const heif_property &p : transforms) {
    // irot and imir hold one byte; a clap, eight 32-bit numbers: a 64x64
    // crop in the middle (width, height, horizontal and vertical offset,
    // each a numerator and a denominator).
    std::vector<std::uint8_t> payload{p.value};
    // The one-byte payload set above is replaced by 32 bytes, and 'value' is not used for a clap.
    if (p.type == "clap") {
      payload.assign(32, 0);
      for (std::size_t i = 0; i < 8; ++i) {
        put32(payload, i * 4, static_cast<std::uint32_t>(p.clap.at(i)));
      }
    }
    // The properties are already in ipco, so 'properties' stays empty and only the associations
    // are added.
    if (reuse) {
      continue;
    }
    const std::size_t start = properties.size();
    properties.resize(start + 8);
    put32(properties, start, static_cast<std::uint32_t>(8 + payload.size()));
    std::memcpy(properties.data() + start + 4, p.type.data(), 4);
    properties.insert(properties.end(), payload.begin(), payload.end());
  }
  // The later insertion first, so that the earlier offsets still hold.
  f.insert(f.begin() + static_cast<std::ptrdiff_t>(insert_associations), associations.begin(),
           associations.end());
  f.insert(f.begin() + static_cast<std::ptrdiff_t>(l.ipco.end), properties.begin(),
           properties.end());
  // iprp and meta contain both insertions, while ipma grows by the associations alone and ipco by
  // the properties alone.
  const std::size_t grown = associations.size() + properties.size();
  // ipma now begins later by the size of the properties inserted ahead of it. The other three
  // boxes start before both insertions, so their old positions still hold.
  put32(f, l.ipma.start + properties.size(),
        static_cast<std::uint32_t>(l.ipma.end - l.ipma.start + associations.size()));
  put32(f, l.ipco.start, static_cast<std::uint32_t>(l.ipco.end - l.ipco.start + properties.size()));
  put32(f, l.iprp.start, static_cast<std::uint32_t>(l.iprp.end - l.iprp.start + grown));
  put32(f, l.meta.start, static_cast<std::uint32_t>(l.meta.end - l.meta.start + grown));
  shift_locations(f, boxes(f).iloc, l.ipco.end, grown);
}

// 'picture' as libheif's image to encode, with an opaque alpha plane or
// none; the caller releases it.
heif_image *libheif_image(const image &picture, bool alpha) {
  heif_image *source = nullptr;
  check(heif_image_create(picture.width, picture.height, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          &source),
        "image");
  int stride = 0;
  std::uint8_t *rows = nullptr;
  // A failure after the image was created releases it here, since the caller has not received the
  // pointer yet.
  try {
    check(heif_image_add_plane(source, heif_channel_interleaved, picture.width, picture.height, 8),
          "plane");
    rows = heif_image_get_plane(source, heif_channel_interleaved, &stride);
  } catch (...) {
    heif_image_release(source);
    throw;
  }
  const std::size_t channels = alpha ? 4 : 3;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Rows are 'stride' bytes apart, as libheif reports it, which can be more than width times
      // channels; a single copy of packed pixels would not be correct.
      std::uint8_t *to = rows + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y) +
                         static_cast<std::size_t>(x) * channels;
      const rgb colour = picture.at(x, y);
      for (std::size_t k = 0; k < 3; ++k) {
        to[k] = static_cast<std::uint8_t>(colour[k]);
      }
      if (alpha) {
        to[3] = 255;
      }
    }
  }
  return source;
}

// The thumbnail (thmb) of the primary image that libheif reads in 'file',
// which must be 'picture''s size.
std::uint32_t thumbnail_of(const std::vector<std::uint8_t> &file, const image &picture) {
  heif_context *context = heif_context_alloc();
  heif_image_handle *handle = nullptr, *thumbnail = nullptr;
  heif_item_id id = 0;
  // Each step needs the one before it, so the chain stops at the first failure. libheif reads the
  // vector without copying it, so 'file' must stay unchanged until the context is freed below.
  const bool read =
      heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code ==
          heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
      heif_image_handle_get_list_of_thumbnail_IDs(handle, &id, 1) == 1 &&
      heif_image_handle_get_thumbnail(handle, id, &thumbnail).code == heif_error_Ok;
  // The ispe size is the stored size, before any rotation, mirroring or crop, so transformations
  // on the thumbnail do not affect the comparison.
  const int width = read ? heif_image_handle_get_ispe_width(thumbnail) : 0,
            height = read ? heif_image_handle_get_ispe_height(thumbnail) : 0;
  heif_image_handle_release(thumbnail);
  heif_image_handle_release(handle);
  heif_context_free(context);
  if (!read || width != picture.width || height != picture.height) {
    throw std::runtime_error("libheif reads no thumbnail of " + std::to_string(picture.width) +
                             "x" + std::to_string(picture.height) + " in the file it wrote");
  }
  return id;
}

} // namespace

std::vector<std::uint8_t> heif_file(const image &picture, bool avif,
                                    const std::vector<heif_property> &transforms, int exif,
                                    const heif_layout &layout) {
  // Declared outside the try block so that the catch block can release whatever had been made when
  // a step threw.
  heif_context *context = heif_context_alloc();
  heif_encoder *encoder = nullptr;
  heif_image *source = nullptr;
  heif_image_handle *handle = nullptr;
  std::vector<std::uint8_t> out;
  try {
    check(heif_context_get_encoder_for_format(
              context, avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder),
          "no encoder");
    check(heif_encoder_set_lossy_quality(encoder, 92), "quality");
    // A phone's 108 MP, for the size limit, in seconds rather than tens.
    if (!avif && static_cast<long>(picture.width) * picture.height > 20000000L) {
      check(heif_encoder_set_parameter_string(encoder, "preset", "ultrafast"), "preset");
    }
    source = libheif_image(picture, layout.alpha);
    heif_encoding_options *options = heif_encoding_options_alloc();
    // Orientation 1 is the upright one and stands in when the layout asks for none, so that
    // libheif then adds no transformation of its own.
    options->image_orientation = static_cast<heif_orientation>(
        layout.libheif_orientation > 0 ? layout.libheif_orientation : 1);
    const heif_error encoded =
        heif_context_encode_image(context, source, encoder, options, &handle);
    // Freed before the result is checked, because the catch block does not know of the options.
    heif_encoding_options_free(options);
    check(encoded, "encode");
    if (layout.thumbnail.width > 0) {
      // libheif's encoder makes a thumbnail of a larger picture only (and
      // heif_context_assign_thumbnail of 1.15 writes its reference the
      // wrong way round): the thumbnail at twice its size, halved.
      const image &t = layout.thumbnail;
      // Each thumbnail pixel becomes a 2x2 block, which halving can bring back to the same colour.
      // A 3x2 thumbnail gives a 6x4 image, and the limit of 3 on the longer side makes libheif
      // scale it to 3x2.
      image twice{2 * t.width, 2 * t.height, {}};
      for (int y = 0; y < twice.height; ++y) {
        for (int x = 0; x < twice.width; ++x) {
          for (const int value : t.at(x / 2, y / 2)) {
            twice.pixels.push_back(static_cast<std::uint8_t>(value));
          }
        }
      }
      heif_image *large = libheif_image(twice, false);
      heif_image_handle *thumbnail = nullptr;
      const heif_error error = heif_context_encode_thumbnail(
          context, large, handle, encoder, nullptr, std::max(t.width, t.height), &thumbnail);
      // Both are released before the check, which may throw past them.
      heif_image_release(large);
      heif_image_handle_release(thumbnail);
      check(error, "thumbnail");
    }
    if (exif >= 0) {
      // libheif takes the TIFF structure, without "Exif\0\0".
      const auto segment = exif_segment(exif, false);
      check(heif_context_add_exif_metadata(context, handle, segment.data() + 6,
                                           static_cast<int>(segment.size() - 6)),
            "EXIF");
    }
    // libheif hands over its output through this callback, whose last argument is the pointer to
    // 'out' passed to heif_context_write. It appends, so the output may arrive in one piece or
    // several.
    heif_writer writer{1, [](heif_context *, const void *data, std::size_t size, void *to) {
                         auto *bytes = static_cast<std::vector<std::uint8_t> *>(to);
                         const auto *from = static_cast<const std::uint8_t *>(data);
                         bytes->insert(bytes->end(), from, from + size);
                         return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    check(heif_context_write(context, &writer, &out), "write");
    heif_item_id primary = 0;
    check(heif_context_get_primary_image_ID(context, &primary), "primary");
    const std::uint32_t alpha = layout.alpha ? auxiliary_of(out, primary) : 0;
    if (layout.alpha && alpha == 0) {
      throw std::runtime_error("libheif wrote no alpha image");
    }
    // The 300 padding properties push the numbers of properties added later past 127, the most
    // that a 7-bit index can hold. Both steps therefore come before add_properties, which reads
    // the width from ipma.
    if (layout.wide_indices) {
      pad_properties(out, 300);
      widen_indices(out);
    }
    add_properties(out, primary, transforms, layout.transforms_first, false);
    // Must directly follow the primary image's call, whose properties it shares. Adding the
    // thumbnail's in between would make the reused numbers point to those instead.
    if (alpha != 0) {
      add_properties(out, alpha, transforms, layout.transforms_first, true);
    }
    if (layout.thumbnail.width > 0) {
      // The thumbnail's ID is looked up in the bytes as edited so far, so libheif must still be
      // able to read them at this point.
      add_properties(out, thumbnail_of(out, layout.thumbnail), layout.thumbnail_transforms,
                     layout.transforms_first, false);
    }
  } catch (...) {
    heif_image_handle_release(handle);
    heif_image_release(source);
    heif_encoder_release(encoder);
    heif_context_free(context);
    throw;
  }
  heif_image_handle_release(handle);
  heif_image_release(source);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return out;
}

std::vector<std::uint8_t> heif_file_by_libheif(const image &picture, bool avif, int orientation) {
  // No transforms are spliced in and no EXIF is added (-1), so any orientation in the result was
  // written by libheif itself.
  heif_layout layout;
  layout.libheif_orientation = orientation;
  return heif_file(picture, avif, {}, -1, layout);
}

std::vector<std::string> primary_associations(const std::vector<std::uint8_t> &file) {
  const layout l = boxes(file);
  const std::uint64_t primary = primary_item(file);
  std::vector<std::string> types;
  for (std::size_t at = l.ipco.payload; at < l.ipco.end; at += get32(file, at)) {
    std::string type(reinterpret_cast<const char *>(file.data() + at + 4), 4);
    // These two carry their setting in the first payload byte, behind the 8-byte header, so an
    // irot of value 1 is listed as "irot 1".
    if (type == "irot" || type == "imir") {
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
      // inside operator+ of a literal and a temporary string.
      type += ' ';
      type += std::to_string(file.at(at + 8));
    }
    types.push_back(type);
  }
  const int version = file.at(l.ipma.payload);
  const bool wide = (file.at(l.ipma.payload + 3) & 1) != 0;
  const std::size_t id_size = version < 1 ? 2 : 4, index_size = wide ? 2 : 1;
  std::size_t at = l.ipma.payload + 8;
  const std::uint32_t entries = get32(file, l.ipma.payload + 4);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::uint64_t id = get_n(file, at, static_cast<int>(id_size));
    const std::size_t n = file.at(at + id_size);
    at += id_size + 1;
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < n; ++i, at += index_size) {
      const std::uint64_t index =
          get_n(file, at, static_cast<int>(index_size)) & (wide ? 0x7fffU : 0x7fU);
      // An index that names no property shows up as "?" rather than being skipped, so the list
      // keeps the length and order of the entry in ipma.
      listed.push_back(index >= 1 && index <= types.size() ? types[index - 1] : "?");
    }
    if (id == primary) {
      return listed;
    }
  }
  throw std::runtime_error("the primary image has no ipma entry");
}

heif_sizes sizes_by_libheif(const std::vector<std::uint8_t> &file) {
  heif_context *context = heif_context_alloc();
  heif_image_handle *handle = nullptr;
  heif_decoding_options *options = heif_decoding_options_alloc();
  heif_image *decoded = nullptr;
  heif_sizes sizes{};
  try {
    check(heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr),
          "read");
    check(heif_context_get_primary_image_handle(context, &handle), "primary");
    // Keeps the decoded image as it was stored, so its size can be compared with the handle's
    // size, which does take the transformations into account.
    options->ignore_transformations = 1;
    check(heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                            options),
          "decode");
    // In order: the stored size from ispe, the size after transformations, and the size of the
    // pixels decoded without them. They are copied out before the handle and the image are
    // released.
    sizes = {heif_image_handle_get_ispe_width(handle),
             heif_image_handle_get_ispe_height(handle),
             heif_image_handle_get_width(handle),
             heif_image_handle_get_height(handle),
             heif_image_get_width(decoded, heif_channel_interleaved),
             heif_image_get_height(decoded, heif_channel_interleaved)};
  } catch (...) {
    heif_image_release(decoded);
    heif_decoding_options_free(options);
    heif_image_handle_release(handle);
    heif_context_free(context);
    throw;
  }
  heif_image_release(decoded);
  heif_decoding_options_free(options);
  heif_image_handle_release(handle);
  heif_context_free(context);
  return sizes;
}

// Only the links from the primary image go; the properties stay in ipco, and other items keep
// their own associations.
void drop_primary_associations(std::vector<std::uint8_t> &file, const std::string &type) {
  drop_associations(file, primary_item(file), type);
}

std::size_t heif_box_at(const std::vector<std::uint8_t> &file, const std::string &type) {
  const layout l = boxes(file);
  box found{};
  // Searches from the outside inwards: top level, meta, iprp, then ipco, and returns the first
  // match. Only meta needs 4 bytes skipped, being a full box.
  if (find(file, 0, file.size(), type, found) ||
      find(file, l.meta.payload + 4, l.meta.end, type, found) ||
      find(file, l.iprp.payload, l.iprp.end, type, found) ||
      find(file, l.ipco.payload, l.ipco.end, type, found)) {
    return found.start;
  }
  throw std::runtime_error("no " + type + " box");
}

void heif_splice(std::vector<std::uint8_t> &file, std::size_t at, std::size_t removed,
                 const std::vector<std::uint8_t> &bytes, const std::vector<std::string> &parents) {
  // Positions are collected before the edit. Each parent must start ahead of 'at', so they remain
  // valid after it. 'parents' has to name every box around the change, since no other sizes are
  // corrected.
  std::vector<std::size_t> starts;
  for (const std::string &type : parents) {
    const std::size_t start = heif_box_at(file, type);
    // The parent must cover the whole removed range. An insertion exactly at its end is accepted
    // and becomes part of it.
    if (start >= at || start + get32(file, start) < at + removed) {
      throw std::runtime_error(type + " does not hold the bytes changed");
    }
    starts.push_back(start);
  }
  // Modulo 2^64 where the file shrinks, as the offsets' sums are.
  const std::size_t grown = bytes.size() - removed;
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
             file.begin() + static_cast<std::ptrdiff_t>(at + removed));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  for (const std::size_t start : starts) {
    // The sum wraps in 32 bits as well: a size of 100 with 4 bytes fewer is 100 + 0xFFFFFFFC = 96.
    put32(file, start, get32(file, start) + static_cast<std::uint32_t>(grown));
  }
  // Runs after the sizes are corrected, since it steps from box to box by them. A size below 8
  // ends the walk.
  for (std::size_t top = 0; top + 8 <= file.size() && get32(file, top) >= 8;
       top += get32(file, top)) {
    box iloc{};
    // 12 is meta's 8-byte header plus its version and flags. The threshold at + removed is a
    // position in the old file, as are the offsets that iloc still holds.
    if (std::memcmp(file.data() + top + 4, "meta", 4) == 0 &&
        find(file, top + 12, top + get32(file, top), "iloc", iloc)) {
      shift_locations(file, iloc, at + removed, grown);
    }
  }
}

} // namespace orvane_view_test
