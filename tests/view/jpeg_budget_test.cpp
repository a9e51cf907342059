// The viewer on hostile JPEGs: a picture far larger than its file could
// hold is refused in one line before it is decoded, an arithmetic-coded
// scan cut short is refused, and a real 200 MP photo still gets its
// thumbnail. Each run is under limits that the test sets on the viewer's
// process (address space and processor time), generous for a busy machine
// and far below what the faults cost: the viewer must finish or refuse
// within them, never be killed by them. The views that are not thumbnails
// are drawn with cairo: Mesa's llvmpipe needs more address space than the
// limit leaves (under 1 GiB the GL start hangs, under 2 GiB it aborts), and
// GL starts before the photo is read.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

#include "photo.hpp"
#include "scratch.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

constexpr int pixels_per_byte = 1024; // viewer/view.h's VIEW_PIXELS_PER_BYTE

struct limits {
  rlim_t address_space; // bytes; not set under the emulator, which maps far more itself
  rlim_t seconds;       // of processor time
};
// A thumbnail of a 200 MP photo runs in under 32 MiB of address space and
// a fraction of a second; decoding the photo whole takes 600 MB, and the
// 206-byte picture whole 1.9 GB. Under the emulator every instruction costs
// many.
constexpr limits generous{256UL << 20, ORVANE_VIEW_EMULATED != 0 ? 600 : 60};

// The viewer run with 'arguments' under 'l' (its address space not under
// the emulator): its exit status (-1 if a signal ended it, as RLIMIT_CPU's
// does) and what it printed.
limited_result run_limited(const std::vector<std::string> &arguments,
                           const std::string &errors_path, const limits &l) {
  return run_viewer_limited(arguments, errors_path, l.seconds,
                            ORVANE_VIEW_EMULATED != 0 ? 0 : l.address_space);
}

// A JPEG, rows made by 'row(y, pixels)' one at a time, so that a 200 MP one
// needs no picture in memory; arithmetic-coded if asked. Written to 'path'.
template <typename Row>
void write_jpeg(const std::string &path, int width, int height, bool arithmetic, Row row) {
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    throw std::runtime_error("cannot write " + path);
  }
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  cinfo.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    row(static_cast<int>(cinfo.next_scanline), pixels);
    JSAMPROW at = pixels.data();
    jpeg_write_scanlines(&cinfo, &at, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (std::fclose(out) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::vector<std::uint8_t> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One colour: arithmetic coding makes almost nothing of it.
void one_colour(int, std::vector<std::uint8_t> &pixels) {
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = 90;
    pixels[i + 1] = 140;
    pixels[i + 2] = 200;
  }
}

// The tests' pattern at 'p', scaled to a width x height photo, with a
// sensor's grain on it (deterministic), as a camera's photo has.
auto grainy(const pattern &p, int width, int height) {
  return [&p, width, height,
          seed = std::uint32_t{12345}](int y, std::vector<std::uint8_t> &pixels) mutable {
    const double sx = static_cast<double>(p.width) / width,
                 sy = static_cast<double>(p.height) / height;
    for (int x = 0; x < width; ++x) {
      const rgb c = p.colour_at((x + 0.5) * sx, (y + 0.5) * sy);
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1664525U + 1013904223U;
        const int value = c[static_cast<std::size_t>(k)] + static_cast<int>(seed >> 28) - 8;
        pixels[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(value < 0     ? 0
                                      : value > 255 ? 255
                                                    : value);
      }
    }
  };
}

// The file made 'size' bytes long by a comment segment after SOI.
std::vector<std::uint8_t> padded_to(const std::vector<std::uint8_t> &jpeg, std::size_t size) {
  const std::size_t data = size - jpeg.size() - 2; // the marker's two bytes
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(data >> 8),
                         static_cast<std::uint8_t>(data & 0xFF)});
  out.insert(out.end(), data - 2, 'x');
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::string refusal(const std::string &path, int width, int height, std::size_t bytes) {
  return "orvane-view: " + path + ": a " + std::to_string(width) + "x" + std::to_string(height) +
         " picture cannot be held in " + std::to_string(bytes) +
         " bytes (at most 1024 pixels a byte); refusing\n";
}

// The 206-byte kind of picture, 16384 x 16384 of one colour, arithmetic-coded:
// refused with the budget's line before any decoding, as a view and as a
// thumbnail, and no output written.
TEST(JpegBudget, RefusesAPictureItsFileCannotHold) {
  const fs::path dir = scratch();
  const std::string input = dir / "bomb.jpg", output = dir / "bomb.png";
  write_jpeg(input, 16384, 16384, true, one_colour);
  const std::size_t bytes = fs::file_size(input);
  ASSERT_LT(bytes, 400U); // what makes it hostile
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{"--size", "256"}, {"--renderer", "cairo"}}) {
    std::vector<std::string> arguments(options);
    arguments.insert(arguments.end(), {input, output});
    const limited_result r = run_limited(arguments, dir / "errors.txt", generous);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_EQ(r.errors, refusal(input, 16384, 16384, bytes));
    EXPECT_FALSE(fs::exists(output));
  }
}

// The budget's edge: a 4096 x 4096 picture (16777216 pixels) is held by a
// file of 16384 bytes, not by one a byte shorter. The same picture padded
// with a comment to each size.
TEST(JpegBudget, HoldsExactlyAtTheEdge) {
  const fs::path dir = scratch();
  const std::string flat = dir / "flat.jpg";
  write_jpeg(flat, 4096, 4096, true, one_colour);
  const std::vector<std::uint8_t> bytes = read_bytes(flat);
  const std::size_t edge = 4096U * 4096U / pixels_per_byte;
  ASSERT_LT(bytes.size() + 8, edge);
  struct edge_case {
    std::size_t size;
    bool shown;
  };
  for (const edge_case c : {edge_case{edge, true}, {edge - 1, false}, {edge + 1, true}}) {
    const std::string input = dir / ("flat-" + std::to_string(c.size) + ".jpg");
    const std::string output = dir / ("flat-" + std::to_string(c.size) + ".png");
    write_file(input, padded_to(bytes, c.size));
    ASSERT_EQ(fs::file_size(input), c.size);
    const limited_result r =
        run_limited({"--size", "64", input, output}, dir / "errors.txt", generous);
    if (c.shown) {
      ASSERT_EQ(r.status, 0) << c.size << ": " << r.errors;
      const image thumbnail = read_png(output);
      EXPECT_EQ(thumbnail.width, 64);
      EXPECT_EQ(thumbnail.height, 64);
      const rgb centre = thumbnail.at(32, 32);
      EXPECT_NEAR(centre[0], 90, 4);
      EXPECT_NEAR(centre[2], 200, 4);
    } else {
      EXPECT_EQ(r.status, 1) << r.errors;
      EXPECT_EQ(r.errors, refusal(input, 4096, 4096, c.size));
    }
  }
}

// A phone's 200 MP photo (16320 x 12240, photo-like: the pattern with a
// sensor's grain) gets its thumbnail, upright, within the limits, which a
// decoding of the whole photo (600 MB of RGB) would exceed.
TEST(JpegBudget, A200MegapixelPhotoGetsItsThumbnail) {
  const fs::path dir = scratch();
  const std::string input = dir / "200mp.jpg", output = dir / "200mp.png";
  const pattern small{256, 192, 32};
  write_jpeg(input, 16320, 12240, false, grainy(small, 16320, 12240));
  const limited_result r =
      run_limited({"--size", "256", input, output}, dir / "errors.txt", generous);
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(upright(read_png(output), small));
}

// An arithmetic-coded photo cut short: as it is, libjpeg's warning of the
// early end refuses it; closed with EOI after the cut, which is legal for
// arithmetic coding and draws no warning, the made-up rest of the picture
// refuses it. The whole file is shown, and so is a picture of one colour,
// whose data ends in its first row. Huffman-coded, a cut closed with EOI
// draws libjpeg's corrupt-data warning.
TEST(JpegTruncated, AnArithmeticScanCutShortIsRefused) {
  const fs::path dir = scratch();
  const std::string whole = dir / "whole.jpg", huffman = dir / "huffman.jpg",
                    flat = dir / "flat.jpg";
  write_jpeg(whole, landscape.width * 4, landscape.height * 4, true,
             grainy(landscape, landscape.width * 4, landscape.height * 4));
  write_jpeg(huffman, landscape.width * 4, landscape.height * 4, false,
             grainy(landscape, landscape.width * 4, landscape.height * 4));
  write_jpeg(flat, 192, 128, true, one_colour);
  const std::vector<std::uint8_t> arithmetic = read_bytes(whole),
                                  huffman_bytes = read_bytes(huffman);
  const auto cut = [](const std::vector<std::uint8_t> &bytes, bool eoi) {
    std::vector<std::uint8_t> out(bytes.begin(),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    if (eoi) {
      out.insert(out.end(), {0xFF, 0xD9});
    }
    return out;
  };
  struct truncated_case {
    const char *name;
    std::vector<std::uint8_t> bytes;
    const char *why; // nullptr: shown
  };
  const std::vector<truncated_case> cases{
      {"cut", cut(arithmetic, false), "Premature end of JPEG file"},
      {"cut-eoi", cut(arithmetic, true), "its arithmetic-coded data ends before the picture does"},
      {"huffman-cut-eoi", cut(huffman_bytes, true),
       "Corrupt JPEG data: premature end of data segment"},
      {"whole", arithmetic, nullptr},
      {"flat", read_bytes(flat), nullptr},
  };
  for (const truncated_case &c : cases) {
    const std::string input = dir / (std::string(c.name) + ".jpg"),
                      output = dir / (std::string(c.name) + ".png");
    write_file(input, c.bytes);
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--renderer", "cairo"}, {"--size", "600"}}) {
      std::vector<std::string> arguments(options);
      arguments.insert(arguments.end(), {input, output});
      fs::remove(output);
      const limited_result r = run_limited(arguments, dir / "errors.txt", generous);
      const std::string label = std::string(c.name) + " " + options.front();
      if (c.why == nullptr) {
        ASSERT_EQ(r.status, 0) << label << ": " << r.errors;
        if (std::string(c.name) == "whole") {
          const image shown = read_png(output);
          EXPECT_TRUE(upright(shown, {shown.width, shown.height, shown.width / 10})) << label;
        }
        continue;
      }
      EXPECT_EQ(r.status, 1) << label << ": " << r.errors;
      EXPECT_EQ(r.errors, "orvane-view: " + input + ": not a readable JPEG: " + c.why + "\n")
          << label;
      EXPECT_FALSE(fs::exists(output)) << label;
    }
  }
}

} // namespace
