// The thumbnail tests' inputs and judge (thumbnail_inputs.hpp).
#include "thumbnail_inputs.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "heif.hpp"
#include "scratch.hpp"
#include "video.hpp"

namespace orvane_view_test {

// A stream copy into another container, by the ffmpeg program.
static void copy_video(const std::string &in, const std::string &out) {
  const run_result r = run_program(
      {ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", in, "-c", "copy", out}, out + ".log");
  if (r.status != 0) {
    throw std::runtime_error("ffmpeg could not copy " + in + ": " + r.errors);
  }
}

// A Matroska or WebM file's projection roll, set by mkvpropedit.
static void set_roll(const std::string &path, const std::string &roll) {
  const run_result r = run_program({ORVANE_MKVPROPEDIT, "-q", path, "--edit", "track:v1", "--set",
                                    "projection-type=0", "--set", "projection-pose-roll=" + roll},
                                   path + ".log");
  if (r.status != 0) {
    throw std::runtime_error("mkvpropedit could not edit " + path + ": " + r.errors);
  }
}

// A file of the picture stored as EXIF 'value' lays it out, saying so as the
// kind does: a tagged JPEG, HEIF properties (with an EXIF block that agrees,
// as phones write it), an MP4 track matrix or an H.264 display orientation
// message, in MP4, or copied into MOV (the matrix survives the copy) or
// Matroska (the message does),
// or a Matroska projection's roll, in WebM (VP9). The videos are ten frames
// of the same picture, so that any frame a thumbnailer picks shows it.
void write_input(kind k, const pattern &p, int value, const std::string &path) {
  write_stored(k, stored(p.upright(), value), value, path);
}

void write_stored(kind k, const image &stored_picture, int value, const std::string &path) {
  switch (k) {
  case kind::jpeg:
    write_file(path, jpeg(stored_picture, value, value % 2 == 1));
    break;
  case kind::heic:
  case kind::avif:
    write_file(path, heif_file(stored_picture, k == kind::avif, transforms_for[value], value));
    break;
  case kind::track_matrix:
    encode(stored_picture, path + ".plain.mp4", 10);
    with_track_matrix(path + ".plain.mp4", path,
                      matrix_for(value, stored_picture.width, stored_picture.height));
    break;
  case kind::message:
    encode(stored_picture, path, 10, message_filter(value));
    break;
  case kind::mov_matrix:
    encode(stored_picture, path + ".plain.mp4", 10);
    with_track_matrix(path + ".plain.mp4", path + ".mp4",
                      matrix_for(value, stored_picture.width, stored_picture.height));
    copy_video(path + ".mp4", path);
    break;
  case kind::matroska_message:
    encode(stored_picture, path + ".mp4", 10, message_filter(value));
    copy_video(path + ".mp4", path);
    break;
  case kind::webm_roll:
    // Bit-exact: Matroska's track UID is otherwise random, and the kit's
    // files must be the same from build to build.
    encode(stored_picture, path, 10,
           {"-c:v", "libvpx-vp9", "-lossless", "1", "-fflags", "+bitexact"});
    set_roll(path, roll_for.at(value));
    break;
  }
}

std::vector<input> make_inputs(const kind_info &info, const std::filesystem::path &dir) {
  std::vector<input> made;
  for (const pattern *p : {&landscape, &portrait}) {
    for (int value = 1; value <= 8; ++value) {
      if (info.k == kind::webm_roll && roll_for.count(value) == 0) {
        continue;
      }
      const std::string name =
          std::string(p == &landscape ? "landscape-" : "portrait-") + std::to_string(value);
      const std::string path = dir / (name + info.extension);
      write_input(info.k, *p, value, path);
      made.push_back({name, path, p});
    }
  }
  return made;
}

// Whether a thumbnail shows 'p' upright: in its shape (the short side within
// a pixel of the upright picture's, scaled to the thumbnail's long side), and
// every block that compare() checks of the pattern at that scale as it should
// be, but for 'margin' pixels at the left and the right, left unjudged.
::testing::AssertionResult upright_thumbnail(const image &thumbnail, const pattern &p, int margin) {
  const bool landscape_shape = p.width > p.height;
  const int long_side = landscape_shape ? thumbnail.width : thumbnail.height;
  const int short_side = landscape_shape ? thumbnail.height : thumbnail.width;
  const double want_short =
      static_cast<double>(long_side) * std::min(p.width, p.height) / std::max(p.width, p.height);
  if (long_side < short_side || std::abs(short_side - want_short) > 1) {
    return ::testing::AssertionFailure() << thumbnail.width << "x" << thumbnail.height
                                         << ", not the shape of " << p.width << "x" << p.height;
  }
  image judged{thumbnail.width - 2 * margin, thumbnail.height, {}};
  for (int y = 0; y < thumbnail.height; ++y) {
    const auto row =
        thumbnail.pixels.begin() + static_cast<std::ptrdiff_t>(y) * thumbnail.width * 3;
    judged.pixels.insert(judged.pixels.end(), row + static_cast<std::ptrdiff_t>(margin) * 3,
                         row + static_cast<std::ptrdiff_t>(thumbnail.width - margin) * 3);
  }
  const double scale = static_cast<double>(p.width) / thumbnail.width;
  const comparison c =
      compare(judged, p,
              {{0, 0, static_cast<double>(judged.width), static_cast<double>(judged.height)},
               {margin * scale, 0, p.width - margin * scale, static_cast<double>(p.height)}});
  if (c.checked <= c.blocks / 4 || c.mismatched != 0) {
    return ::testing::AssertionFailure()
           << c.mismatched << " of " << c.checked << " blocks differ:" << c.first_mismatches;
  }
  return ::testing::AssertionSuccess();
}

} // namespace orvane_view_test
