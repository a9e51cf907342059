// orvane-view on video, looked at in its pixels: short videos of the pattern
// stored in every orientation, told how to show it by an MP4 track matrix or
// by an H.264 display orientation message, come out upright with either
// renderer and as the ffmpeg program's own autorotation shows them; GStreamer
// applies the guide's image-orientation tags as the guide says; a display
// that is itself turned gets what turns upright on it; and every bad input
// is refused with one line and nothing left behind.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "docs/vocabulary_table.hpp"
#include "peer_faults.hpp"
#include "photo.hpp"
#include "scratch.hpp"
#include "video.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

enum class source { track_matrix, orientation_message };

// A video of 'p' stored as EXIF 'stored_as' lays it out, asking for
// orientation 'asked' by 'how'.
// Each frame carries its number (pattern::of_frame), counted from 'first'.
std::vector<image> marked_frames(const pattern &p, int stored_as, int frames, int first = 0) {
  std::vector<image> out;
  for (int n = first; n < first + frames; ++n) {
    out.push_back(stored(p.of_frame(n).upright(), stored_as));
  }
  return out;
}

std::string make_video(const fs::path &dir, const pattern &p, int stored_as, int asked, source how,
                       int frames = 3) {
  const std::vector<image> marked = marked_frames(p, stored_as, frames);
  std::string video = dir / "video.mp4";
  if (how == source::orientation_message) {
    encode_frames(marked, video, message_filter(asked));
  } else {
    const std::string plain = dir / "plain.mp4";
    encode_frames(marked, plain);
    with_track_matrix(plain, video, matrix_for(asked, marked[0].width, marked[0].height));
  }
  return video;
}

struct shown {
  run_result run;
  image output;
};

shown view(const fs::path &dir, const std::string &input, const std::string &renderer,
           const std::vector<std::string> &options = {}) {
  const std::string output = dir / ("shown-" + renderer + ".png");
  std::vector<std::string> arguments{"--renderer", renderer};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(input);
  arguments.push_back(output);
  shown s{run_viewer(arguments, dir / "errors.txt"), {}};
  if (s.run.status == 0) {
    s.output = read_png(output);
  }
  return s;
}

// The ffmpeg program's own autorotation of the first frame.
shown ffmpeg_shows(const fs::path &dir, const std::string &input) {
  const std::string output = dir / "ffmpeg.png";
  shown s{run_program({ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", input, "-frames:v",
                       "1", output},
                      dir / "ffmpeg.txt"),
          {}};
  if (s.run.status == 0) {
    s.output = read_png(output);
  }
  return s;
}

const char *name_of(source how) {
  return how == source::track_matrix ? "track_matrix" : "orientation_message";
}

struct video_case {
  const char *shape;
  int value;
  source how;
};
void PrintTo(const video_case &c, std::ostream *out) {
  *out << c.shape << ", orientation " << c.value << " by " << name_of(c.how);
}

// Where the ffmpeg program, Debian 12's (5.1), shows a fixture other than
// upright: none. Kept as a table so that a change shows.
bool ffmpeg_known_fault(const video_case &) { return false; }

class Video : public ::testing::TestWithParam<video_case> {};

TEST_P(Video, ComesOutUprightAsFfmpegShowsIt) {
  const video_case c = GetParam();
  const pattern &p = std::string(c.shape) == "landscape" ? landscape : portrait;
  const fs::path dir = scratch();
  const std::string video = make_video(dir, p, c.value, c.value, c.how);
  for (const char *renderer : {"gl", "cairo"}) {
    const shown s = view(dir, video, renderer);
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_EQ(s.run.errors, "");
    EXPECT_TRUE(upright(s.output, p)) << renderer;
  }
  const shown peer = ffmpeg_shows(dir, video);
  ASSERT_EQ(peer.run.status, 0) << peer.run.errors;
  EXPECT_EQ(static_cast<bool>(upright(peer.output, p)), !ffmpeg_known_fault(c))
      << "the ffmpeg program: " << upright(peer.output, p).message();
}

std::vector<video_case> video_cases() {
  std::vector<video_case> cases;
  for (source how : {source::track_matrix, source::orientation_message}) {
    for (const char *shape : {"landscape", "portrait"}) {
      for (int value = 1; value <= 8; ++value) {
        cases.push_back({shape, value, how});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, Video, ::testing::ValuesIn(video_cases()),
                         [](const auto &test) {
                           return std::string(name_of(test.param.how)) + "_" + test.param.shape +
                                  "_" + std::to_string(test.param.value);
                         });

// The control: frames stored as one of a pair that mix-ups swap, asked for
// as the other. A viewer with the pair exchanged would show exactly this
// for the right file; the comparison must catch it.
class VideoSwapped : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(VideoSwapped, IsCaught) {
  const auto [stored_as, asked] = GetParam();
  for (source how : {source::track_matrix, source::orientation_message}) {
    const fs::path dir = scratch(name_of(how));
    const std::string video = make_video(dir, landscape, stored_as, asked, how);
    for (const char *renderer : {"gl", "cairo"}) {
      const shown s = view(dir, video, renderer);
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      ASSERT_EQ(s.output.width, landscape.width);
      const comparison result = compare(s.output, landscape, whole(landscape));
      EXPECT_GT(result.mismatched, result.checked / 4) << renderer << ", " << name_of(how);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SixAndEightFiveAndSeven, VideoSwapped,
                         ::testing::Values(std::pair{6, 8}, std::pair{8, 6}, std::pair{5, 7},
                                           std::pair{7, 5}),
                         [](const auto &test) {
                           return "stored" + std::to_string(test.param.first) + "_asked" +
                                  std::to_string(test.param.second);
                         });

// Both present, and they disagree: the message in the stream wins over the
// track matrix, in the viewer as in the ffmpeg program.
TEST(BothPresent, TheFramesMessageWins) {
  for (const auto &[value, track] : {std::pair{6, 8}, std::pair{7, 5}}) {
    const fs::path dir = scratch(std::to_string(value));
    const image frame = stored(landscape.upright(), value);
    const std::string with_message = dir / "message.mp4", video = dir / "video.mp4";
    encode(frame, with_message, 3, message_filter(value));
    with_track_matrix(with_message, video, matrix_for(track, frame.width, frame.height));
    for (const char *renderer : {"gl", "cairo"}) {
      const shown s = view(dir, video, renderer);
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(upright(s.output, landscape)) << renderer << ", orientation " << value;
    }
    const shown peer = ffmpeg_shows(dir, video);
    ASSERT_EQ(peer.run.status, 0) << peer.run.errors;
    EXPECT_TRUE(upright(peer.output, landscape)) << "the ffmpeg program, orientation " << value;
  }
}

// The guide's libav recipe on the same videos: for every frame, the later
// ones included, the orientation asked for, by track matrix, by message, and
// by the message where both disagree; and M in the points reading, y down,
// sends the stored row 0 and column 0 to the sides EXIF's definition names.
struct recipe_case {
  int stored_as, asked;
  source how;
  int track; // a track matrix added to a message video, or 0
};

// Where the middle of the stored row 0 (0, -1) and of column 0 (-1, 0) go,
// by EXIF's definition: the side each lies at, y down.
const int row0_at[9][2] = {{0, 0},  {0, -1}, {0, -1}, {0, 1}, {0, 1},
                           {-1, 0}, {1, 0},  {1, 0},  {-1, 0}};
const int column0_at[9][2] = {{0, 0},  {-1, 0}, {1, 0}, {1, 0}, {-1, 0},
                              {0, -1}, {0, -1}, {0, 1}, {0, 1}};

// The guide's libav recipe as a program, run on 'video': what it printed,
// a line per frame, and its exit status.
TEST(LibavRecipe, EveryFrameAsAskedAndUprightByDefinition) {
  std::vector<recipe_case> cases;
  for (int value = 1; value <= 8; ++value) {
    cases.push_back({value, value, source::track_matrix, 0});
    cases.push_back({value, value, source::orientation_message, 0});
  }
  cases.push_back({6, 6, source::orientation_message, 8});
  cases.push_back({7, 7, source::orientation_message, 5});
  for (const recipe_case &c : cases) {
    const std::string name =
        std::string(name_of(c.how)) + "_" + std::to_string(c.asked) + "_" + std::to_string(c.track);
    const fs::path dir = scratch(name);
    std::string video = make_video(dir, landscape, c.stored_as, c.asked, c.how);
    if (c.track != 0) {
      const image frame = stored(landscape.upright(), c.stored_as);
      const std::string both = dir / "both.mp4";
      with_track_matrix(video, both, matrix_for(c.track, frame.width, frame.height));
      video = both;
    }
    const run_result r = run_libav_recipe(dir, video);
    ASSERT_EQ(r.status, 0) << name << ": " << r.errors;
    std::istringstream lines(r.errors);
    int frames = 0;
    for (std::string line; std::getline(lines, line); ++frames) {
      std::string words_of_line = line;
      std::replace_if(
          words_of_line.begin(), words_of_line.end(), [](char k) { return k == ',' || k == ';'; },
          ' ');
      std::istringstream numbers(words_of_line);
      int orientation = 0;
      double m[9];
      numbers >> orientation;
      for (double &entry : m) {
        numbers >> entry;
      }
      ASSERT_FALSE(numbers.fail()) << name << ", frame " << frames << ": " << line;
      EXPECT_EQ(orientation, c.asked) << name << ", frame " << frames;
      // M (x, y, 1) for the middles of row 0 and column 0.
      const double row0[2] = {-m[1] + m[2], -m[4] + m[5]};
      const double column0[2] = {-m[0] + m[2], -m[3] + m[5]};
      EXPECT_TRUE(row0[0] == row0_at[c.asked][0] && row0[1] == row0_at[c.asked][1] &&
                  column0[0] == column0_at[c.asked][0] && column0[1] == column0_at[c.asked][1])
          << name << ", frame " << frames << ": " << line;
    }
    EXPECT_EQ(frames, 3) << name;
  }
}

// How long a message holds, under H.264's rules, in a video of six
// frames, each stored as its digit in 'stored' says (all of one size),
// with the messages written into access units 0 and 3. In MP4 the viewer
// seeks to the IDR picture and decodes forward; the raw stream has no
// times, and it decodes from frame 0, through any IDR picture on the way.
struct lifetime_case {
  const char *name;
  const char *stored;
  written_message at_0, at_3;
  bool idr_at_3 = false; // a new coded video sequence from frame 3
  // libav's side data shows it, so the guide's libav recipe follows it too:
  // the cancel flag and a period of 0 never reach the side data.
  bool in_side_data = true;
};
void PrintTo(const lifetime_case &c, std::ostream *out) { *out << c.name; }

const lifetime_case lifetime_cases[] = {
    // Until the next picture with a message: the second replaces the first.
    {"replaced", "666888", {6}, {8}},
    // The cancel flag ends the first: frames 3-5 are shown as stored.
    {"cancelled", "333111", {3}, {0, true}, false, false},
    // A repetition period of 0: frame 0 only.
    {"period_0", "311111", {3, false, 0}, {}, false, false},
    // Held over frames without a message of their own.
    {"held", "222222", {2}, {}},
    // Until a new coded video sequence begins.
    {"new_sequence", "333111", {3}, {}, true},
};

class Lifetime : public ::testing::TestWithParam<lifetime_case> {};

// Each frame of case 'c' shown upright by the viewer, for both inputs and
// renderers, and read as stored by the libav recipe where it can.
void shows_each_frame_upright(const lifetime_case &c) {
  const fs::path dir = scratch();
  std::vector<image> frames(6);
  for (int n = 0; n < 6; ++n) {
    frames[static_cast<std::size_t>(n)] = marked_frames(landscape, c.stored[n] - '0', 1, n)[0];
  }
  // An access unit delimiter opens each access unit, and the message goes
  // right after it.
  const std::string plain = dir / "plain.h264", raw = dir / "video.h264", video = dir / "video.mp4";
  encode_frames(frames, plain,
                {"-x264-params", std::string("aud=1:bframes=0:scenecut=0:keyint=") +
                                     (c.idr_at_3 ? "3:min-keyint=3" : "250")});
  const std::vector<std::uint8_t> in = read_bytes(plain);
  std::vector<std::uint8_t> out;
  int unit = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    if (i >= 4 && in[i - 4] == 0 && in[i - 3] == 0 && in[i - 2] == 1 && in[i - 1] == 9) {
      const written_message &m = unit == 0 ? c.at_0 : c.at_3;
      if ((unit == 0 || unit == 3) && (m.value != 0 || m.cancel)) {
        const std::vector<std::uint8_t> sei = sei_unit(m);
        out.insert(out.end(), sei.begin(), sei.end());
      }
      ++unit;
    }
  }
  ASSERT_EQ(unit, 6);
  write_file(raw, out);
  const run_result r = run_program({ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-framerate",
                                    "5", "-f", "h264", "-i", raw, "-c", "copy", video},
                                   dir / "mux.txt");
  ASSERT_EQ(r.status, 0) << r.errors;
  if (c.in_side_data) {
    std::vector<int> want(6);
    for (std::size_t n = 0; n < want.size(); ++n) {
      want[n] = c.stored[n] - '0';
    }
    EXPECT_EQ(recipe_orientations(dir, video), want) << "the guide's libav recipe";
  }
  for (const std::string &input : {video, raw}) {
    for (const char *renderer : {"gl", "cairo"}) {
      for (const int n : {0, 1, 3, 4}) {
        const shown s = view(dir, input, renderer, {"--frame", std::to_string(n)});
        ASSERT_EQ(s.run.status, 0) << s.run.errors;
        EXPECT_EQ(s.run.errors, "");
        EXPECT_TRUE(upright(s.output, landscape.of_frame(n)))
            << fs::path(input).extension() << ", " << renderer << ", frame " << n;
      }
    }
  }
}

TEST_P(Lifetime, FollowsTheRulesOfH264) { shows_each_frame_upright(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SixFrames, Lifetime, ::testing::ValuesIn(lifetime_cases),
                         [](const auto &test) { return std::string(test.param.name); });

// The rule of how long a message holds, as the guide quotes it from H.264
// (ITU-T H.264, D.2.27, which is not on this machine): each quoted sentence
// read for what it states, a sentence of another form refused.
struct quoted_rule {
  int cancel_bit = -1;     // the cancel flag's value that ends earlier messages
  int single_period = -1;  // the period of a message for its own picture only
  int lasting_period = -1; // the period of a message that persists
  bool ends_at_new_sequence = false, ends_at_next_message = false;
  std::vector<std::string> unread; // what no pattern below reads
};

// The block quotes after the guide's "D.2.27", each as one line: "> " and
// the line breaks dropped, a list item's "- " kept.
std::vector<std::string> quoted_sentences() {
  std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orientations.md");
  std::vector<std::string> quotes;
  bool after = false, inside = false;
  for (std::string line; std::getline(in, line);) {
    after = after || line.find("D.2.27") != std::string::npos;
    if (after && line.rfind('>', 0) == 0) {
      const std::string words = std::regex_replace(line.substr(1), std::regex("^\\s+"), "");
      if (!inside) {
        quotes.emplace_back();
      }
      quotes.back() += (quotes.back().empty() ? "" : " ") + words;
      inside = true;
    } else if (after && line.empty()) {
      inside = false;
    } else if (after && !quotes.empty()) {
      break;
    }
  }
  return quotes;
}

quoted_rule read_rule(const std::vector<std::string> &quotes) {
  static const std::regex cancel(
      "display_orientation_cancel_flag equal to ([01]) indicates that the SEI message cancels the "
      "persistence of any previous display orientation SEI message in output order\\.");
  static const std::regex single(
      "display_orientation_repetition_period equal to ([0-9]+) specifies that the display "
      "orientation SEI message applies to the current decoded picture only\\.");
  static const std::regex lasting(
      "display_orientation_repetition_period equal to ([0-9]+) specifies that the display "
      "orientation SEI message persists in output order until any of the following conditions "
      "are true: - (.*)");
  quoted_rule rule;
  for (const std::string &quote : quotes) {
    std::smatch m;
    if (std::regex_match(quote, m, cancel)) {
      rule.cancel_bit = std::stoi(m[1]);
    } else if (std::regex_match(quote, m, single)) {
      rule.single_period = std::stoi(m[1]);
    } else if (std::regex_match(quote, m, lasting)) {
      rule.lasting_period = std::stoi(m[1]);
      const std::string conditions = m[2];
      static const std::regex item(" - ");
      for (auto it = std::sregex_token_iterator(conditions.begin(), conditions.end(), item, -1);
           it != std::sregex_token_iterator(); ++it) {
        const std::string condition = *it;
        if (condition == "A new coded video sequence begins.") {
          rule.ends_at_new_sequence = true;
        } else if (condition == "A picture in an access unit containing a display orientation "
                                "SEI message is output having PicOrderCnt( ) greater than "
                                "PicOrderCnt( CurrPic ).") {
          rule.ends_at_next_message = true;
        } else {
          rule.unread.push_back(condition);
        }
      }
    } else {
      rule.unread.push_back(quote);
    }
  }
  return rule;
}

// What the rule shows each of six frames as (no reordering, so output order
// is decoding order), with messages in access units 0 and 3 and a new coded
// video sequence at 3 or not: the orientation of the message that holds,
// or 1. A message that nothing in the rule ends holds on, even past a later
// one.
std::string rule_shows(const quoted_rule &rule, const written_message &at_0,
                       const written_message &at_3, bool idr_at_3) {
  std::string shows;
  const written_message *holding = nullptr;
  int held_from = -1;
  for (int n = 0; n < 6; ++n) {
    const written_message *arrived = n == 0 ? &at_0 : n == 3 ? &at_3 : nullptr;
    if (n == 3 && idr_at_3 && rule.ends_at_new_sequence) {
      holding = nullptr;
    }
    if (arrived != nullptr && (arrived->value != 0 || arrived->cancel)) {
      if ((arrived->cancel ? 1 : 0) == rule.cancel_bit) {
        holding = nullptr;
      } else if (holding == nullptr || rule.ends_at_next_message) {
        holding = arrived, held_from = n;
      }
    }
    shows += std::to_string(holding != nullptr ? holding->value : 1);
    if (holding != nullptr && holding->period == static_cast<unsigned>(rule.single_period) &&
        held_from == n) {
      holding = nullptr;
    }
  }
  return shows;
}

// Each sentence checked by what the viewer and the libav recipe do: a
// fixture for each, its frames stored as the rule, read from the guide,
// says they are shown, so that each is upright only if the viewer follows
// what the guide states.
TEST(Lifetime, IsWhatTheGuideQuotes) {
  const std::vector<std::string> quotes = quoted_sentences();
  ASSERT_EQ(quotes.size(), 3U) << "the guide quotes the rule in three sentences";
  const quoted_rule rule = read_rule(quotes);
  for (const std::string &unread : rule.unread) {
    ADD_FAILURE() << "the guide's quote states no rule read here: " << unread;
  }
  ASSERT_GE(rule.cancel_bit, 0) << "no quote of the cancel flag";
  ASSERT_GE(rule.single_period, 0) << "no quote of the period for one picture";
  ASSERT_GE(rule.lasting_period, 0) << "no quote of the period that persists";
  const auto lasting = static_cast<unsigned>(rule.lasting_period);
  // The message in access unit 3 that the cancel sentence says cancels;
  // one with the other bit is a message of its own, for the same value.
  const written_message cancelling =
      rule.cancel_bit == 1 ? written_message{0, true} : written_message{3, false, lasting};
  struct fixture {
    const char *name;
    written_message at_0, at_3;
    bool idr_at_3;
    bool in_side_data;
  };
  const fixture fixtures[] = {
      {"cancel", {3, false, lasting}, cancelling, false, false},
      {"single", {3, false, static_cast<unsigned>(rule.single_period)}, {}, false, false},
      {"new_sequence", {3, false, lasting}, {}, true, true},
      {"next_message", {6, false, lasting}, {8, false, lasting}, false, true},
  };
  for (const fixture &f : fixtures) {
    const std::string stored = rule_shows(rule, f.at_0, f.at_3, f.idr_at_3);
    SCOPED_TRACE(std::string(f.name) + ", frames stored as " + stored);
    shows_each_frame_upright({f.name, stored.c_str(), f.at_0, f.at_3, f.idr_at_3, f.in_side_data});
  }
}

// The reading, and what it predicts, on sentences of the other meaning:
// each changed sentence changes the frames the rule shows, so a fixture
// made from it fails on the viewer.
TEST(Lifetime, ReadingOfTheQuoteTellsEachChange) {
  const std::vector<std::string> quotes = quoted_sentences();
  ASSERT_EQ(quotes.size(), 3U);
  const quoted_rule rule = read_rule(quotes);
  ASSERT_TRUE(rule.unread.empty());
  const written_message first{3, false, static_cast<unsigned>(rule.lasting_period)};
  EXPECT_EQ(rule_shows(rule, first, {0, true}, false), "333111");
  EXPECT_EQ(rule_shows(rule, first, {}, true), "333111");
  EXPECT_EQ(rule_shows(rule, {3, false, static_cast<unsigned>(rule.single_period)}, {}, false),
            "311111");
  EXPECT_EQ(rule_shows(rule, {6, false, 1}, {8, false, 1}, false), "666888");

  const auto changed = [&](std::size_t which, const std::string &from, const std::string &to) {
    std::vector<std::string> other = quotes;
    const auto at = other[which].find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
      other[which].replace(at, from.size(), to);
    }
    return read_rule(other);
  };
  EXPECT_EQ(changed(0, "equal to 1", "equal to 0").cancel_bit, 0);
  EXPECT_EQ(changed(1, "equal to 0", "equal to 1").single_period, 1);
  EXPECT_FALSE(changed(2, " - A new coded video sequence begins.", "").ends_at_new_sequence);
  EXPECT_EQ(rule_shows(changed(2, " - A new coded video sequence begins.", ""), first, {}, true),
            "333333");
  EXPECT_EQ(changed(1, "current decoded picture only", "following pictures").unread.size(), 1U);
  EXPECT_EQ(changed(2, "output order", "decoding order").unread.size(), 1U);
}

// A video is told from a JPEG by its content, never by its name.
TEST(Input, IsToldByItsContent) {
  const fs::path dir = scratch();
  const std::string video = make_video(dir, portrait, 6, 6, source::track_matrix, 1);
  const std::string video_named_jpeg = dir / "video.jpg", jpeg_named_video = dir / "photo.mp4";
  fs::copy_file(video, video_named_jpeg);
  write_file(jpeg_named_video, jpeg(stored(portrait.upright(), 6), 6));
  for (const std::string &input : {video_named_jpeg, jpeg_named_video}) {
    const shown s = view(dir, input, "cairo");
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_EQ(s.run.errors, "");
    EXPECT_TRUE(upright(s.output, portrait)) << input;
  }
}

// A later frame: --frame picks it, and it is upright too. Each frame
// carries its number, so frame 0 shown for frame 2 fails.
TEST(Frame, ALaterOneIsShown) {
  for (source how : {source::track_matrix, source::orientation_message}) {
    const fs::path dir = scratch(name_of(how));
    const std::string video = make_video(dir, portrait, 6, 6, how);
    for (const char *renderer : {"gl", "cairo"}) {
      const shown s = view(dir, video, renderer, {"--frame", "2"});
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(upright(s.output, portrait.of_frame(2))) << renderer << ", " << name_of(how);
      // The control: frame 2 is not frame 0.
      EXPECT_FALSE(upright(s.output, portrait)) << renderer << ", " << name_of(how);
    }
  }
}

// The viewer seeks to the IDR picture at or before the frame and decodes
// from there: a moving, lossy 4:4:4 picture with B-frames (decoding order
// is not presentation order) and an IDR every 25 frames. What it shows is
// what decoding from frame 0 shows, pixel for pixel, and not its neighbour.
TEST(Frame, SeekingShowsThePixelsOfDecodingFromTheStart) {
  const fs::path dir = scratch();
  const std::string video = dir / "moving.mp4";
  const run_result made = run_program(
      {ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
       "testsrc2=size=160x96:rate=25", "-frames:v", "60", "-c:v", "libx264", "-pix_fmt", "yuv444p",
       "-x264-params", "keyint=25:min-keyint=25:scenecut=0:bframes=3", video},
      dir / "made.txt");
  ASSERT_EQ(made.status, 0) << made.errors;
  for (const int n : {1, 25, 37, 59}) {
    const image from_start = ffmpeg_frame(dir, video, n);
    for (const char *renderer : {"gl", "cairo"}) {
      const shown s = view(dir, video, renderer, {"--frame", std::to_string(n)});
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(same_pixels(s.output, from_start, 2)) << renderer << ", frame " << n;
      EXPECT_FALSE(same_pixels(s.output, ffmpeg_frame(dir, video, n - 1), 2))
          << renderer << ", frame " << n << " against frame " << n - 1;
    }
  }
}

// Two parts joined, each with its own display orientation message in its
// first access unit: a frame of each part is upright, the second one found
// by a seek past the whole first part. The second message replaces the
// first.
TEST(Message, ALaterOneReplacesTheFirst) {
  const fs::path dir = scratch();
  const std::string first = dir / "first.mp4", second = dir / "second.mp4",
                    list = dir / "parts.txt", joined = dir / "joined.mp4";
  encode_frames(marked_frames(landscape, 3, 3, 0), first, message_filter(3));
  encode_frames(marked_frames(landscape, 2, 3, 3), second, message_filter(2));
  std::ofstream(list) << "file '" << first << "'\nfile '" << second << "'\n";
  const run_result r = run_program({ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "concat",
                                    "-safe", "0", "-i", list, "-c", "copy", joined},
                                   dir / "concat.txt");
  ASSERT_EQ(r.status, 0) << r.errors;
  for (const int n : {1, 5}) {
    for (const char *renderer : {"gl", "cairo"}) {
      const shown s = view(dir, joined, renderer, {"--frame", std::to_string(n)});
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(upright(s.output, landscape.of_frame(n))) << renderer << ", frame " << n;
    }
  }
}

// How long the message holds, under H.264's rules, as Debian 12's
// h264_metadata writes it: with a repetition period of 1, in the first
// access unit and, out of place after the picture's slice, in each later
// keyframe's. So the first one holds until a new coded video sequence
// begins at the next IDR picture (here every third frame), and the others
// count for nothing. Frames 0-2 are stored as 6 and shown by the message;
// frames 3-5, stored as 8, by the track matrix.
TEST(Message, HoldsUntilANewCodedVideoSequence) {
  const fs::path dir = scratch();
  const std::string with_message = dir / "message.mp4", video = dir / "video.mp4";
  std::vector<image> frames = marked_frames(portrait, 6, 3);
  for (const image &later : marked_frames(portrait, 8, 3, 3)) {
    frames.push_back(later);
  }
  std::vector<std::string> extra{"-x264-params", "keyint=3:min-keyint=3:scenecut=0"};
  for (const std::string &word : message_filter(6)) {
    extra.push_back(word);
  }
  encode_frames(frames, with_message, extra);
  with_track_matrix(with_message, video, matrix_for(8, frames[0].width, frames[0].height));
  for (const char *renderer : {"gl", "cairo"}) {
    for (const int n : {1, 2, 4}) {
      const shown s = view(dir, video, renderer, {"--frame", std::to_string(n)});
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(upright(s.output, portrait.of_frame(n))) << renderer << ", frame " << n;
    }
  }
  // The ffmpeg program (Debian 12's, 5.1) applies the message to frame 0
  // only, and the track matrix to the later frames: frame 1 comes out
  // wrong. Every frame is written, as its autorotation turns it (a select
  // filter would count again from 0 where the turn changes). This fails if
  // that changes.
  const run_result r = run_program({ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", video,
                                    "-vsync", "passthrough", dir / "ffmpeg-%d.png"},
                                   dir / "ffmpeg.txt");
  ASSERT_EQ(r.status, 0) << r.errors;
  for (const auto &[n, right] : {std::pair{0, true}, std::pair{1, false}, std::pair{4, true}}) {
    const image peer = read_png(dir / ("ffmpeg-" + std::to_string(n + 1) + ".png"));
    EXPECT_EQ(static_cast<bool>(upright(peer, portrait.of_frame(n))), right)
        << "the ffmpeg program, frame " << n;
  }
}

// Anamorphic: 120x90 stored for a 160x90 display (sample aspect ratio 4:3).
// Shown at its display shape, and fitted by its display aspect ratio, 16:9:
// the stored 4:3 would need no scale at all in a 4:3 frame. Tall pixels
// too: 160x90 stored for a 160x120 display (3:4), whose display height is
// not the stored one. And a raw H.264 stream, with no container to say it:
// the sample aspect ratio is in its SPS only.
struct anamorphic_case {
  const char *name;
  const char *renderer;
  const char *target; // or none
  geometry expected;
  int value;
  bool tall = false; // 3:4 rather than 4:3
  bool raw = false;  // a raw H.264 stream: only its SPS says 4:3
};
void PrintTo(const anamorphic_case &c, std::ostream *out) { *out << c.name; }

const pattern widescreen{160, 90, 10};
const pattern widescreen_turned{90, 160, 10};
const pattern four_three{160, 120, 10};
const pattern four_three_turned{120, 160, 10};

const anamorphic_case anamorphic_cases[] = {
    {"display_shape_lookup", "gl", nullptr, whole(widescreen), 1},
    {"display_shape_points", "cairo", nullptr, whole(widescreen), 1},
    {"display_shape_turned_lookup", "gl", nullptr, whole(widescreen_turned), 6},
    {"display_shape_turned_points", "cairo", nullptr, whole(widescreen_turned), 6},
    // As the photo fit tests: 16:9 into 4:3, x scaled by 0.75.
    {"into_4_3_points", "cairo", "160x120", {{20, 0, 140, 120}, {0, 0, 160, 90}}, 1},
    {"into_4_3_lookup", "gl", "160x120", {{0, 0, 160, 120}, {20, 0, 140, 90}}, 1},
    {"turned_into_4_3_points", "cairo", "160x120", {{46.25, 0, 113.75, 120}, {0, 0, 90, 160}}, 6},
    {"turned_into_4_3_lookup", "gl", "160x120", {{0, 0, 160, 120}, {0, 46.25, 90, 113.75}}, 6},
    {"tall_pixels_lookup", "gl", nullptr, whole(four_three), 1, true},
    {"tall_pixels_points", "cairo", nullptr, whole(four_three), 1, true},
    {"tall_pixels_turned_lookup", "gl", nullptr, whole(four_three_turned), 6, true},
    {"tall_pixels_turned_points", "cairo", nullptr, whole(four_three_turned), 6, true},
    {"raw_stream_lookup", "gl", nullptr, whole(widescreen), 1, false, true},
    {"raw_stream_points", "cairo", nullptr, whole(widescreen), 1, false, true},
};

class Anamorphic : public ::testing::TestWithParam<anamorphic_case> {};

TEST_P(Anamorphic, IsShownAtItsDisplayAspectRatio) {
  const anamorphic_case &c = GetParam();
  const pattern &p = c.tall ? (c.value == 1 ? four_three : four_three_turned)
                            : (c.value == 1 ? widescreen : widescreen_turned);
  // The upright display picture as stored, squeezed to 3/4 of its width
  // (or of its height, for tall pixels).
  const image display = stored(p.upright(), c.value);
  image squeezed{c.tall ? display.width : display.width * 3 / 4,
                 c.tall ? display.height * 3 / 4 : display.height,
                 {}};
  for (int y = 0; y < squeezed.height; ++y) {
    for (int x = 0; x < squeezed.width; ++x) {
      for (int v : c.tall ? display.at(x, y * 4 / 3 + 1) : display.at(x * 4 / 3 + 1, y)) {
        squeezed.pixels.push_back(static_cast<std::uint8_t>(v));
      }
    }
  }
  const fs::path dir = scratch();
  const std::string plain = dir / "plain.mp4", video = dir / (c.raw ? "video.h264" : "video.mp4");
  if (c.raw) {
    encode(squeezed, video, 2, {"-vf", "setsar=4/3"});
  } else {
    encode(squeezed, plain, 2, {"-vf", c.tall ? "setsar=3/4" : "setsar=4/3"});
    with_track_matrix(plain, video, matrix_for(c.value, squeezed.width, squeezed.height));
  }
  std::vector<std::string> options;
  if (c.target != nullptr) {
    options = {"--target", c.target, "--fit"};
  }
  const shown s = view(dir, video, c.renderer, options);
  ASSERT_EQ(s.run.status, 0) << s.run.errors;
  if (c.target == nullptr) {
    ASSERT_EQ(s.output.width, p.width);
    ASSERT_EQ(s.output.height, p.height);
  }
  const comparison result = compare(s.output, p, c.expected);
  EXPECT_GT(result.checked, result.blocks / 4);
  EXPECT_EQ(result.mismatched, 0) << result.first_mismatches;
}

INSTANTIATE_TEST_SUITE_P(NonSquarePixels, Anamorphic, ::testing::ValuesIn(anamorphic_cases),
                         [](const auto &test) { return std::string(test.param.name); });

// A display that turns what it is given by D counter-clockwise: the output,
// turned so, is the upright picture, for every D and every orientation.
image turned_counter_clockwise(const image &in, int degrees) {
  image out = in;
  for (int turn = 0; turn < degrees / 90; ++turn) {
    image next{out.height, out.width, {}};
    next.pixels.resize(out.pixels.size());
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        // A quarter turn counter-clockwise takes the top right corner to the
        // top left: (x, y) to (y, width - 1 - x).
        const auto to =
            (static_cast<std::size_t>(out.width - 1 - x) * static_cast<std::size_t>(next.width) +
             static_cast<std::size_t>(y)) *
            3;
        const rgb colour = out.at(x, y);
        for (std::size_t k = 0; k < 3; ++k) {
          next.pixels[to + k] = static_cast<std::uint8_t>(colour[k]);
        }
      }
    }
    out = next;
  }
  return out;
}

class DisplayRotation : public ::testing::TestWithParam<int> {};

TEST_P(DisplayRotation, TurnedByTheDisplayItIsUpright) {
  const int degrees = GetParam();
  for (int value = 1; value <= 8; ++value) {
    const fs::path dir = scratch(std::to_string(value));
    const std::string photo = dir / "photo.jpg";
    write_file(photo, jpeg(stored(landscape.upright(), value), value));
    for (const char *renderer : {"gl", "cairo"}) {
      const shown s = view(dir, photo, renderer, {"--display-rotation", std::to_string(degrees)});
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_TRUE(upright(turned_counter_clockwise(s.output, degrees), landscape))
          << renderer << ", orientation " << value;
      // The same output turned the other way round is not upright: the
      // comparison sees the direction.
      if (degrees == 90 || degrees == 270) {
        EXPECT_FALSE(upright(turned_counter_clockwise(s.output, 360 - degrees), landscape))
            << renderer << ", orientation " << value;
      }
    }
  }
  // A video, by its track matrix, on such a display.
  const fs::path dir = scratch("video");
  const std::string video = make_video(dir, portrait, 7, 7, source::track_matrix, 1);
  for (const char *renderer : {"gl", "cairo"}) {
    const shown s = view(dir, video, renderer, {"--display-rotation", std::to_string(degrees)});
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_TRUE(upright(turned_counter_clockwise(s.output, degrees), portrait)) << renderer;
  }
}

// With a fit, into an output of the panel's shape as handed to the display:
// turned by the display, the 16:9 picture fills the 16:9 panel exactly. The
// ratio passed is inverted where the turn and to_degrees disagree about a
// quarter turn, as the guide's recipe says.
TEST(DisplayRotationFit, FillsThePanel) {
  const pattern p{160, 90, 10};
  for (const auto &[degrees, target] : {std::pair{90, "90x160"}, std::pair{180, "160x90"}}) {
    for (int value = 1; value <= 8; ++value) {
      const fs::path dir = scratch(std::to_string(degrees) + "_" + std::to_string(value));
      const std::string photo = dir / "photo.jpg";
      write_file(photo, jpeg(stored(p.upright(), value), value));
      for (const char *renderer : {"gl", "cairo"}) {
        const shown s =
            view(dir, photo, renderer,
                 {"--display-rotation", std::to_string(degrees), "--target", target, "--fit"});
        ASSERT_EQ(s.run.status, 0) << s.run.errors;
        EXPECT_TRUE(upright(turned_counter_clockwise(s.output, degrees), p))
            << renderer << ", orientation " << value << ", display " << degrees;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachQuarter, DisplayRotation, ::testing::Values(0, 90, 180, 270),
                         [](const auto &test) { return "ccw" + std::to_string(test.param); });

// The guide's vocabulary table, one column of it by name.
std::map<int, std::string> guide_column(const std::string &name) {
  return orvane_vocabulary::column_by_value(orvane_vocabulary::vocabulary_table(), name);
}

// GStreamer's videoflip, told the guide's image-orientation tag for the
// frames as stored, must show them upright.
TEST(GStreamer, VideoflipAppliesTheGuidesTags) {
  const auto tags = guide_column("GStreamer");
  ASSERT_EQ(tags.size(), 8U) << "no GStreamer column in the guide's vocabulary table";
  for (const auto &[value, tag] : tags) {
    const fs::path dir = scratch(std::to_string(value));
    const std::string in = dir / "stored.png", out = dir / "shown.png";
    write_png(in, stored(landscape.upright(), value));
    const run_result r = run_program({ORVANE_GST_LAUNCH, "-q", "filesrc", "location=" + in, "!",
                                      "pngdec", "!", "taginject", "tags=image-orientation=" + tag,
                                      "!", "videoflip", "video-direction=auto", "!", "videoconvert",
                                      "!", "pngenc", "!", "filesink", "location=" + out},
                                     dir / "gst.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(upright(read_png(out), landscape)) << "orientation " << value << ", " << tag;
  }
}

// The rotate tag counts clockwise (the guide's column): rotate=90 is a
// portrait phone video. The known fault of Debian 12's ffmpeg program (5.1):
// given -metadata:s:v rotate=R, it writes the track matrix of a turn by R
// counter-clockwise, av_display_rotation_get's direction, so that 90 and
// 270 come out the other way round. This fails if that changes.
TEST(FfmpegProgram, WritesTheRotateTagCounterClockwise) {
  const auto tags = guide_column("rotate tag");
  const std::map<int, int> other_way{{3, 3}, {6, 8}, {8, 6}};
  for (const auto &[value, opposite] : other_way) {
    const std::string &rotate = tags.at(value);
    for (const int stored_as : {value, opposite}) {
      const fs::path dir = scratch(std::to_string(value) + "_" + std::to_string(stored_as));
      const std::string plain = dir / "plain.mp4", video = dir / "video.mp4";
      encode(stored(landscape.upright(), stored_as), plain, 1);
      // The tag is written as a matrix when the stream is copied.
      const run_result tagged =
          run_program({ORVANE_FFMPEG, "-nostdin", "-v", "error", "-i", plain, "-c", "copy",
                       "-metadata:s:v", "rotate=" + rotate, video},
                      dir / "ffmpeg.txt");
      ASSERT_EQ(tagged.status, 0) << tagged.errors;
      const shown s = view(dir, video, "cairo");
      ASSERT_EQ(s.run.status, 0) << s.run.errors;
      EXPECT_EQ(static_cast<bool>(upright(s.output, landscape)), stored_as == opposite)
          << "rotate=" << rotate << ", frames stored as " << stored_as;
    }
  }
}

// GStreamer's MP4 demuxer turns the track matrix into an image-orientation
// tag, and videoflip would apply that. For each track-matrix video its tag
// must be the guide's, except for its known fault: Debian 12's qtdemux
// (1.22) gives no tag for orientation 7, so 7 is shown as stored, with the
// wrong shape. This fails if that changes.
TEST(GStreamer, QtdemuxTagsTheTrackMatrixAsTheGuide) {
  const auto tags = guide_column("GStreamer");
  ASSERT_EQ(tags.size(), 8U) << "no GStreamer column in the guide's vocabulary table";
  for (const auto &[value, tag] : tags) {
    const fs::path dir = scratch(std::to_string(value));
    const std::string video = make_video(dir, landscape, value, value, source::track_matrix, 1);
    // gst-launch prints the tags it sees; read in the C locale.
    const run_result r =
        run_program({"env", "-u", "LANGUAGE", "LC_ALL=C", ORVANE_GST_LAUNCH, "-t", "filesrc",
                     "location=" + video, "!", "qtdemux", "name=demuxer", "demuxer.video_0", "!",
                     "queue", "!", "fakesink"},
                    dir / "gst.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string label = "image orientation: ";
    const auto at = r.errors.find(label);
    // No tag: shown as stored.
    const std::string found =
        at == std::string::npos
            ? "rotate-0"
            : r.errors.substr(at + label.size(), r.errors.find('\n', at) - at - label.size());
    EXPECT_EQ(found, value == orvane_test::qtdemux_untagged_orientation ? "rotate-0" : tag)
        << "orientation " << value;
  }
}

// What other players show on the same 32 videos (both shapes, every
// orientation, by track matrix and by display orientation message), counted
// as the guide's peers table gives it: the ffmpeg program's frame 0, mpv 0.35, and GStreamer's
// qtdemux, avdec_h264 and videoflip video-direction=auto. mpv takes the first frame through its
// image output; GStreamer's first frame is pngenc's snapshot.
image peer_shows(const std::string &peer, const fs::path &dir, const std::string &video) {
  if (peer == "ffmpeg") {
    return ffmpeg_shows(dir, video).output;
  }
  if (peer == "mpv 0.35") {
    const run_result r = run_program({ORVANE_MPV, "--no-config", "--really-quiet", "--no-audio",
                                      "--vo=image", "--vo-image-format=png",
                                      "--vo-image-outdir=" + dir.string(), "--frames=1", video},
                                     dir / "mpv.txt");
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.status == 0 ? read_png(dir / "00000001.png") : image{};
  }
  const std::string out = dir / "gst.png";
  const run_result r =
      run_program({ORVANE_GST_LAUNCH, "-q", "filesrc", "location=" + video, "!", "qtdemux", "!",
                   "avdec_h264", "!", "videoflip", "video-direction=auto", "!", "videoconvert", "!",
                   "pngenc", "snapshot=true", "!", "filesink", "location=" + out},
                  dir / "gst.txt");
  EXPECT_EQ(r.status, 0) << r.errors;
  return r.status == 0 ? read_png(out) : image{};
}

TEST(Peers, ShowAsTheGuidesTableCounts) {
  const std::vector<std::string> peers{"ffmpeg", "mpv 0.35",
                                       "GStreamer `qtdemux ! avdec_h264 ! videoflip "
                                       "video-direction=auto`"};
  for (const std::string &peer : peers) {
    const auto row = orvane_vocabulary::guide_row("| peer |", "peer", peer);
    ASSERT_FALSE(row.empty()) << "no row for " << peer << " in the guide's peers table";
    for (source how : {source::track_matrix, source::orientation_message}) {
      int shown_upright = 0;
      std::string wrong;
      for (const video_case &c : video_cases()) {
        if (c.how != how) {
          continue;
        }
        const pattern &p = std::string(c.shape) == "landscape" ? landscape : portrait;
        const fs::path dir = scratch(std::string(c.shape) + std::to_string(c.value));
        const std::string video = make_video(dir, p, c.value, c.value, how);
        const bool ok = upright(peer_shows(peer, dir, video), p);
        shown_upright += ok ? 1 : 0;
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // inside std::string's operator+ on a literal before a temporary.
        if (!ok) {
          wrong += ' ';
          wrong += c.shape;
          wrong += '-';
          wrong += std::to_string(c.value);
        }
      }
      const std::string column = how == source::track_matrix ? "track matrix" : "message";
      EXPECT_EQ(row.at(column).substr(0, row.at(column).find(' ')),
                std::to_string(shown_upright) + "/16")
          << peer << ", by " << column << "; not upright:" << wrong;
    }
  }
}

// The libav recipe's orientation for each frame of 'video', as words.
// The known fault of the ffmpeg program (5.1) with a display orientation
// message: it turns only the frame that carried it. On a 5-frame video, frame
// 0 is upright, and frames 1 to 4 are as stored, stretched to frame 0's
// shape; with a track matrix beside the message, they are shown by the
// track matrix (here 8 for frames stored as 6: a half turn from upright).
// This fails if that changes.
TEST(FfmpegProgram, TurnsByTheMessageFrameZeroOnly) {
  for (const int track : {0, 8}) {
    const fs::path dir = scratch(std::to_string(track));
    const image frame = stored(landscape.upright(), 6);
    std::string video = dir / "message.mp4";
    encode(frame, video, 5, message_filter(6));
    if (track != 0) {
      const std::string both = dir / "both.mp4";
      with_track_matrix(video, both, matrix_for(track, frame.width, frame.height));
      video = both;
    }
    const run_result r = run_program(
        {ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", video, dir / "frame%d.png"},
        dir / "ffmpeg.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
    for (int n = 1; n <= 5; ++n) {
      const image shown = read_png(dir / ("frame" + std::to_string(n) + ".png"));
      ASSERT_EQ(shown.width, landscape.width) << "frame " << n - 1 << ", track " << track;
      ASSERT_EQ(shown.height, landscape.height) << "frame " << n - 1 << ", track " << track;
      if (n == 1) {
        EXPECT_TRUE(upright(shown, landscape)) << "frame 0, track " << track;
      } else if (track == 8) {
        EXPECT_TRUE(upright(stored(shown, 3), landscape)) << "frame " << n - 1;
      } else {
        const comparison c = compare(shown, landscape, whole(landscape));
        EXPECT_GT(c.mismatched, c.checked / 4) << "frame " << n - 1 << " is upright";
      }
    }
    // The viewer and the libav recipe hold the message for every frame.
    EXPECT_EQ(recipe_orientations(dir, video), std::vector<int>(5, 6)) << "track " << track;
  }
}

// What reaches a file, read back through the guide's libav recipe: the
// rotate tag on a stream copy only; a track matrix lost in a copy to
// Matroska, where a message inside the stream survives.
TEST(FfmpegProgram, WhatReachesTheFile) {
  const fs::path dir = scratch();
  const image frame = stored(landscape.upright(), 6);
  const std::string plain = dir / "plain.mp4", message = dir / "message.mp4";
  encode(frame, plain, 3);
  encode(frame, message, 3, message_filter(6));
  const std::string tracked = dir / "tracked.mp4";
  with_track_matrix(plain, tracked, matrix_for(6, frame.width, frame.height));
  struct step {
    const char *name;
    std::vector<std::string> options;
    std::string in, out;
    int orientation;
  };
  const std::vector<step> steps{
      // rotate=270 is written as the matrix of 6 (the fault above).
      {"rotate tag, stream copy",
       {"-c", "copy", "-metadata:s:v", "rotate=270"},
       plain,
       dir / "copied.mp4",
       6},
      {"rotate tag, re-encoded",
       {"-c:v", "libx264", "-metadata:s:v", "rotate=270"},
       plain,
       dir / "encoded.mp4",
       1},
      {"track matrix to Matroska", {"-c", "copy"}, tracked, dir / "tracked.mkv", 1},
      {"message to Matroska", {"-c", "copy"}, message, dir / "message.mkv", 6},
  };
  for (const step &t : steps) {
    std::vector<std::string> words{ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", t.in};
    words.insert(words.end(), t.options.begin(), t.options.end());
    words.push_back(t.out);
    const run_result r = run_program(words, dir / "ffmpeg.txt");
    ASSERT_EQ(r.status, 0) << t.name << ": " << r.errors;
    EXPECT_EQ(recipe_orientations(dir, t.out), std::vector<int>(3, t.orientation)) << t.name;
  }
  // And the track matrix was there before the copy.
  EXPECT_EQ(recipe_orientations(dir, tracked), std::vector<int>(3, 6));
}

// Matroska has no display matrix: FFmpeg's demuxer makes one of the
// projection's ProjectionPoseRoll, a turn counter-clockwise as
// av_display_rotation_get counts, which can say no mirror. Written here with
// mkvpropedit, read back through the libav recipe, and shown by the viewer.
TEST(Matroska, ProjectionPoseRollIsACounterClockwiseTurn) {
  for (const auto &[roll, value] : {std::pair{"90", 8}, std::pair{"-90", 6}, std::pair{"180", 3}}) {
    const fs::path dir = scratch(std::to_string(value));
    const image frame = stored(landscape.upright(), value);
    const std::string plain = dir / "plain.mp4", video = dir / "video.mkv";
    encode(frame, plain, 3);
    const run_result copied = run_program(
        {ORVANE_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", plain, "-c", "copy", video},
        dir / "ffmpeg.txt");
    ASSERT_EQ(copied.status, 0) << copied.errors;
    const run_result edited =
        run_program({ORVANE_MKVPROPEDIT, "-q", video, "--edit", "track:v1", "--set",
                     "projection-type=0", "--set", std::string("projection-pose-roll=") + roll},
                    dir / "mkvpropedit.txt");
    ASSERT_EQ(edited.status, 0) << edited.errors;
    EXPECT_EQ(recipe_orientations(dir, video), std::vector<int>(3, value)) << "roll " << roll;
    const shown s = view(dir, video, "cairo");
    ASSERT_EQ(s.run.status, 0) << s.run.errors;
    EXPECT_TRUE(upright(s.output, landscape)) << "roll " << roll;
  }
}

// Bad input: one line, a nonzero exit, no OUTPUT nor anything beside it.
struct bad_case {
  const char *name;
  const char *message;
};
void PrintTo(const bad_case &c, std::ostream *out) { *out << c.name; }

class BadVideo : public ::testing::TestWithParam<bad_case> {};

TEST_P(BadVideo, LeavesNothingBehind) {
  const bad_case &c = GetParam();
  const std::string name = c.name;
  const fs::path dir = scratch();
  const std::string input = dir / "input.mp4", output = dir / "shown.png";
  std::vector<std::string> options;
  const image frame = stored(landscape.upright(), 1);
  const auto tagged = [&](const display_matrix &m) {
    encode(frame, dir / "plain.mp4", 1);
    with_track_matrix(dir / "plain.mp4", input, m);
  };
  if (name == "no_video_stream") {
    const run_result r = run_program({ORVANE_FFMPEG, "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                      "anullsrc=r=8000:cl=mono", "-t", "0.2", "-c:a", "aac", input},
                                     dir / "ffmpeg.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
  } else if (name == "neither") {
    write_file(input, {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o', '\n'});
  } else if (name == "truncated") {
    // The index first, so that what is cut off is the first frame's data.
    encode(frame, dir / "whole.mp4", 3, {"-movflags", "+faststart"});
    std::ifstream in(dir / "whole.mp4", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    write_file(input, bytes);
  } else if (name == "truncated_index_at_the_end") {
    // Without the index at the end, the file is no MP4 that can be read.
    encode(frame, dir / "whole.mp4", 3);
    std::ifstream in(dir / "whole.mp4", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    write_file(input, bytes);
  } else if (name == "frame_past_the_end") {
    encode(frame, input, 3);
    options = {"--frame", "3"};
  } else if (name == "over_the_limit") {
    encode(pattern{8200, 16, 16}.upright(), input, 1);
  } else if (name == "over_the_limit_in_height") {
    encode(pattern{16, 8200, 16}.upright(), input, 1);
  } else if (name == "declared_over_the_limit") {
    // Whole, and 16x16 in its H.264 stream, but its MP4 sample entry says
    // 20000x20000: libavcodec takes no such size and reports 0x0 once the
    // stream is probed.
    encode(frame, dir / "plain.mp4", 1);
    std::vector<std::uint8_t> bytes = read_bytes(dir / "plain.mp4");
    const std::string stsd = "stsd", avc1 = "avc1";
    const auto at = std::search(std::search(bytes.begin(), bytes.end(), stsd.begin(), stsd.end()),
                                bytes.end(), avc1.begin(), avc1.end());
    ASSERT_NE(at, bytes.end());
    // The visual sample entry's width and height, 24 bytes into it.
    const auto size = at + 4 + 24;
    for (const std::ptrdiff_t side : {0, 2}) {
      size[side] = 20000 >> 8;
      size[side + 1] = 20000 & 0xFF;
    }
    write_file(input, bytes);
  } else if (name == "flipped_bytes") {
    // Whole, its index first; bytes inside frame 0's slice data inverted.
    encode(stored(landscape.of_frame(5).upright(), 1), dir / "whole.mp4", 3,
           {"-movflags", "+faststart", "-x264-params", "keyint=1"});
    std::vector<std::uint8_t> bytes = read_bytes(dir / "whole.mp4");
    const std::string mdat = "mdat";
    const auto at = std::search(bytes.begin(), bytes.end(), mdat.begin(), mdat.end());
    ASSERT_NE(at, bytes.end());
    // Past x264's SEI with its settings (some hundred bytes), within frame 0.
    const auto data = static_cast<std::size_t>(at - bytes.begin()) + 4;
    const std::size_t frame_size = (bytes.size() - data) / 3;
    for (std::size_t i = data + frame_size * 3 / 4; i < data + frame_size * 3 / 4 + 16; ++i) {
      bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
    }
    write_file(input, bytes);
  } else if (name == "a_png") {
    write_png(input, landscape.upright());
  } else if (name == "turn_of_45_degrees") {
    // 46341 / 65536 is cos 45 and sin 45: a turn counter-clockwise on the
    // screen (p' = a p + c q, q' = b p + d q, y down).
    tagged({46341, -46341, 0, 46341, 46341, 0, 0, 0, 1 << 30});
  } else if (name == "scale") {
    tagged({2 << 16, 0, 0, 0, 2 << 16, 0, 0, 0, 1 << 30});
  } else if (name == "scale_down_only") {
    tagged({1 << 16, 0, 0, 0, 2 << 16, 0, 0, 0, 1 << 30});
  } else if (name == "w_not_one") {
    tagged({1 << 16, 0, 0, 0, 1 << 16, 0, 0, 0, 1 << 29});
  } else if (name == "shear") {
    tagged({1 << 16, 0, 0, 1 << 15, 1 << 16, 0, 0, 0, 1 << 30});
  } else if (name == "singular") {
    tagged({1 << 16, 0, 0, 1 << 16, 0, 0, 0, 0, 1 << 30});
  } else if (name == "projective") {
    tagged({1 << 16, 0, 1 << 20, 0, 1 << 16, 0, 0, 0, 1 << 30});
  }
  std::vector<std::string> arguments(options);
  arguments.push_back(input);
  arguments.push_back(output);
  const run_result r = run_viewer(arguments, dir / "errors.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, std::string("orvane-view: ") + input + ": " + c.message + "\n");
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename();
    if (file.rfind("shown", 0) == 0) {
      left.push_back(file);
    }
  }
  EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
}

INSTANTIATE_TEST_SUITE_P(
    OneEach, BadVideo,
    ::testing::Values(
        bad_case{"no_video_stream", "no video stream"},
        bad_case{"neither", "neither a JPEG, HEIF or AVIF photo nor a video that libavformat "
                            "reads: Invalid data found when processing input"},
        bad_case{"truncated", "truncated or corrupt: frame 0's data is cut short"},
        bad_case{"truncated_index_at_the_end",
                 "QuickTime / MOV, but truncated or corrupt: Invalid data found when processing "
                 "input"},
        bad_case{"frame_past_the_end", "no frame 3: it has 3 frames (from 0)"},
        bad_case{"over_the_limit", "8200x16 is larger than 8192x8192"},
        bad_case{"over_the_limit_in_height", "16x8200 is larger than 8192x8192"},
        bad_case{"declared_over_the_limit", "20000x20000 is larger than 8192x8192"},
        bad_case{"flipped_bytes", "truncated or corrupt: Invalid data found when processing input"},
        bad_case{"a_png", "a still picture (piped png sequence): orvane-view reads JPEG, HEIF "
                          "and AVIF photos and videos only"},
        bad_case{"turn_of_45_degrees",
                 "display matrix turns 45 degrees: only quarter turns and mirrors are shown"},
        bad_case{"scale",
                 "display matrix scales by 2 and 2: only quarter turns and mirrors are shown"},
        bad_case{"scale_down_only",
                 "display matrix scales by 1 and 2: only quarter turns and mirrors are shown"},
        bad_case{"w_not_one",
                 "display matrix has u 0, v 0, w 536870912: only 0, 0, 1 << 30 is shown"},
        bad_case{"shear", "display matrix shears: only quarter turns and mirrors are shown"},
        bad_case{"singular", "display matrix is singular: it shows no picture"},
        bad_case{"projective",
                 "display matrix has u 1048576, v 0, w 1073741824: only 0, 0, 1 << 30 is shown"}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
