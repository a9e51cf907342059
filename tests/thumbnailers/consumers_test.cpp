// The viewer's thumbnailer as file managers really run it: gnome-desktop's
// thumbnail factory (Nautilus's, with bubblewrap) and tumbler (Xfce's, over
// D-Bus), each on the viewer as installed (a staged tree laid over /usr in
// a private mount namespace: consumer.py), on a photo or video of each type
// the entry lists. For each place the guide says the entry can be put, the
// program that made each thumbnail must be the one the guide's table names,
// and each thumbnail the viewer made must be upright.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "docs/vocabulary_table.hpp"
#include "photo.hpp"
#include "scratch.hpp"
#include "thumbnail_inputs.hpp"
#include "thumbnailer.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

// One input per column of the guide's table: orientation 5 (mirrored and
// turned), which Debian's video thumbnailers show wrong, and for WebM 6,
// which totem's shows wrong.
struct column_input {
  const char *column;
  kind k;
  int value;
};
const std::vector<column_input> columns{
    {"JPEG", kind::jpeg, 5},      {"HEIC", kind::heic, 5},
    {"AVIF", kind::avif, 5},      {"MP4", kind::track_matrix, 5},
    {"MOV", kind::mov_matrix, 5}, {"Matroska", kind::matroska_message, 5},
    {"WebM", kind::webm_roll, 6},
};

const kind_info &info_of(kind k) {
  return *std::find_if(kinds.begin(), kinds.end(), [k](const kind_info &i) { return i.k == k; });
}

// The staged tree: ORVANE_CONSUMER_STAGE if set (a package's files, say),
// else this build's viewer and library runtime installed into 'dir' as a
// package would lay them out.
fs::path stage(const fs::path &dir) {
  if (const char *given = std::getenv("ORVANE_CONSUMER_STAGE"); given != nullptr && *given) {
    return given;
  }
  {
    for (const char *component : {"viewer", "runtime"}) {
      const run_result r =
          run_program({ORVANE_CMAKE, "--install", ORVANE_BUILD_DIR, "--prefix", "/usr",
                       "--component", component},
                      fs::path(ORVANE_VIEW_SCRATCH) / "stage.txt", {"DESTDIR=" + dir.string()});
      if (r.status != 0) {
        throw std::runtime_error(std::string("cmake --install --component ") + component + ": " +
                                 r.errors);
      }
    }
  }
  return dir;
}

// The inputs, COLUMN.EXT in 'dir'.
std::map<std::string, input> make_column_inputs(const fs::path &dir) {
  {
    fs::create_directories(dir);
    std::map<std::string, input> all;
    for (const column_input &c : columns) {
      const std::string path =
          fs::canonical(dir) / (std::string(c.column) + info_of(c.k).extension);
      write_input(c.k, landscape, c.value, path);
      all[c.column] = {c.column, path, &landscape};
    }
    return all;
  }
}

// The guide's tumbler.rc lines: its fenced block that starts with 'group'.
std::string guide_tumbler_rc(const std::string &group) {
  std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orientations.md");
  std::string block, line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```ini") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      if (block.rfind(group + "\n", 0) == 0) {
        return block;
      }
      inside = false;
    } else if (inside) {
      block += line + "\n";
    }
  }
  return {};
}

// The user's tumbler.rc: none, the guide's that raises the entries'
// priority, or the guide's that disables tumbler's JPEG and video plugins.
enum class rc { none, raised, plugins_disabled };
const std::map<rc, std::string> rc_group{{rc::raised, "[DesktopThumbnailer]"},
                                         {rc::plugins_disabled, "[JPEGThumbnailer]"}};

struct setup {
  const char *row; // the guide's "setup" cell
  const char *consumer;
  const char *entry_in;
  rc settings;
  const char *name; // the test's
};
void PrintTo(const setup &s, std::ostream *out) { *out << s.row; }

const std::vector<setup> setups{
    {"GNOME, `/usr/share/thumbnailers`", "gnome", "system", rc::none, "gnome_system"},
    {"GNOME, `~/.local/share/thumbnailers`", "gnome", "user", rc::none, "gnome_user"},
    {"GNOME, `/usr/local/share/thumbnailers`", "gnome", "local", rc::none, "gnome_local"},
    {"GNOME, `/usr/local/share/thumbnailers`, `XDG_DATA_DIRS` unset", "gnome", "local-unset",
     rc::none, "gnome_local_unset"},
    {"tumbler, `/usr/share/thumbnailers`", "tumbler", "system", rc::none, "tumbler_system"},
    {"tumbler, `~/.local/share/thumbnailers`", "tumbler", "user", rc::none, "tumbler_user"},
    {"tumbler, `/usr/share/thumbnailers`, `tumbler.rc`", "tumbler", "system", rc::raised,
     "tumbler_system_raised"},
    {"tumbler, `~/.local/share/thumbnailers`, `tumbler.rc`", "tumbler", "user", rc::raised,
     "tumbler_user_raised"},
    {"tumbler, `/usr/local/share/thumbnailers`, `tumbler.rc`", "tumbler", "local", rc::raised,
     "tumbler_local_raised"},
    {"tumbler, `/usr/local/share/thumbnailers`, `XDG_DATA_DIRS` unset, `tumbler.rc`", "tumbler",
     "local-unset", rc::raised, "tumbler_local_unset_raised"},
    {"tumbler, `~/.local/share/thumbnailers`, plugins disabled", "tumbler", "user",
     rc::plugins_disabled, "tumbler_user_plugins_disabled"},
};

struct made_by {
  std::string thumbnail; // "-" if none
  std::string programs;  // "-" if none was started
};

// The programs a thumbnailer entry starts: its Exec line's first word.
std::string entry_program(const std::string &entry_path) {
  const thumbnailer_entry e = read_thumbnailer(entry_path);
  const std::string first = e.exec.substr(0, e.exec.find(' '));
  return fs::path(first).filename();
}

// The first entry read, in the order the consumer read them, that lists
// 'mime_type': the one a tie goes to.
std::string first_read(const fs::path &entries, const std::string &mime_type,
                       const fs::path &stage_dir) {
  std::ifstream in(entries);
  for (std::string path; std::getline(in, path);) {
    // The namespace's /usr is gone here; the staged entry is read from the
    // stage, the others from this machine's /usr.
    fs::path readable = path;
    if (fs::path(path).filename() == "orvane-view.thumbnailer") {
      readable = stage_dir / "usr/share/thumbnailers/orvane-view.thumbnailer";
    } else if (!fs::exists(readable)) {
      continue;
    }
    const thumbnailer_entry e = read_thumbnailer(readable);
    if (std::find(e.mime_types.begin(), e.mime_types.end(), mime_type) != e.mime_types.end()) {
      return entry_program(readable);
    }
  }
  return "-";
}

// Runs consumer.py on one input per column, with the entry where 'entry_in'
// says, then 'script' (the user's, if any) in the private session, and
// 'rc' as the user's tumbler.rc if not empty; returns what made each
// input's thumbnail, by input path, and the inputs.
struct consumer_run {
  std::map<std::string, made_by> results;
  std::map<std::string, input> inputs;
  fs::path work, staged;
};
consumer_run run_consumer(const std::string &consumer, const std::string &entry_in,
                          const std::string &script, const std::string &rc) {
  consumer_run run;
  const fs::path base = scratch();
  run.work = base / "work";
  run.staged = stage(base / "stage");
  run.inputs = make_column_inputs(base / "inputs");
  fs::create_directories(run.work);
  const std::string consumer_script =
      (fs::path(ORVANE_SOURCE_DIR) / "tests" / "thumbnailers" / "consumer.py").string();
  std::vector<std::string> words{
      "unshare",       "--mount", "--propagation",     "private", "/usr/bin/python3",
      consumer_script, "--stage", run.staged.string(), "--work",  run.work.string(),
      "--consumer",    consumer,  "--entry-in",        entry_in};
  if (!rc.empty()) {
    write_file(run.work / "tumbler.rc", std::vector<std::uint8_t>(rc.begin(), rc.end()));
    words.insert(words.end(), {"--tumbler-rc", (run.work / "tumbler.rc").string()});
  }
  if (!script.empty()) {
    words.insert(words.end(), {"--setup-script", script});
  }
  for (const column_input &c : columns) {
    words.push_back(run.inputs.at(c.column).path);
  }
  const run_result r = run_program(words, run.work / "consumer.txt");
  if (r.status != 0) {
    throw std::runtime_error("consumer.py: " + r.errors);
  }
  std::ifstream in(run.work / "results.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string path, thumbnail, programs;
    std::getline(fields, path, '\t');
    std::getline(fields, thumbnail, '\t');
    std::getline(fields, programs, '\t');
    run.results[path] = {thumbnail, programs};
  }
  return run;
}

class Consumer : public ::testing::TestWithParam<setup> {};

TEST_P(Consumer, RunsTheThumbnailerTheGuideNames) {
  const setup &s = GetParam();
  const auto row = orvane_vocabulary::guide_row("| setup |", "setup", s.row);
  ASSERT_FALSE(row.empty()) << "no row for " << s.row << " in the guide's table of setups";
  std::string rc;
  if (s.settings != rc::none) {
    rc = guide_tumbler_rc(rc_group.at(s.settings));
    ASSERT_FALSE(rc.empty()) << "the guide has no tumbler.rc block of " << rc_group.at(s.settings);
  }
  const consumer_run run = run_consumer(s.consumer, s.entry_in, "", rc);
  for (const column_input &c : columns) {
    SCOPED_TRACE(std::string(s.row) + ", " + c.column);
    const input &in_file = run.inputs.at(c.column);
    ASSERT_EQ(run.results.count(in_file.path), 1U);
    const made_by &m = run.results.at(in_file.path);
    std::string want = row.at(c.column);
    want.erase(std::remove(want.begin(), want.end(), '`'), want.end());
    if (want == "the entry read first") {
      want = first_read(run.work / "entries.txt", info_of(c.k).mime_type, run.staged);
    } else if (want == "a tumbler plugin") {
      want = "-";
    }
    EXPECT_EQ(m.programs, want) << "thumbnail " << m.thumbnail;
    ASSERT_NE(m.thumbnail, "-") << "no thumbnail";
    if (m.programs == "orvane-view") {
      EXPECT_TRUE(upright_thumbnail(read_png(m.thumbnail), landscape, 0));
    }
  }
}

// The thumbnails page's script, run by the user in a new session with the
// package's entry in /usr/share/thumbnailers: afterwards both file managers
// make every type's thumbnail with the viewer, upright. Its variant without
// the tumbler.rc step leaves tumbler's own plugins the JPEG and the videos,
// and must be caught there alone.
struct script_case {
  const char *consumer;
  const char *script;
  std::vector<std::string> not_the_viewers; // columns made by another program
  const char *name;
};
void PrintTo(const script_case &c, std::ostream *out) { *out << c.name; }

class PageScript : public ::testing::TestWithParam<script_case> {};

TEST_P(PageScript, MakesTheViewerThumbnailEveryType) {
  const script_case &c = GetParam();
  const consumer_run run = run_consumer(c.consumer, "system", c.script, "");
  for (const column_input &column : columns) {
    SCOPED_TRACE(std::string(c.name) + ", " + column.column);
    const input &in_file = run.inputs.at(column.column);
    ASSERT_EQ(run.results.count(in_file.path), 1U);
    const made_by &m = run.results.at(in_file.path);
    ASSERT_NE(m.thumbnail, "-") << "no thumbnail";
    const bool others = std::find(c.not_the_viewers.begin(), c.not_the_viewers.end(),
                                  column.column) != c.not_the_viewers.end();
    if (others) {
      EXPECT_NE(m.programs, "orvane-view");
    } else {
      EXPECT_EQ(m.programs, "orvane-view");
      EXPECT_TRUE(upright_thumbnail(read_png(m.thumbnail), landscape, 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AsTheUserRunsIt, PageScript,
                         ::testing::Values(script_case{"gnome", ORVANE_PAGE_SCRIPT, {}, "gnome"},
                                           script_case{
                                               "tumbler", ORVANE_PAGE_SCRIPT, {}, "tumbler"},
                                           script_case{"tumbler",
                                                       ORVANE_PAGE_SCRIPT_WITHOUT_RC,
                                                       {"JPEG", "MP4", "MOV", "Matroska", "WebM"},
                                                       "tumbler_variant_without_tumbler_rc"}),
                         [](const auto &test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(AsInstalled, Consumer, ::testing::ValuesIn(setups),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
