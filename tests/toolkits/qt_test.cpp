// Qt 6.4 on the viewer tests' tagged photos and videos, through
// orvane-qt-show with QT_QPA_PLATFORM=offscreen: what each image loader
// hands over, the guide's QPainter recipe on Qt's raster paint engine with
// the EXIF table's "points, y down" call, the OpenGL route through Qt with
// its "lookup, y down" call, and what Qt Multimedia's frames say and show,
// counted as the guide's peers table gives it.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "docs/vocabulary_table.hpp"
#include "photo.hpp"
#include "scratch.hpp"
#include "video.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;
using orvane_vocabulary::exif_call;
using orvane_vocabulary::exif_table;
using orvane_vocabulary::guide_row;

namespace {

const std::vector<std::string> offscreen{"QT_QPA_PLATFORM=offscreen"};

const pattern &shape_of(const std::string &shape) {
  return shape == "landscape" ? landscape : portrait;
}

// Wrong by a turn or a mirror, not by a stray block: at the upright size
// most blocks differ, or the size is the other shape.
bool clearly_not_upright(const image &output, const pattern &p) {
  if (output.width != p.width || output.height != p.height) {
    return true;
  }
  const comparison c = compare(output, p, whole(p));
  return c.checked > c.blocks / 4 && c.mismatched * 4 > c.checked;
}

// A photo of 'p' stored as EXIF 'stored_as' lays it out, tagged 'tag'.
std::string photo(const fs::path &dir, const pattern &p, int stored_as, int tag) {
  std::string path =
      dir / ("photo-" + std::to_string(stored_as) + "-" + std::to_string(tag) + ".jpg");
  write_file(path, jpeg(stored(p.upright(), stored_as), tag, stored_as % 2 == 1));
  return path;
}

// "TO_DEGREES MIRROR_MODE" of the guide's EXIF table's call in 'column'.
std::vector<std::string> call(int value, const std::string &column) {
  std::string cell = exif_call(exif_table(), value, column);
  std::string mirror = "0";
  if (cell.rfind("--mirror ", 0) == 0) {
    cell = cell.substr(9);
    mirror = "1";
  }
  return {cell, mirror};
}

// orvane-qt-show with these words; its output read back if it succeeded.
image show(const fs::path &dir, std::vector<std::string> words, const std::string &output,
           const std::vector<std::string> &settings = offscreen) {
  words.insert(words.begin(), ORVANE_QT_SHOW);
  const run_result r = run_program(words, dir / "show.txt", settings);
  EXPECT_EQ(r.status, 0) << r.errors;
  return r.status == 0 ? read_png(output) : image{};
}

image painted(const fs::path &dir, const std::string &input, const std::vector<std::string> &c) {
  const std::string out = dir / "painted.png";
  return show(dir, {"paint", input, out, c.at(0), c.at(1)}, out);
}

// What a loader hands over: the picture turned by its tag, or the stored
// pixels, which the table's call then shows upright.
struct loader_case {
  const char *loader;
  const char *what; // as the guide's decoder table says it
  bool turned;
};
void PrintTo(const loader_case &c, std::ostream *out) { *out << c.loader; }

const loader_case loader_cases[] = {
    {"image-load", "QImage::load", false},
    {"reader", "QImageReader by default", false},
    {"reader-stored", "QImageReader with setAutoTransform(false)", false},
    {"reader-turned", "QImageReader with setAutoTransform(true)", true},
    {"qml", "QML Image by default", false},
    {"qml-stored", "QML Image with autoTransform: false", false},
    {"qml-turned", "QML Image with autoTransform: true", true},
};

class QtLoader : public ::testing::TestWithParam<loader_case> {};

TEST_P(QtLoader, HandsOverWhatTheGuideSays) {
  const loader_case &c = GetParam();
  int turned = 0, kept = 0;
  for (const char *shape : {"landscape", "portrait"}) {
    const pattern &p = shape_of(shape);
    for (int value = 1; value <= 8; ++value) {
      SCOPED_TRACE(std::string(shape) + "-" + std::to_string(value));
      const fs::path dir = scratch(std::string(shape) + std::to_string(value));
      const std::string loaded = dir / "loaded.png";
      const image out = show(dir, {"load", c.loader, photo(dir, p, value, value), loaded}, loaded);
      const bool as_turned = upright(out, p);
      const bool as_stored = upright(painted(dir, loaded, call(value, "points, y down")), p);
      // Orientation 1 is both; every other one is one or the other.
      EXPECT_TRUE(value == 1 ? as_turned && as_stored : as_turned != as_stored)
          << c.what << ": upright as handed over " << as_turned << ", after the call " << as_stored;
      turned += value != 1 && as_turned ? 1 : 0;
      kept += value != 1 && as_stored ? 1 : 0;
    }
  }
  EXPECT_EQ(turned, c.turned ? 14 : 0) << c.what << ": photos 2 to 8 handed over turned";
  EXPECT_EQ(kept, c.turned ? 0 : 14) << c.what << ": photos 2 to 8 handed over as stored";
}

INSTANTIATE_TEST_SUITE_P(EveryLoader, QtLoader, ::testing::ValuesIn(loader_cases),
                         [](const auto &param_info) {
                           std::string name = param_info.param.loader;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The recipe on Qt's raster paint engine: every photo upright with the
// "points, y down" call. Controls: the "lookup, y down" call turns 6 and 8
// the wrong way, and photos stored as one of 6/8 or 5/7 but tagged as the
// other come out wrong.
TEST(QtPainter, DrawsEveryPhotoUprightWithThePointsColumn) {
  for (const char *shape : {"landscape", "portrait"}) {
    const pattern &p = shape_of(shape);
    for (int value = 1; value <= 8; ++value) {
      SCOPED_TRACE(std::string(shape) + "-" + std::to_string(value));
      const fs::path dir = scratch(std::string(shape) + std::to_string(value));
      const std::string input = photo(dir, p, value, value);
      EXPECT_TRUE(upright(painted(dir, input, call(value, "points, y down")), p));
      if (value == 6 || value == 8) {
        EXPECT_TRUE(clearly_not_upright(painted(dir, input, call(value, "lookup, y down")), p));
      }
    }
    for (const auto &[stored_as, tag] : {std::pair{6, 8}, {8, 6}, {5, 7}, {7, 5}}) {
      SCOPED_TRACE(std::string(shape) + " stored " + std::to_string(stored_as) + " tagged " +
                   std::to_string(tag));
      const fs::path dir = scratch(std::string(shape) + std::to_string(stored_as));
      const std::string input = photo(dir, p, stored_as, tag);
      EXPECT_TRUE(clearly_not_upright(painted(dir, input, call(tag, "points, y down")), p));
    }
  }
}

// Xvfb for the offscreen platform's GLX, on a display it picks itself. It
// is stopped by its process id, and dies with the test if the test is
// killed first (ctest's timeout).
class xvfb {
public:
  xvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
      (void)close(fds[0]);
      execl(ORVANE_XVFB, ORVANE_XVFB, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
            "320x320x24", static_cast<char *>(nullptr));
      _exit(127);
    }
    (void)close(fds[1]);
    char number[16] = {};
    const ssize_t n = pid_ > 0 ? read(fds[0], number, sizeof number - 1) : 0;
    (void)close(fds[0]);
    if (n > 1) {
      display_ = ":" + std::string(number, static_cast<std::size_t>(n - 1));
    }
  }
  ~xvfb() {
    if (pid_ > 0) {
      (void)kill(pid_, SIGTERM);
      (void)waitpid(pid_, nullptr, 0);
    }
  }
  xvfb(const xvfb &) = delete;
  xvfb &operator=(const xvfb &) = delete;
  const std::string &display() const { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

// OpenGL through Qt on Mesa's llvmpipe: the GL recipe's shaders, the
// picture uploaded by QOpenGLTexture, M set as a QMatrix3x3 and the
// framebuffer read back by QOpenGLFramebufferObject::toImage. It takes the
// "lookup, y down" column, as the GL recipe does; the points column turns
// 6 and 8 the wrong way.
TEST(QtOpenGL, DrawsEveryPhotoUprightWithTheLookupColumn) {
  const xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const std::vector<std::string> settings{"QT_QPA_PLATFORM=offscreen",
                                          "DISPLAY=" + server.display()};
  for (const char *shape : {"landscape", "portrait"}) {
    const pattern &p = shape_of(shape);
    for (int value = 1; value <= 8; ++value) {
      SCOPED_TRACE(std::string(shape) + "-" + std::to_string(value));
      const fs::path dir = scratch(std::string(shape) + std::to_string(value));
      const std::string input = photo(dir, p, value, value), out = dir / "gl.png";
      for (const char *column : {"lookup, y down", "points, y down"}) {
        const auto c = call(value, column);
        const image drawn = show(dir, {"gl", input, out, c.at(0), c.at(1)}, out, settings);
        if (std::string(column) == "lookup, y down") {
          EXPECT_TRUE(upright(drawn, p));
        } else if (value == 6 || value == 8) {
          EXPECT_TRUE(clearly_not_upright(drawn, p)) << column;
        }
      }
      const std::string renderer = orvane_vocabulary::read_text(dir / "show.txt");
      EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;
    }
  }
}

// What Qt Multimedia's first frame says of its turn, and its toImage().
struct qt_frame {
  int rotation = -1;
  bool mirrored = false;
  bool format_mirrored = false;  // its QVideoFrameFormat's isMirrored()
  bool stored_size_kept = false; // the frame's own size is the stored one
  image shown;
  std::string output; // all it printed
};

qt_frame first_frame(const fs::path &dir, const std::string &video, const image &stored_frame,
                     bool stored_pixels = false) {
  const fs::path frames = dir / (stored_pixels ? "stored" : "frames");
  fs::create_directories(frames);
  std::vector<std::string> words{ORVANE_QT_SHOW, "video", video, frames};
  if (stored_pixels) {
    words.insert(words.begin() + 2, "--stored");
  }
  const run_result r = run_program(words, dir / "qt.txt", offscreen);
  EXPECT_EQ(r.status, 0) << r.errors;
  qt_frame f;
  f.output = r.errors;
  const std::regex line(
      R"(frame 0 stored (\d+)x(\d+) shown \d+x\d+ rotation (\d+) mirrored (\d) format-mirrored (\d))");
  std::smatch m;
  if (r.status == 0 && std::regex_search(r.errors, m, line)) {
    f.stored_size_kept =
        std::stoi(m[1]) == stored_frame.width && std::stoi(m[2]) == stored_frame.height;
    f.rotation = std::stoi(m[3]);
    f.mirrored = m[4] == "1";
    f.format_mirrored = m[5] == "1";
    f.shown = read_png(frames / "0.png");
  }
  return f;
}

std::string make_video(const fs::path &dir, const pattern &p, int value, bool by_message,
                       image *stored_frame) {
  std::vector<image> frames;
  frames.reserve(3);
  for (int n = 0; n < 3; ++n) {
    frames.push_back(stored(p.of_frame(n).upright(), value));
  }
  *stored_frame = frames[0];
  std::string video = dir / "video.mp4";
  if (by_message) {
    encode_frames(frames, video, message_filter(value));
  } else {
    const std::string plain = dir / "plain.mp4";
    encode_frames(frames, plain);
    with_track_matrix(plain, video, matrix_for(value, frames[0].width, frames[0].height));
  }
  return video;
}

// What the frame says, as toImage() applies it: a turn of 'rotation'
// degrees clockwise, then a mirror left to right if 'mirrored', y down.
orvane_vocabulary::map2 said(const qt_frame &f) {
  using namespace orvane_vocabulary;
  return times(f.mirrored ? mirror_left_right : identity, clockwise(f.rotation));
}

// The 32 videos (both shapes, every orientation, by track matrix and by
// message): frame 0 as Qt hands it over (toImage) against the guide's peers
// row. It is upright exactly where what the frame says is what the file
// asks for, and its own size is the stored one. Debian 12's Qt plays
// through its GStreamer backend by default.
TEST(QtMultimedia, ShowsAsTheGuidesPeersTableCounts) {
  const std::string peer = "Qt Multimedia 6.4 (its GStreamer backend)";
  const auto row = guide_row("| peer |", "peer", peer);
  ASSERT_FALSE(row.empty()) << "no row for " << peer << " in the guide's peers table";
  for (const bool by_message : {false, true}) {
    int shown_upright = 0;
    std::string wrong, words;
    for (const char *shape : {"landscape", "portrait"}) {
      const pattern &p = shape_of(shape);
      for (int value = 1; value <= 8; ++value) {
        const std::string name = std::string(shape) + "-" + std::to_string(value);
        SCOPED_TRACE(name + (by_message ? " by message" : " by track matrix"));
        const fs::path dir = scratch(name + (by_message ? "-message" : "-matrix"));
        image stored_frame;
        const std::string video = make_video(dir, p, value, by_message, &stored_frame);
        const qt_frame f = first_frame(dir, video, stored_frame);
        EXPECT_NE(f.output.find("backend libgstreamermediaplugin.so"), std::string::npos)
            << f.output;
        EXPECT_TRUE(f.stored_size_kept) << "the frame's own size is not the stored one";
        EXPECT_FALSE(f.format_mirrored) << "the frame's format says it is mirrored";
        const bool ok = upright(f.shown, p);
        EXPECT_EQ(ok, said(f) == orvane_vocabulary::shows(value))
            << "rotation " << f.rotation << ", mirrored " << f.mirrored;
        shown_upright += ok ? 1 : 0;
        wrong += ok ? "" : " " + name;
        words += " " + std::to_string(value) + ":" + std::to_string(f.rotation) +
                 (f.mirrored ? "m" : "");
      }
    }
    // What the guide's bullet for Qt says the frames say, orientation 1 to
    // 8 in each shape: by track matrix 2 and 4 exchanged and 7 not turned,
    // by message nothing at all.
    const std::string eight = by_message ? " 1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0"
                                         : " 1:0 2:180m 3:180 4:0m 5:90m 6:90 7:0 8:270";
    EXPECT_EQ(words, eight + eight) << (by_message ? "by message" : "by track matrix");
    const std::string column = by_message ? "message" : "track matrix";
    const std::string &cell = row.at(column);
    EXPECT_EQ(cell.substr(0, cell.find(' ')), std::to_string(shown_upright) + "/16")
        << "by " << column << "; not upright:" << wrong << "; rotation and mirror said:" << words;
  }
}

// What a Qt player must do to be right where Qt is not: take the frame's
// stored pixels (its rotation and mirror set to none before toImage), the
// text the guide's libav recipe gives for it (frame_matrix, points
// reading), and draw them with the Qt recipe. Every one of the 32 videos'
// first frames comes out upright. Control: the same text on toImage as Qt
// hands it over turns the frames that Qt has turned once more.
TEST(QtMultimedia, PlayerWithTheLibavRecipeShowsEveryVideoUpright) {
  int upright_drawn = 0, control_upright = 0;
  for (const bool by_message : {false, true}) {
    for (const char *shape : {"landscape", "portrait"}) {
      const pattern &p = shape_of(shape);
      for (int value = 1; value <= 8; ++value) {
        const std::string name = std::string(shape) + "-" + std::to_string(value);
        SCOPED_TRACE(name + (by_message ? " by message" : " by track matrix"));
        const fs::path dir = scratch(name + (by_message ? "-message" : "-matrix"));
        image stored_frame;
        const std::string video = make_video(dir, p, value, by_message, &stored_frame);
        const run_result recipe = run_program({ORVANE_LIBAV_RECIPE, video}, dir / "libav.txt");
        ASSERT_EQ(recipe.status, 0) << recipe.errors;
        const std::string first = recipe.errors.substr(0, recipe.errors.find('\n'));
        const std::string text = first.substr(first.find(' ') + 1);
        const std::string out = dir / "drawn.png";
        ASSERT_GE(first_frame(dir, video, stored_frame, true).rotation, 0) << "no frame";
        const bool ok =
            upright(show(dir, {"draw", (dir / "stored" / "0.png").string(), out, text}, out), p);
        EXPECT_TRUE(ok) << "M " << text;
        upright_drawn += ok ? 1 : 0;
        ASSERT_GE(first_frame(dir, video, stored_frame).rotation, 0) << "no frame";
        control_upright +=
            upright(show(dir, {"draw", (dir / "frames" / "0.png").string(), out, text}, out), p)
                ? 1
                : 0;
      }
    }
  }
  EXPECT_EQ(upright_drawn, 32);
  // By track matrix Qt has turned or mirrored the frames of 2, 3, 4, 5, 6
  // and 8 in both shapes, which the recipe's M then turns again.
  EXPECT_LE(control_upright, 32 - 12) << "the control: M on the frames as Qt hands them over";
}

} // namespace
