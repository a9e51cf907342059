// The guide's toolkit table: Qt's QImageIOHandler::Transformations, SDL's
// SDL_RenderCopyEx angle and SDL_RendererFlip, and GdkPixbuf's orientation
// option. Each cell is checked against the toolkit's header (names and
// values, compiled in), its words where Debian ships them, and what the
// toolkit itself does with the cell: Qt's QImageWriter applying the
// transformation, SDL's software renderer, and
// gdk_pixbuf_apply_embedded_orientation, each on a picture of four
// coloured quadrants. Each check has a control: the column with 6 and 8,
// or 5 and 7, exchanged must fail it.
#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/qimageiohandler.h>

#include <SDL.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "vocabulary_table.hpp"

namespace {

using namespace orvane_vocabulary;

// The test picture: size x size pixels, its quadrants told apart by two
// bits, 1 for the right half and 2 for the bottom half.
constexpr int size = 8;
int quadrant_at(int x, int y) { return (x < size / 2 ? 0 : 1) | (y < size / 2 ? 0 : 2); }

// What a toolkit made of the picture: the quadrant bits found at the
// middle of each quadrant of its output, top left, top right, bottom left,
// bottom right; -1 where it is no quadrant's colour.
using quadrants = std::array<int, 4>;

// The picture as EXIF orientation 'value' shows it: each output quadrant
// holds the stored quadrant that the display map brings there.
quadrants shown_as(int value) {
  const map2 back = inverse(shows(value));
  quadrants q{};
  for (int k = 0; k < 4; ++k) {
    const int x = (k & 1) != 0 ? 1 : -1, y = (k & 2) != 0 ? 1 : -1;
    const int sx = back[0] * x + back[1] * y, sy = back[2] * x + back[3] * y;
    q[static_cast<std::size_t>(k)] = (sx > 0 ? 1 : 0) | (sy > 0 ? 2 : 0);
  }
  return q;
}

// The orientation whose display gives 'q'; 0 for none.
int orientation_of(const quadrants &q) {
  for (int value = 1; value <= 8; ++value) {
    if (shown_as(value) == q) {
      return value;
    }
  }
  return 0;
}

// The quadrant bits as a colour and back: red for the right, green for the
// bottom, blue always, so that black (nothing drawn) is none of them.
std::uint32_t colour_of(int bits) {
  return 0xff0000ffU | ((bits & 1) != 0 ? 0xff0000U : 0U) | ((bits & 2) != 0 ? 0xff00U : 0U);
}
int bits_of(int red, int green, int blue) {
  if (blue < 128 || (red > 32 && red < 224) || (green > 32 && green < 224)) {
    return -1;
  }
  return (red >= 128 ? 1 : 0) | (green >= 128 ? 2 : 0);
}
quadrants read_quadrants(const std::function<int(int, int)> &bits_at) {
  quadrants q{};
  for (int k = 0; k < 4; ++k) {
    q[static_cast<std::size_t>(k)] =
        bits_at((k & 1) != 0 ? size * 3 / 4 : size / 4, (k & 2) != 0 ? size * 3 / 4 : size / 4);
  }
  return q;
}

// A column's failures, one line each; none if every cell is right.
using failures = std::vector<std::string>;
using column = std::map<int, std::string>;

column exchanged(column c, int a, int b) {
  std::swap(c.at(a), c.at(b));
  return c;
}

std::string collapsed(const std::string &text) {
  return std::regex_replace(text, std::regex("(\\s+\\*(?!/))?\\s+"), " ");
}

// Qt: the header's names and values; Mirror x to -x, Flip y to -y, then
// Rotate90 a quarter clockwise; and Qt's own writer applying the value.
const std::map<std::string, QImageIOHandler::Transformation> qt_names{
    {"None", QImageIOHandler::TransformationNone},
    {"Mirror", QImageIOHandler::TransformationMirror},
    {"Flip", QImageIOHandler::TransformationFlip},
    {"Rotate180", QImageIOHandler::TransformationRotate180},
    {"Rotate90", QImageIOHandler::TransformationRotate90},
    {"MirrorAndRotate90", QImageIOHandler::TransformationMirrorAndRotate90},
    {"FlipAndRotate90", QImageIOHandler::TransformationFlipAndRotate90},
    {"Rotate270", QImageIOHandler::TransformationRotate270}};

map2 qt_map(long bits) {
  return times((bits & 4) != 0 ? clockwise(90) : identity,
               times((bits & 2) != 0 ? mirror_top_bottom : identity,
                     (bits & 1) != 0 ? mirror_left_right : identity));
}

quadrants qt_applies(long bits) {
  QImage picture(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      picture.setPixel(x, y, colour_of(quadrant_at(x, y)));
    }
  }
  // PNG cannot carry the transformation, so the writer applies it.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setTransformation(QImageIOHandler::Transformations(static_cast<int>(bits)));
  if (writer.supportsOption(QImageIOHandler::ImageTransformation) || !writer.write(picture)) {
    return {-1, -1, -1, -1};
  }
  const QImage written = QImage::fromData(bytes, "png");
  if (written.width() != size || written.height() != size) {
    return {-1, -1, -1, -1};
  }
  return read_quadrants([&](int x, int y) {
    const QRgb p = written.pixel(x, y);
    return bits_of(qRed(p), qGreen(p), qBlue(p));
  });
}

failures check_qt(const column &cells) {
  failures f;
  for (const auto &[value, cell] : cells) {
    const std::string where = "Qt, " + std::to_string(value) + ": " + cell + ": ";
    const auto [name, bits] = named_number(cell);
    if (qt_names.count(name) == 0) {
      f.push_back(where + "no such name in qimageiohandler.h");
      continue;
    }
    if (qt_names.at(name) != bits) {
      f.push_back(where + "the header's value is " + std::to_string(qt_names.at(name)));
    }
    if (qt_map(bits) != shows(value)) {
      f.push_back(where + "does not show it upright by its definition");
    }
    if (orientation_of(qt_applies(bits)) != value) {
      f.push_back(where + "Qt's writer shows orientation " +
                  std::to_string(orientation_of(qt_applies(bits))));
    }
  }
  return f;
}

// SDL: the angle clockwise, the flip (HORIZONTAL x to -x, VERTICAL y to
// -y) on the texture, so first; and SDL's software renderer drawing it.
const std::map<std::string, SDL_RendererFlip> sdl_flips{
    {"NONE", SDL_FLIP_NONE}, {"HORIZONTAL", SDL_FLIP_HORIZONTAL}, {"VERTICAL", SDL_FLIP_VERTICAL}};

map2 sdl_map(int angle, long flip) {
  return times(clockwise(angle),
               times((flip & SDL_FLIP_VERTICAL) != 0 ? mirror_top_bottom : identity,
                     (flip & SDL_FLIP_HORIZONTAL) != 0 ? mirror_left_right : identity));
}

quadrants sdl_draws(int angle, SDL_RendererFlip flip) {
  quadrants q{-1, -1, -1, -1};
  SDL_Surface *picture =
      SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer *renderer = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
  if (picture != nullptr && renderer != nullptr) {
    auto *pixels = static_cast<std::uint32_t *>(picture->pixels);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        pixels[y * picture->pitch / 4 + x] = colour_of(quadrant_at(x, y));
      }
    }
    SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, picture);
    if (texture != nullptr && SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) == 0 &&
        SDL_RenderClear(renderer) == 0 &&
        SDL_RenderCopyEx(renderer, texture, nullptr, nullptr, angle, nullptr, flip) == 0) {
      SDL_RenderPresent(renderer);
      const auto *drawn = static_cast<const std::uint32_t *>(target->pixels);
      q = read_quadrants([&](int x, int y) {
        const std::uint32_t p = drawn[y * target->pitch / 4 + x];
        return bits_of(static_cast<int>(p >> 16 & 255U), static_cast<int>(p >> 8 & 255U),
                       static_cast<int>(p & 255U));
      });
    }
    SDL_DestroyTexture(texture);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  SDL_FreeSurface(picture);
  return q;
}

failures check_sdl(const column &cells) {
  failures f;
  for (const auto &[value, cell] : cells) {
    const std::string where = "SDL, " + std::to_string(value) + ": " + cell + ": ";
    const auto comma = cell.find(", ");
    if (comma == std::string::npos) {
      f.push_back(where + "not 'ANGLE, FLIP (VALUE)'");
      continue;
    }
    const int angle = std::stoi(cell.substr(0, comma));
    const auto [name, flip] = named_number(cell.substr(comma + 2));
    if (sdl_flips.count(name) == 0) {
      f.push_back(where + "no such SDL_FLIP_ name in SDL_render.h");
      continue;
    }
    if (sdl_flips.at(name) != flip) {
      f.push_back(where + "the header's value is " + std::to_string(sdl_flips.at(name)));
    }
    if (sdl_map(angle, flip) != shows(value)) {
      f.push_back(where + "does not show it upright by its definition");
    }
    const int drawn = orientation_of(sdl_draws(angle, sdl_flips.at(name)));
    if (drawn != value) {
      f.push_back(where + "SDL's software renderer shows orientation " + std::to_string(drawn));
    }
  }
  return f;
}

// GdkPixbuf: the EXIF value as text, and what
// gdk_pixbuf_apply_embedded_orientation makes of a pixbuf carrying it.
quadrants gdk_pixbuf_applies(const std::string &option) {
  quadrants q{-1, -1, -1, -1};
  GdkPixbuf *picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size, size);
  if (picture == nullptr) {
    return q;
  }
  guchar *pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint32_t c = colour_of(quadrant_at(x, y));
      guchar *p =
          pixels + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 3;
      p[0] = static_cast<guchar>(c >> 16), p[1] = static_cast<guchar>(c >> 8),
      p[2] = static_cast<guchar>(c);
    }
  }
  GdkPixbuf *applied = gdk_pixbuf_set_option(picture, "orientation", option.c_str()) != FALSE
                           ? gdk_pixbuf_apply_embedded_orientation(picture)
                           : nullptr;
  if (applied != nullptr && gdk_pixbuf_get_width(applied) == size &&
      gdk_pixbuf_get_height(applied) == size) {
    const guchar *out = gdk_pixbuf_read_pixels(applied);
    const int out_stride = gdk_pixbuf_get_rowstride(applied);
    const int channels = gdk_pixbuf_get_n_channels(applied);
    q = read_quadrants([&](int x, int y) {
      const guchar *p = out + static_cast<std::ptrdiff_t>(y) * out_stride +
                        static_cast<std::ptrdiff_t>(x) * channels;
      return bits_of(p[0], p[1], p[2]);
    });
  }
  if (applied != nullptr) {
    g_object_unref(applied);
  }
  g_object_unref(picture);
  return q;
}

failures check_gdk_pixbuf(const column &cells) {
  failures f;
  for (const auto &[value, cell] : cells) {
    const std::string where = "GdkPixbuf, " + std::to_string(value) + ": " + cell + ": ";
    if (cell != std::to_string(value)) {
      f.push_back(where + "the option is the EXIF value as text");
    }
    const int applied = orientation_of(gdk_pixbuf_applies(cell));
    if (applied != value) {
      f.push_back(where + "gdk_pixbuf_apply_embedded_orientation shows orientation " +
                  std::to_string(applied));
    }
  }
  return f;
}

struct toolkit {
  const char *header; // the column's
  failures (*check)(const column &);
  // What each of its two checks says of a wrong cell: by the toolkit's
  // words, and by what the toolkit does with the cell.
  const char *by_words, *by_doing;
};
const toolkit toolkits[] = {
    {"Qt Transformations", check_qt, "by its definition", "Qt's writer shows orientation"},
    {"SDL angle, flip", check_sdl, "by its definition",
     "SDL's software renderer shows orientation"},
    {"GdkPixbuf orientation", check_gdk_pixbuf, "the option is the EXIF value as text",
     "gdk_pixbuf_apply_embedded_orientation shows orientation"}};

TEST(ToolkitVocabulary, EachColumnIsItsToolkitsDefinitionAndDoing) {
  const table t = guide_table("| EXIF | Qt");
  ASSERT_EQ(t.rows.size(), 8U) << "no toolkit table in docs/orientations.md";
  for (const toolkit &k : toolkits) {
    const column cells = column_by_value(t, k.header);
    ASSERT_EQ(cells.size(), 8U) << "the toolkit table has no column '" << k.header << "'";
    for (const std::string &failure : k.check(cells)) {
      ADD_FAILURE() << failure;
    }
  }
}

// The controls: a column with 6 and 8, or 5 and 7, exchanged fails both
// its checks, the toolkit's words and its doing, in every cell exchanged:
// either check alone would give a failure per cell.
TEST(ToolkitVocabulary, ExchangedCellsAreCaught) {
  const table t = guide_table("| EXIF | Qt");
  ASSERT_EQ(t.rows.size(), 8U);
  for (const toolkit &k : toolkits) {
    const column cells = column_by_value(t, k.header);
    ASSERT_EQ(cells.size(), 8U) << k.header;
    for (const auto &[a, b] : {std::pair{6, 8}, std::pair{5, 7}}) {
      const failures f = k.check(exchanged(cells, a, b));
      const auto names = [&](int value, const char *check) {
        int count = 0;
        for (const std::string &line : f) {
          count += line.rfind(", " + std::to_string(value) + ": ") != std::string::npos &&
                           line.find(check) != std::string::npos
                       ? 1
                       : 0;
        }
        return count;
      };
      for (const int value : {a, b}) {
        for (const char *check : {k.by_words, k.by_doing}) {
          EXPECT_EQ(names(value, check), 1)
              << k.header << " with " << a << " and " << b << " exchanged, at " << value
              << ": no failure '" << check << "'";
        }
      }
    }
  }
}

// The guide's second spelling of each mirrored SDL cell, the other flip
// with the angle plus 180, shows the same orientation; the same flip with
// the angle plus 180 does not.
TEST(ToolkitVocabulary, SdlsSecondSpellingsShowTheSame) {
  const column cells = column_by_value(guide_table("| EXIF | Qt"), "SDL angle, flip");
  ASSERT_EQ(cells.size(), 8U);
  column other, control;
  for (const auto &[value, cell] : cells) {
    const auto comma = cell.find(", ");
    ASSERT_NE(comma, std::string::npos) << cell;
    const int angle = (std::stoi(cell.substr(0, comma)) + 180) % 360;
    const std::string flip = cell.substr(comma + 2);
    if (flip != "NONE (0)") {
      other[value] = std::to_string(angle) + ", " +
                     (flip == "HORIZONTAL (1)" ? "VERTICAL (2)" : "HORIZONTAL (1)");
      control[value] = std::to_string(angle) + ", " + flip;
    }
  }
  EXPECT_EQ(other.size(), 4U) << "four mirrored orientations";
  EXPECT_EQ(check_sdl(other), failures{});
  EXPECT_EQ(check_sdl(control).size(), 2 * control.size()) << "by definition and drawn, each";
}

// What the toolkits' JPEG loaders name each tagged photo with (the suite's
// photos, landscape-N.jpg tagged N): QImageReader::transformation() and
// GdkPixbuf's orientation option must be the cells of the photo's tag.
failures loader_failures(const column &qt, const column &gdk_pixbuf,
                         const std::filesystem::path &photos) {
  failures f;
  for (int value = 1; value <= 8; ++value) {
    const std::string file = (photos / ("landscape-" + std::to_string(value) + ".jpg")).string();
    const std::string where = file + ", cell of " + std::to_string(value) + ": ";
    QImageReader reader(QString::fromStdString(file));
    const long read = static_cast<long>(reader.transformation());
    if (read != named_number(qt.at(value)).second) {
      f.push_back(where + "QImageReader::transformation() gives " + std::to_string(read));
    }
    GdkPixbuf *loaded = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    const char *option = loaded != nullptr ? gdk_pixbuf_get_option(loaded, "orientation") : nullptr;
    if (option == nullptr || option != gdk_pixbuf.at(value)) {
      f.push_back(where + "GdkPixbuf's orientation option is " +
                  (option != nullptr ? option : "not set"));
    }
    if (loaded != nullptr) {
      g_object_unref(loaded);
    }
  }
  return f;
}

// The suite's photos written into 'dir' by orvane-test-photos; its exit
// status, or -1.
int write_photos(const std::filesystem::path &dir) {
  std::string program = ORVANE_TEST_PHOTOS, verb = "write", folder = dir.string();
  char *argv[] = {program.data(), verb.data(), folder.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0) {
    return -1;
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ToolkitVocabulary, LoadersNameEachTaggedPhotoByItsCell) {
  const std::filesystem::path photos = ORVANE_TOOLKIT_PHOTOS;
  std::filesystem::remove_all(photos);
  std::filesystem::create_directories(photos);
  ASSERT_EQ(write_photos(photos), 0) << ORVANE_TEST_PHOTOS << " write " << photos;
  const table t = guide_table("| EXIF | Qt");
  const column qt = column_by_value(t, "Qt Transformations"),
               gdk_pixbuf = column_by_value(t, "GdkPixbuf orientation");
  ASSERT_EQ(qt.size(), 8U);
  ASSERT_EQ(gdk_pixbuf.size(), 8U);
  for (const std::string &failure : loader_failures(qt, gdk_pixbuf, photos)) {
    ADD_FAILURE() << failure;
  }
  // The control: with 6 and 8 exchanged in both columns, each loader
  // disagrees on both photos.
  const failures control =
      loader_failures(exchanged(qt, 6, 8), exchanged(gdk_pixbuf, 6, 8), photos);
  for (const std::string photo : {"landscape-6.jpg", "landscape-8.jpg"}) {
    for (const std::string loader : {"QImageReader", "GdkPixbuf"}) {
      EXPECT_EQ(std::count_if(control.begin(), control.end(),
                              [&](const std::string &line) {
                                return line.find(photo) != std::string::npos &&
                                       line.find(loader) != std::string::npos;
                              }),
                1)
          << loader << " on " << photo << " with 6 and 8 exchanged";
    }
  }
}

// The words each column rests on, in the files Debian installs: SDL's
// angle clockwise and its flip on the texture; GdkPixbuf's option the
// EXIF tag. Qt's header has no words: its own writer settles it above.
TEST(ToolkitVocabulary, RestsOnTheToolkitsWords) {
  const std::string sdl = collapsed(read_text(ORVANE_SDL_RENDER_H));
  for (const char *words :
       {"the rotation that will be applied to dstrect, rotating it in a clockwise direction",
        "which flipping actions should be performed on the texture",
        "SDL_FLIP_HORIZONTAL = 0x00000001, /**< flip horizontally */",
        "SDL_FLIP_VERTICAL = 0x00000002 /**< flip vertically */"}) {
    EXPECT_NE(sdl.find(words), std::string::npos) << words << " not in " << ORVANE_SDL_RENDER_H;
  }
  const std::string gir = collapsed(read_text(ORVANE_GDK_PIXBUF_GIR));
  EXPECT_NE(gir.find("return an \"orientation\" option string that corresponds to the embedded "
                     "TIFF/Exif orientation tag"),
            std::string::npos)
      << ORVANE_GDK_PIXBUF_GIR;
  // The header's own compositions, which the Qt cells' reading assumes.
  EXPECT_EQ(QImageIOHandler::TransformationRotate180,
            QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip);
  EXPECT_EQ(QImageIOHandler::TransformationRotate270,
            QImageIOHandler::TransformationRotate180 | QImageIOHandler::TransformationRotate90);
}

// The judging: each orientation's picture is told from the seven others,
// and a blank output is none of them.
TEST(ToolkitVocabulary, QuadrantsTellEveryOrientation) {
  for (int value = 1; value <= 8; ++value) {
    EXPECT_EQ(orientation_of(shown_as(value)), value);
  }
  EXPECT_EQ(orientation_of({-1, -1, -1, -1}), 0);
  EXPECT_EQ(bits_of(0, 0, 0), -1);
}

} // namespace
