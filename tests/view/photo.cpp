/*
 * Makes pictures whose colours can be worked out at any point, writes them as image files, runs
 * the viewer on them and judges what it drew. colour_at() is the one source of colours: upright()
 * samples it to build a picture, and compare() asks it again for what the output should show.
 * Between the two, stored() turns the picture the way an EXIF value says and jpeg() codes it with
 * that value. The functions that run a child send both its output streams to errors_path, wait for
 * it and read the file back, so runs at the same time need different paths.
 */
#include "photo.hpp"

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane_view_test {

// Pixels lie row by row, three bytes each, without padding: in a picture 4 wide, (1, 2) starts at
// (2 * 4 + 1) * 3 = 27. Nothing is checked here, so the caller keeps x and y inside.
rgb image::at(int x, int y) const {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)) *
                 3;
  return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

// The point's cell decides its colour: the quadrant picks the hue, and the parity of cx + cy the
// shade. In a 256 x 192 pattern with cells of 32, the point (40, 100) is in cell (1, 3) of 8 x 6,
// bottom left and even, hence light blue.
rgb pattern::colour_at(double x, double y) const {
  const int columns = width / cell, rows = height / cell;
  const int cx = static_cast<int>(std::floor(x / cell)),
            cy = static_cast<int>(std::floor(y / cell));
  // White overrides the hues in cell (1, 0) and, in the bottom row, in the cells that spell
  // 'frame' in binary, lowest bit leftmost: frame 5 whitens cells 0 and 2.
  if ((cx == 1 && cy == 0) || (cy == rows - 1 && cx < 16 && ((frame >> cx) & 1) != 0)) {
    return {255, 255, 255};
  }
  // Halving as a double puts the middle one of an odd number of columns on the left: of 5, column
  // 2 is below 2.5.
  const bool left = cx < columns / 2.0, top = cy < rows / 2.0, light = (cx + cy) % 2 == 0;
  static const rgb hues[4][2] = {
      {{140, 20, 20}, {240, 80, 80}},  // top left: red
      {{20, 120, 20}, {80, 230, 80}},  // top right: green
      {{20, 20, 140}, {90, 90, 250}},  // bottom left: blue
      {{140, 130, 10}, {240, 230, 60}} // bottom right: yellow
  };
  return hues[(top ? 0 : 2) + (left ? 0 : 1)][light ? 1 : 0];
}

image pattern::upright() const {
  image out{width, height, {}};
  out.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Sampled at the pixel's centre, half a pixel in from its edges.
      for (int value : colour_at(x + 0.5, y + 0.5)) {
        out.pixels.push_back(static_cast<std::uint8_t>(value));
      }
    }
  }
  return out;
}

// Walks the stored picture in its own order and fetches each pixel from the upright one. With row
// 0 at the right and column 0 at the top, a 3 x 2 picture is stored 2 wide and 3 high, and its
// first pixel comes from x = 2, y = 0. One switch must set x and the other y, so row0 and column0
// have to name sides at right angles.
image stored(const image &upright, int value) {
  const orvane_test::exif_definition d = exif_definitions.at(static_cast<std::size_t>(value));
  const bool columns_along_x = d.column0 == side::left || d.column0 == side::right;
  image out{columns_along_x ? upright.width : upright.height,
            columns_along_x ? upright.height : upright.width,
            {}};
  const int w = upright.width, h = upright.height;
  out.pixels.reserve(upright.pixels.size());
  for (int r = 0; r < out.height; ++r) {
    for (int c = 0; c < out.width; ++c) {
      // Row r lies r rows in from the side where row 0 lies, column c lies
      // c columns in from the side where column 0 lies.
      int x = 0, y = 0;
      switch (d.row0) {
      case side::top:
        y = r;
        break;
      case side::bottom:
        y = h - 1 - r;
        break;
      case side::left:
        x = r;
        break;
      case side::right:
        x = w - 1 - r;
        break;
      }
      switch (d.column0) {
      case side::left:
        x = c;
        break;
      case side::right:
        x = w - 1 - c;
        break;
      case side::top:
        y = c;
        break;
      case side::bottom:
        y = h - 1 - c;
        break;
      }
      for (int value_of : upright.at(x, y)) {
        out.pixels.push_back(static_cast<std::uint8_t>(value_of));
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> exif_segment(int orientation, bool motorola) {
  ExifData *data = exif_data_new();
  const ExifByteOrder order = motorola ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
  exif_data_set_byte_order(data, order);
  ExifEntry *entry = exif_entry_new();
  // The entry must be in its directory before it is initialized, since libexif finds the byte
  // order through the entry's parents. The directory then holds its own reference, and ours is
  // dropped below.
  exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
  exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
  // An entry's data is raw bytes, so the value is written in the same order that the header
  // declares.
  exif_set_short(entry->data, order, static_cast<ExifShort>(orientation));
  exif_entry_unref(entry);
  unsigned char *bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &bytes, &size);
  exif_data_unref(data);
  if (bytes == nullptr) {
    throw std::runtime_error("libexif wrote no EXIF data");
  }
  std::vector<std::uint8_t> out(bytes, bytes + size);
  std::free(bytes);
  return out;
}

std::vector<std::uint8_t> jpeg(const image &picture, int exif, bool motorola) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // No chroma subsampling, which would blend colours across the edges of cells. It must follow
  // jpeg_set_defaults(), which sets these factors itself.
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  // A negative 'exif' leaves the segment out; 0 is written like any other value. libjpeg takes
  // markers only after jpeg_start_compress() and before the first row.
  if (exif >= 0) {
    const auto segment = exif_segment(exif, motorola);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, segment.data(),
                      static_cast<unsigned int>(segment.size()));
  }
  std::vector<std::uint8_t> row_copy(static_cast<std::size_t>(picture.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const auto offset = static_cast<std::size_t>(cinfo.next_scanline) * row_copy.size();
    std::memcpy(row_copy.data(), picture.pixels.data() + offset, row_copy.size());
    // libjpeg wants rows it could write to, and 'picture' is const, hence the copy.
    JSAMPROW row = row_copy.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // libjpeg allocated the buffer, and its address and size are final only once
  // jpeg_finish_compress() has run.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

image read_png(const std::string &path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    throw std::runtime_error("cannot read " + path + ": " + png.message);
  }
  // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format.
  png.format = PNG_FORMAT_RGB;
  image out{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  out.pixels.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot decode " + path + ": " + png.message);
  }
  return out;
}

void write_png(const std::string &path, const image &picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(picture.width);
  png.height = static_cast<png_uint_32>(picture.height);
  png.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&png, path.c_str(), 0, picture.pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot write " + path + ": " + png.message);
  }
}

// The settings, each "NAME=value", replace variables of the same name, and the rest of the
// environment is inherited. 'words' must hold at least the program.
run_result run_program(const std::vector<std::string> &words, const std::string &errors_path,
                       const std::vector<std::string> &settings) {
  std::vector<std::string> copy(words);
  std::vector<char *> argv;
  argv.reserve(copy.size() + 1);
  for (auto &word : copy) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment(settings);
  for (char **at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    // The name keeps its "=", so that a setting of PATHS= does not displace PATH=.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto &setting : settings) {
      replaced = replaced || setting.rfind(name, 0) == 0;
    }
    if (!replaced) {
      environment.push_back(entry);
    }
  }
  // Pointers are taken only now that 'environment' has stopped growing: a reallocation would move
  // the strings under them.
  std::vector<char *> envp;
  envp.reserve(environment.size() + 1);
  for (auto &entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Sharing one open file gives both streams one offset, so neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawnp() returns the error number rather than setting errno.
    throw std::runtime_error("cannot run " + words[0] + ": " + std::strerror(spawned));
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    throw std::runtime_error("lost " + words[0]);
  }
  std::ifstream in(errors_path);
  std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

// The command that starts the viewer, words split at spaces, and then
// 'arguments': ORVANE_VIEW from the environment if set, else the build's,
// which in a cross build is the emulator's command before the viewer's path.
static std::vector<std::string> viewer_words(const std::vector<std::string> &arguments) {
  std::vector<std::string> words;
  const char *command = std::getenv("ORVANE_VIEW");
  // A variable that is set but empty counts as not set. Only the command is split, so arguments
  // may contain spaces.
  std::istringstream launcher(command != nullptr && *command != '\0' ? command : ORVANE_VIEW);
  for (std::string word; launcher >> word;) {
    words.push_back(word);
  }
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

run_result run_viewer(const std::vector<std::string> &arguments, const std::string &errors_path,
                      const std::vector<std::string> &settings) {
  return run_program(viewer_words(arguments), errors_path, settings);
}

limited_result run_viewer_limited(const std::vector<std::string> &arguments,
                                  const std::string &errors_path, unsigned long cpu_seconds,
                                  unsigned long address_space) {
  // The argument list is built before fork(), so that the child allocates nothing and goes
  // straight to system calls and exec.
  std::vector<std::string> words = viewer_words(arguments);
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (auto &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // At the soft limit the kernel sends SIGXCPU, and a second later, at the hard one, SIGKILL.
    // Both limits outlast the exec.
    const rlimit cpu{static_cast<rlim_t>(cpu_seconds), static_cast<rlim_t>(cpu_seconds + 1)},
        as{static_cast<rlim_t>(address_space), static_cast<rlim_t>(address_space)};
    const int out = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    // An address_space of 0 means no such limit. A failed setup ends as exit status 126 and a
    // failed exec as 127, which reach the caller like the viewer's own statuses.
    if (setrlimit(RLIMIT_CPU, &cpu) != 0 ||
        (address_space != 0 && setrlimit(RLIMIT_AS, &as) != 0) || out < 0 || in < 0 ||
        dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(in, 0) < 0) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    throw std::runtime_error(std::string("cannot run the viewer: ") + std::strerror(errno));
  }
  limited_result result;
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  std::ifstream in(errors_path);
  result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

// Judges the output in 2 x 2 blocks, each mapped back from the frame to the part of the pattern
// shown in it. Blocks near an edge of the frame or of a cell are skipped: they count in 'blocks'
// but not in 'checked', which tells how much was really compared.
comparison compare(const image &output, const pattern &p, const geometry &g) {
  comparison result;
  constexpr int block = 2;
  constexpr double spare_output = 1.0, spare_picture = 1.5;
  // The light and dark shades of a hue are at least 100 apart in some channel, so 40 allows for
  // coding and scaling losses without confusing them.
  constexpr int tolerance = 40;
  const rectangle &f = g.frame, &s = g.shown;
  const double scale_x = (s.right - s.left) / (f.right - f.left);
  const double scale_y = (s.bottom - s.top) / (f.bottom - f.top);
  for (int by = 0; by + block <= output.height; by += block) {
    for (int bx = 0; bx + block <= output.width; bx += block) {
      ++result.blocks;
      const double x0 = bx, x1 = bx + block, y0 = by, y1 = by + block;
      rgb want{};
      if (x1 <= f.left - spare_output || x0 >= f.right + spare_output ||
          y1 <= f.top - spare_output || y0 >= f.bottom + spare_output) {
        want = background;
      } else if (x0 >= f.left + spare_output && x1 <= f.right - spare_output &&
                 y0 >= f.top + spare_output && y1 <= f.bottom - spare_output) {
        // The block's extent in the pattern, widened on each side. At scale 2 from 0, with cells
        // of 32, block 20 to 22 covers 38.5 to 45.5, all in cell 1, and is checked; block 30 to 32
        // covers 58.5 to 65.5, across two cells, and is not.
        const double ux0 = s.left + (x0 - f.left) * scale_x - spare_picture;
        const double ux1 = s.left + (x1 - f.left) * scale_x + spare_picture;
        const double uy0 = s.top + (y0 - f.top) * scale_y - spare_picture;
        const double uy1 = s.top + (y1 - f.top) * scale_y + spare_picture;
        if (ux0 < 0 || uy0 < 0 || ux1 > p.width || uy1 > p.height ||
            std::floor(ux0 / p.cell) != std::floor(ux1 / p.cell) ||
            std::floor(uy0 / p.cell) != std::floor(uy1 / p.cell)) {
          continue; // across a cell's edge
        }
        want = p.colour_at((ux0 + ux1) / 2, (uy0 + uy1) / 2);
      } else {
        continue; // across the frame's edge
      }
      ++result.checked;
      rgb sum{};
      for (int y = by; y < by + block; ++y) {
        for (int x = bx; x < bx + block; ++x) {
          const rgb got = output.at(x, y);
          for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += got[c];
          }
        }
      }
      bool differs = false;
      for (std::size_t c = 0; c < 3; ++c) {
        sum[c] /= block * block;
        differs = differs || std::abs(sum[c] - want[c]) > tolerance;
      }
      if (differs) {
        // Every mismatch is counted, but only the first three are described.
        if (++result.mismatched <= 3) {
          char line[160];
          (void)std::snprintf(line, sizeof line, " block at (%d,%d): got %d,%d,%d, want %d,%d,%d;",
                              bx, by, sum[0], sum[1], sum[2], want[0], want[1], want[2]);
          result.first_mismatches += line;
        }
      }
    }
  }
  return result;
}

} // namespace orvane_view_test
