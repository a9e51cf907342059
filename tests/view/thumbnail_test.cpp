// The thumbnails a file manager shows: each thumbnailer run as its
// .thumbnailer file says (Debian's in /usr/share/thumbnailers, and the
// viewer's own beside it), on the tagged JPEG photos, HEIC and AVIF photos
// and MP4, MOV, Matroska and WebM videos, both shapes and every orientation
// the file can say, for the inputs whose type its MimeType lists. Each thumbnail is judged upright
// at its own size; the counts must be the guide's, and each thumbnailer's faults those kept on
// record here, so that a change in a thumbnailer shows.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "docs/vocabulary_table.hpp"
#include "heif.hpp"
#include "photo.hpp"
#include "scratch.hpp"
#include "thumbnail_inputs.hpp"
#include "thumbnailer.hpp"
#include "video.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

// The size asked for: the freedesktop thumbnail folders' "normal" size,
// smaller than the test pictures, so that every thumbnailer scales down.
constexpr int thumbnail_size = 128;

struct peer {
  const char *file; // the .thumbnailer file's name, in the guide's table
  std::string entry;
  // ffmpegthumbnailer's -f lays a film strip over the thumbnail's left and
  // right edges (eight pixels wide at this size, four on a portrait
  // thumbnail): it is no part of the picture, and its columns are not judged.
  int margin;
};
void PrintTo(const peer &p, std::ostream *out) { *out << p.file; }

const std::string debian_entries = ORVANE_THUMBNAILERS "/";
const std::vector<peer> peers{
    {"ffmpegthumbnailer.thumbnailer", debian_entries + "ffmpegthumbnailer.thumbnailer", 10},
    {"heif.thumbnailer", debian_entries + "heif.thumbnailer", 0},
    {"gdk-pixbuf-thumbnailer.thumbnailer", debian_entries + "gdk-pixbuf-thumbnailer.thumbnailer",
     0},
    {"totem.thumbnailer", debian_entries + "totem.thumbnailer", 0},
    {"orvane-view.thumbnailer", ORVANE_SOURCE_DIR "/viewer/orvane-view.thumbnailer", 0},
};

// The inputs of these orientations, in both shapes, as SHAPE-N.
std::set<std::string> both_shapes(const std::vector<int> &values) {
  std::set<std::string> names;
  for (const int value : values) {
    names.insert("landscape-" + std::to_string(value));
    names.insert("portrait-" + std::to_string(value));
  }
  return names;
}

// The thumbnailers' known faults on these inputs (Debian 12): the inputs
// each shows other than upright; none where it is not named. Both video
// thumbnailers turn by the track matrix but drop its mirror, and neither
// reads the display orientation message, which leaves orientation 1 alone
// upright; totem's does not read a projection's roll either.
const std::vector<int> mirrored{2, 4, 5, 7}, all_but_1{2, 3, 4, 5, 6, 7, 8};
const std::map<std::pair<std::string, std::string>, std::set<std::string>> known_faults{
    {{"ffmpegthumbnailer.thumbnailer", "MP4, track matrix"}, both_shapes(mirrored)},
    {{"ffmpegthumbnailer.thumbnailer", "MP4, message"}, both_shapes(all_but_1)},
    {{"totem.thumbnailer", "MP4, track matrix"}, both_shapes(mirrored)},
    {{"totem.thumbnailer", "MP4, message"}, both_shapes(all_but_1)},
    {{"ffmpegthumbnailer.thumbnailer", "MOV, track matrix"}, both_shapes(mirrored)},
    {{"totem.thumbnailer", "MOV, track matrix"}, both_shapes(mirrored)},
    {{"ffmpegthumbnailer.thumbnailer", "Matroska, message"}, both_shapes(all_but_1)},
    {{"totem.thumbnailer", "Matroska, message"}, both_shapes(all_but_1)},
    {{"totem.thumbnailer", "WebM, roll"}, both_shapes({3, 6, 8})},
};

// The guide names the same mirrored orientations that the faults on record
// hold, in its text with every run of spaces and line breaks as one space.
TEST(Guide, NamesTheMirroredOrientationsOnRecord) {
  std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orientations.md");
  std::string text;
  for (char c = 0; in.get(c);) {
    const bool space = c == ' ' || c == '\n';
    if (!space || text.empty() || text.back() != ' ') {
      text += space ? ' ' : c;
    }
  }
  std::string list;
  for (const int value : mirrored) {
    list += (list.empty() ? "" : ", ") + std::to_string(value);
  }
  EXPECT_NE(text.find("neither shows a mirror: the four mirrored orientations (" + list + ")"),
            std::string::npos)
      << list;
}

class Thumbnailer : public ::testing::TestWithParam<peer> {};

TEST_P(Thumbnailer, ShowsAsTheGuidesTableCounts) {
  const peer &who = GetParam();
  const thumbnailer_entry entry = read_thumbnailer(who.entry);
  if (std::string(who.file) != "orvane-view.thumbnailer") {
    ASSERT_TRUE(thumbnailer_present(entry)) << who.file << ": no " << entry.try_exec;
  }
  // The guide's thumbnailers table, the row whose "file" is the entry's.
  const auto row = orvane_vocabulary::guide_row("| thumbnailer |", "file", who.file);
  ASSERT_FALSE(row.empty()) << "no row for " << who.file << " in the guide's thumbnailers table";
  for (const kind_info &info : kinds) {
    const std::string cell = row.at(info.column);
    const bool offered = std::find(entry.mime_types.begin(), entry.mime_types.end(),
                                   info.mime_type) != entry.mime_types.end();
    if (!offered) {
      EXPECT_EQ(cell.rfind("not offered", 0), 0U)
          << who.file << " does not list " << info.mime_type << "; the guide says " << cell;
      continue;
    }
    const fs::path dir = scratch(std::string("_") + info.extension + std::to_string(int(info.k)));
    int shown_upright = 0;
    std::set<std::string> wrong;
    const std::vector<input> inputs = make_inputs(info, dir);
    for (const input &in : inputs) {
      const std::string output = dir / (in.name + ".thumbnail.png");
      const run_result r = run_thumbnailer(
          thumbnail_command(entry.exec, in.path, output, thumbnail_size), dir / (in.name + ".txt"));
      ::testing::AssertionResult ok = ::testing::AssertionFailure()
                                      << "exit " << r.status << ": " << r.errors;
      if (r.status == 0 && fs::exists(output)) {
        ok = upright_thumbnail(read_png(output), *in.p, who.margin);
      }
      if (ok) {
        ++shown_upright;
      } else {
        wrong.insert(in.name);
        std::cout << who.file << ", " << info.column << ", " << in.name << ": " << ok.message()
                  << "\n";
      }
    }
    const auto fault = known_faults.find({who.file, info.column});
    EXPECT_EQ(wrong, fault == known_faults.end() ? std::set<std::string>{} : fault->second)
        << who.file << ", " << info.column;
    EXPECT_EQ(cell.substr(0, cell.find(' ')),
              std::to_string(shown_upright) + "/" + std::to_string(inputs.size()))
        << who.file << ", " << info.column;
  }
}

INSTANTIATE_TEST_SUITE_P(AsAFileManagerRunsIt, Thumbnailer, ::testing::ValuesIn(peers),
                         [](const auto &test) {
                           std::string name = test.param.file;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// How a file manager reads an entry: only its [Thumbnailer Entry] group,
// keys with spaces around '=' allowed, a string's escapes undone, and the
// MimeType list split at ';' but for an escaped one.
TEST(Entry, IsReadAsADesktopEntry) {
  const thumbnailer_entry e = parse_thumbnailer("# a comment\n"
                                                "[Desktop Entry]\n"
                                                "Exec=other %i\n"
                                                "[Thumbnailer Entry]\n"
                                                "TryExec = /usr/bin/maker\n"
                                                "Exec=maker\\s-s %s %u %o\n"
                                                "MimeType=image/jpeg;odd\\;type;video/mp4\n");
  EXPECT_EQ(e.try_exec, "/usr/bin/maker");
  EXPECT_EQ(e.exec, "maker -s %s %u %o");
  EXPECT_EQ(e.mime_types, (std::vector<std::string>{"image/jpeg", "odd;type", "video/mp4"}));
  EXPECT_THROW(parse_thumbnailer("[Desktop Entry]\nExec=other %i\n"), std::runtime_error);
  EXPECT_THROW(parse_thumbnailer("[Thumbnailer Entry]\nTryExec=maker\n"), std::runtime_error);
}

// The Exec line's words, as the quoting rules of desktop entries split them,
// with the field codes put in: a value with spaces stays one word.
struct exec_case {
  const char *exec;
  std::vector<std::string> words; // empty: refused
};
TEST(Exec, IsSplitAndFilledAsDesktopEntriesSay) {
  const std::string input = "/in dir/a \"b\" $c 100%#\xc3\xbc.jpg", output = "/out/t.png";
  const std::vector<exec_case> cases{
      {"ffmpegthumbnailer -i %i -o %o -s %s -f",
       {"ffmpegthumbnailer", "-i", input, "-o", output, "-s", "128", "-f"}},
      {"/usr/bin/t -s %s %u %o",
       {"/usr/bin/t", "-s", "128", "file:///in%20dir/a%20%22b%22%20%24c%20100%25%23%C3%BC.jpg",
        output}},
      {"t  \"a quoted \\\"word\\\" \\$x \\\\ \\`\"   x%%y%i",
       {"t", "a quoted \"word\" $x \\ `", "x%y" + input}},
      {"t \"unbalanced", {}},
      {"t \"quoted\"then", {}},
      {"t \"%i\"", {}},
      {"t %f", {}},
      {"t a;b %i", {}},
      {"t $HOME %i", {}},
      {"", {}},
  };
  for (const exec_case &c : cases) {
    if (c.words.empty()) {
      EXPECT_THROW(thumbnail_command(c.exec, input, output, 128), std::runtime_error) << c.exec;
    } else {
      EXPECT_EQ(thumbnail_command(c.exec, input, output, 128), c.words) << c.exec;
    }
  }
}

// A file name that a shell would take for options, a second command and
// quotes reaches each thumbnailer as one word: gdk-pixbuf-thumbnailer through
// %u, decoded back to the file, and the viewer through %i (after a "--",
// which ends its options should a name start with '-').
TEST(Exec, AFileNameCannotChangeTheCommand) {
  const fs::path dir = scratch();
  const std::string name = "-o x; $(touch gone) 'q' \"r\" 100%.jpg";
  const std::string input = dir / name;
  write_file(input, jpeg(stored(landscape.upright(), 6), 6));
  const std::string own = ORVANE_SOURCE_DIR "/viewer/orvane-view.thumbnailer";
  for (const std::string &entry : {debian_entries + "gdk-pixbuf-thumbnailer.thumbnailer", own}) {
    const std::string output = dir / "thumbnail.png";
    fs::remove(output);
    const run_result r = run_thumbnailer(
        thumbnail_command(read_thumbnailer(entry).exec, input, output, thumbnail_size),
        dir / "errors.txt");
    ASSERT_EQ(r.status, 0) << entry << ": " << r.errors;
    EXPECT_TRUE(upright_thumbnail(read_png(output), landscape, 0)) << entry;
  }
  EXPECT_FALSE(fs::exists(dir / "gone"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "gone"));
  // The control: the same line with the codes put in first and split at
  // spaces after, as a shell's word splitting would, breaks the name apart.
  std::string line = read_thumbnailer(own).exec;
  for (const auto &[code, value] : {std::pair<std::string, std::string>{"%s", "128"},
                                    {"%i", input},
                                    {"%o", dir / "control.png"}}) {
    line.replace(line.find(code), 2, value);
  }
  std::vector<std::string> split;
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    split.push_back(word);
  }
  const run_result r = run_thumbnailer(split, dir / "errors.txt");
  EXPECT_NE(r.status, 0) << r.errors;
  EXPECT_FALSE(fs::exists(dir / "control.png"));
}

// The viewer's entry lists the types the viewer reads, those a camera or
// phone writes a tagged picture in, and runs the viewer by its name.
TEST(OwnEntry, ListsTheViewersInputs) {
  const thumbnailer_entry e = read_thumbnailer(ORVANE_SOURCE_DIR "/viewer/orvane-view.thumbnailer");
  EXPECT_EQ(e.try_exec, "orvane-view");
  EXPECT_EQ(
      thumbnail_command(e.exec, "/in.jpg", "/out.png", 256),
      (std::vector<std::string>{"orvane-view", "--size", "256", "--", "/in.jpg", "/out.png"}));
  EXPECT_EQ(std::set<std::string>(e.mime_types.begin(), e.mime_types.end()),
            (std::set<std::string>{"image/jpeg", "image/heif", "image/avif", "video/mp4",
                                   "video/quicktime", "video/x-matroska", "video/webm"}));
}

// The judging's controls, at the thumbnail's size and with the film strip's
// margin as without: the viewer's thumbnails of photos stored as one of a
// pair that mix-ups exchange but tagged as the other (6 and 8, 5 and 7), and
// of a mirrored photo tagged 1, must not be upright.
TEST(Judge, CatchesTheExchangedPairsAndTheMirrorAtThumbnailSize) {
  const fs::path dir = scratch();
  const thumbnailer_entry e = read_thumbnailer(ORVANE_SOURCE_DIR "/viewer/orvane-view.thumbnailer");
  for (const pattern *p : {&landscape, &portrait}) {
    for (const auto &[stored_as, tag] : {std::pair{6, 8}, {8, 6}, {5, 7}, {7, 5}, {2, 1}}) {
      const std::string case_name = std::to_string(p->width) + "-" + std::to_string(stored_as) +
                                    "-tagged-" + std::to_string(tag);
      const std::string input = dir / (case_name + ".jpg"), output = dir / (case_name + ".png");
      write_file(input, jpeg(stored(p->upright(), stored_as), tag));
      const run_result r = run_thumbnailer(thumbnail_command(e.exec, input, output, thumbnail_size),
                                           dir / (case_name + ".txt"));
      ASSERT_EQ(r.status, 0) << case_name << ": " << r.errors;
      const image thumbnail = read_png(output);
      for (const int margin : {0, peers.front().margin}) {
        EXPECT_FALSE(upright_thumbnail(thumbnail, *p, margin))
            << case_name << ", margin " << margin;
      }
    }
  }
}

// The judge's control near its bound: the viewer's upright thumbnail with
// a strip of its columns taken from the mirrored photo's, so that some
// blocks differ but fewer than half. The exchanged pairs above differ
// almost everywhere, which a judge that let half the blocks differ would
// still catch; this one it would take for upright.
TEST(Judge, CatchesAThumbnailWrongInLessThanHalfItsBlocks) {
  const fs::path dir = scratch();
  const thumbnailer_entry e = read_thumbnailer(ORVANE_SOURCE_DIR "/viewer/orvane-view.thumbnailer");
  for (const pattern *p : {&landscape, &portrait}) {
    image made[2];
    for (const int stored_as : {1, 2}) {
      const std::string case_name =
          std::to_string(p->width) + "-strip-" + std::to_string(stored_as);
      const std::string input = dir / (case_name + ".jpg"), output = dir / (case_name + ".png");
      write_file(input, jpeg(stored(p->upright(), stored_as), 1));
      const run_result r = run_thumbnailer(thumbnail_command(e.exec, input, output, thumbnail_size),
                                           dir / (case_name + ".txt"));
      ASSERT_EQ(r.status, 0) << case_name << ": " << r.errors;
      made[stored_as - 1] = read_png(output);
    }
    const image &upright = made[0], &turned_over = made[1];
    ASSERT_TRUE(upright_thumbnail(upright, *p, 0)) << p->width << "x" << p->height;
    ASSERT_EQ(turned_over.width, upright.width);
    ASSERT_EQ(turned_over.height, upright.height);
    // The left two fifths of the columns from the mirrored thumbnail.
    image damaged = upright;
    const int strip = upright.width * 2 / 5;
    for (int y = 0; y < upright.height; ++y) {
      const auto from = static_cast<std::ptrdiff_t>(y) * upright.width * 3;
      std::copy_n(turned_over.pixels.begin() + from, static_cast<std::ptrdiff_t>(strip) * 3,
                  damaged.pixels.begin() + from);
    }
    const comparison c =
        compare(damaged, *p,
                {{0, 0, static_cast<double>(damaged.width), static_cast<double>(damaged.height)},
                 {0, 0, static_cast<double>(p->width), static_cast<double>(p->height)}});
    // Near the bound: a fifth to a half of the blocks differ.
    ASSERT_GT(c.mismatched * 5, c.checked) << c.mismatched << " of " << c.checked;
    ASSERT_LT(c.mismatched * 2, c.checked) << c.mismatched << " of " << c.checked;
    for (const int margin : {0, peers.front().margin}) {
      EXPECT_FALSE(upright_thumbnail(damaged, *p, margin))
          << p->width << "x" << p->height << ", margin " << margin << ": " << c.mismatched << " of "
          << c.checked << " blocks differ";
    }
  }
}

} // namespace
