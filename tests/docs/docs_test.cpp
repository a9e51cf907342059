// What the README and the guide state, checked against the library from the
// markdown itself: every matrix text with the arguments it is quoted for,
// and the guide's EXIF table against EXIF's definitions of the values.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <locale.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/call.hpp"
#include "support/exif.hpp"
#include "view/peer_faults.hpp"

namespace fs = std::filesystem;
using orvane_test::call_args;

namespace {

std::vector<std::string> read_lines(const fs::path &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) {
    parts.push_back(part);
  }
  return parts;
}

std::string trim(const std::string &text) {
  const auto first = text.find_first_not_of(" \t`");
  const auto last = text.find_last_not_of(" \t`");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// A number or W/H, read in the C locale.
std::optional<double> ratio(const std::string &text) {
  const auto slash = text.find('/');
  char *end = nullptr;
  const std::string top = text.substr(0, slash);
  const double value = std::strtod(top.c_str(), &end);
  if (end == top.c_str() || *end != '\0') {
    return std::nullopt;
  }
  if (slash == std::string::npos) {
    return value;
  }
  const auto below = ratio(text.substr(slash + 1));
  return below ? std::optional<double>(value / *below) : std::nullopt;
}

// The demo's command line: [--from D] [--mirror] [--fit P T] DEGREES.
std::optional<call_args> demo_arguments(const std::string &line) {
  call_args a{0, 0, 0, false, false, 1.0, 1.0};
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  if (words.empty()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "--mirror") {
      a.mirror_mode = 1;
    } else if (words[i] == "--from" && i + 2 < words.size()) {
      a.relative = true;
      a.from_degrees = std::stoi(words[++i]);
    } else if (words[i] == "--fit" && i + 3 < words.size()) {
      const auto picture = ratio(words[i + 1]), target = ratio(words[i + 2]);
      if (!picture || !target) {
        return std::nullopt;
      }
      a.fit = true;
      a.picture_aspect = *picture;
      a.target_aspect = *target;
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  a.to_degrees = std::stoi(words.back());
  return a;
}

// The seven arguments of a C call: integers, booleans and A / B ratios.
std::optional<call_args> c_arguments(const std::string &list) {
  const auto parts = split(list, ',');
  if (parts.size() != 7) {
    return std::nullopt;
  }
  std::array<std::string, 7> p;
  for (std::size_t i = 0; i < 7; ++i) {
    p[i] = trim(parts[i]);
    p[i].erase(std::remove(p[i].begin(), p[i].end(), ' '), p[i].end());
  }
  const auto flag = [](const std::string &word) { return word == "true"; };
  const auto picture = ratio(p[5]), target = ratio(p[6]);
  if (!picture || !target) {
    return std::nullopt;
  }
  return call_args{std::stoi(p[0]), std::stoi(p[1]), static_cast<std::uint8_t>(std::stoi(p[2])),
                   flag(p[3]),      flag(p[4]),      *picture,
                   *target};
}

struct quoted_call {
  call_args args;
  std::string locale; // empty for C
};

// Arguments in the forms the docs quote them: `orvane-demo ARGS` (after a
// locale setting, or as scripts/build.sh, which hands them to the demo) at
// the start of a line or of a code span, and orvane_calculate(ARGS).
std::optional<quoted_call> arguments_in(const std::string &line) {
  for (const std::string command : {"orvane-demo ", "scripts/build.sh "}) {
    for (auto at = line.find(command); at != std::string::npos; at = line.find(command, at + 1)) {
      // What stands before the command: nothing, "$ ", or a locale setting.
      std::string before = line.substr(0, at);
      const auto tick = before.rfind('`');
      before = trim(tick == std::string::npos ? before : before.substr(tick + 1));
      if (before.rfind('$', 0) == 0) {
        before = trim(before.substr(1));
      }
      std::string locale;
      if (before.rfind("LC_ALL=", 0) == 0 && before.find(' ') == std::string::npos) {
        locale = before.substr(7);
      } else if (!before.empty()) {
        continue;
      }
      const auto start = at + command.size();
      const auto stop = line.find_first_of("`#", start);
      const auto a =
          demo_arguments(line.substr(start, stop == std::string::npos ? stop : stop - start));
      if (a) {
        return quoted_call{*a, locale};
      }
    }
  }
  const std::string c_call = "orvane_calculate(";
  const auto at = line.find(c_call);
  if (at != std::string::npos) {
    const auto start = at + c_call.size();
    const auto stop = line.find(')', start);
    const auto a = c_arguments(line.substr(start, stop - start));
    if (a) {
      return quoted_call{*a, ""};
    }
  }
  return std::nullopt;
}

std::string library_text(const quoted_call &q) {
  if (q.locale.empty()) {
    return orvane_test::take_text(orvane_test::calculate(q.args));
  }
  locale_t wanted = newlocale(LC_ALL_MASK, q.locale.c_str(), static_cast<locale_t>(nullptr));
  if (wanted == static_cast<locale_t>(nullptr)) {
    return "(locale " + q.locale + " not available)";
  }
  locale_t previous = uselocale(wanted);
  std::string text = orvane_test::take_text(orvane_test::calculate(q.args));
  uselocale(previous);
  freelocale(wanted);
  return text;
}

std::vector<fs::path> documents() {
  const fs::path source = ORVANE_SOURCE_DIR;
  std::vector<fs::path> files{source / "README.md"};
  for (const auto &entry : fs::directory_iterator(source / "docs")) {
    if (entry.path().extension() == ".md") {
      files.push_back(entry.path());
    }
  }
  return files;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of a matrix text at 'at' (nine "%.6f" entries, "." or "," as
// the decimal mark, "," within a row and ";" between rows), or 0.
std::size_t text_length(const std::string &line, std::size_t at) {
  static const char separators[] = ",,;,,;,,";
  std::size_t i = at;
  char mark = '\0';
  for (int entry = 0; entry < 9; ++entry) {
    if (i < line.size() && line[i] == '-') {
      ++i;
    }
    const std::size_t digits = i;
    while (i < line.size() && digit(line[i])) {
      ++i;
    }
    if (i == digits || i >= line.size() || (line[i] != '.' && line[i] != ',') ||
        (mark != '\0' && line[i] != mark)) {
      return 0;
    }
    mark = line[i++];
    for (int k = 0; k < 6; ++k, ++i) {
      if (i >= line.size() || !digit(line[i])) {
        return 0;
      }
    }
    if (entry < 8) {
      if (i >= line.size() || line[i] != separators[entry]) {
        return 0;
      }
      ++i;
    }
  }
  // Nothing more of a number or of a text may follow.
  if (i < line.size() && (digit(line[i]) || line[i] == '.' || line[i] == ',' || line[i] == ';')) {
    return 0;
  }
  return i - at;
}

// Every text on the line.
std::vector<std::string> texts_in(const std::string &line) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char before = at == 0 ? ' ' : line[at - 1];
    if (digit(before) || before == '-' || before == '.' || before == ',' || before == ';') {
      continue;
    }
    const std::size_t length = text_length(line, at);
    if (length > 0) {
      found.push_back(line.substr(at, length));
      at += length - 1;
    }
  }
  return found;
}

TEST(QuotedTexts, AreWhatTheLibraryGivesForTheirArguments) {
  std::map<std::string, int> checked;
  for (const fs::path &file : documents()) {
    const auto lines = read_lines(file);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string &line = lines[n];
      for (const std::string &text : texts_in(line)) {
        const std::string where = file.filename().string() + ":" + std::to_string(n + 1);
        // On the same line, or above it in the same code block.
        std::optional<quoted_call> q = arguments_in(line);
        for (std::size_t back = n; !q && back > 0 && lines[back - 1].rfind("```", 0) != 0; --back) {
          q = arguments_in(lines[back - 1]);
        }
        if (!q) {
          ADD_FAILURE() << where << ": " << text << " is quoted without its arguments";
          continue;
        }
        EXPECT_EQ(text, library_text(*q)) << where << ", for " << orvane_test::describe(q->args);
        ++checked[file.filename().string()];
      }
    }
  }
  // A pattern that matched nothing would pass everything.
  EXPECT_GE(checked["README.md"], 3);
  EXPECT_GE(checked["orientations.md"], 12);
}

// The operation the "commonly quoted as" column names, as a 2x2 matrix on
// points with y down (row by row): steps joined by ", then ", each "as
// stored", "mirror horizontally", "mirror vertically" or "rotate N [clockwise]"
// (clockwise on the screen, where +x turns to +y). Empty if unreadable.
std::optional<std::array<int, 4>> quoted_operation(const std::string &phrase) {
  std::array<int, 4> m{1, 0, 0, 1};
  std::size_t at = 0;
  while (at <= phrase.size()) {
    const std::size_t end = std::min(phrase.find(", then ", at), phrase.size());
    const std::string step = phrase.substr(at, end - at);
    std::array<int, 4> s{1, 0, 0, 1};
    if (step == "mirror horizontally") {
      s = {-1, 0, 0, 1};
    } else if (step == "mirror vertically") {
      s = {1, 0, 0, -1};
    } else if (const std::string_view turn = "rotate "; step.rfind(turn, 0) == 0) {
      const char *first = step.c_str() + turn.size(), *last = step.c_str() + step.size();
      int degrees = 0;
      const auto [end_of_number, error] = std::from_chars(first, last, degrees);
      const std::string_view rest(end_of_number, static_cast<std::size_t>(last - end_of_number));
      if (error != std::errc{} || end_of_number == first || degrees % 90 != 0 ||
          !(rest.empty() || rest == " clockwise")) {
        return std::nullopt;
      }
      for (int turns = (degrees / 90 % 4 + 4) % 4; turns > 0; --turns) {
        s = {-s[2], -s[3], s[0], s[1]}; // (x, y) -> (-y, x)
      }
    } else if (step != "as stored") {
      return std::nullopt;
    }
    m = {s[0] * m[0] + s[1] * m[2], s[0] * m[1] + s[1] * m[3], s[2] * m[0] + s[3] * m[2],
         s[2] * m[1] + s[3] * m[3]};
    at = end + std::string(", then ").size();
  }
  return m;
}

// The guide's EXIF table: the sides where row 0 and column 0 lie are
// EXIF's, each call, read as its column says, brings the stored picture
// upright, and the common name says what the "points, y down" call does.
TEST(ExifTable, EachCallShowsThePhotoUprightInItsReading) {
  const auto lines = read_lines(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orientations.md");
  std::size_t header = 0;
  while (header < lines.size() && lines[header].rfind("| EXIF |", 0) != 0) {
    ++header;
  }
  ASSERT_LT(header + 2, lines.size()) << "no EXIF table in docs/orientations.md";
  auto names = split(lines[header], '|');
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < names.size(); ++i) {
    column[trim(names[i])] = i;
  }
  for (const char *name : {"EXIF", "row 0 is at the", "column 0 is at the", "commonly quoted as",
                           "points, y down", "points, y up", "lookup, y down", "lookup, y up"}) {
    ASSERT_TRUE(column.count(name)) << "the EXIF table has no column '" << name << "'";
  }
  const std::map<std::string, orvane_test::side> sides{{"top", orvane_test::side::top},
                                                       {"bottom", orvane_test::side::bottom},
                                                       {"left", orvane_test::side::left},
                                                       {"right", orvane_test::side::right}};
  std::array<bool, 9> seen{};
  for (std::size_t n = header + 2; n < lines.size() && lines[n].rfind('|', 0) == 0; ++n) {
    const auto cells = split(lines[n], '|');
    const int value = std::stoi(trim(cells.at(column["EXIF"])));
    ASSERT_TRUE(value >= 1 && value <= 8) << lines[n];
    seen[static_cast<std::size_t>(value)] = true;
    const auto &definition = orvane_test::exif_definitions[static_cast<std::size_t>(value)];
    EXPECT_EQ(sides.at(trim(cells.at(column["row 0 is at the"]))), definition.row0) << lines[n];
    EXPECT_EQ(sides.at(trim(cells.at(column["column 0 is at the"]))), definition.column0)
        << lines[n];

    // Points, y down: M is the display map D. Lookup: its inverse, the
    // transpose for these. y up: the same conjugated by the flip of y.
    const auto d = orvane_test::exif_display_matrix(definition);
    const std::array<int, 4> points_down = d, lookup_down{d[0], d[2], d[1], d[3]},
                             points_up{d[0], -d[1], -d[2], d[3]},
                             lookup_up{d[0], -d[2], -d[1], d[3]};
    const std::pair<const char *, std::array<int, 4>> readings[] = {{"points, y down", points_down},
                                                                    {"points, y up", points_up},
                                                                    {"lookup, y down", lookup_down},
                                                                    {"lookup, y up", lookup_up}};
    for (const auto &[name, want] : readings) {
      const std::string cell = trim(cells.at(column[name]));
      const auto a = demo_arguments(cell);
      ASSERT_TRUE(a.has_value()) << "EXIF " << value << ", " << name << ": " << cell;
      char wanted[200];
      (void)std::snprintf(
          wanted, sizeof wanted,
          "%d.000000,%d.000000,0.000000;%d.000000,%d.000000,0.000000;0.000000,0.000000,1.000000",
          want[0], want[1], want[2], want[3]);
      const std::string m = orvane_test::take_text(orvane_test::calculate(*a));
      EXPECT_EQ(m, wanted) << "EXIF " << value << ", " << name << ": " << cell;
    }
    const std::string quoted = trim(cells.at(column["commonly quoted as"]));
    const auto named = quoted_operation(quoted);
    const auto down = demo_arguments(trim(cells.at(column["points, y down"])));
    ASSERT_TRUE(named.has_value()) << "EXIF " << value << ": cannot read '" << quoted << "'";
    ASSERT_TRUE(down.has_value()) << lines[n];
    const std::string m = orvane_test::take_text(orvane_test::calculate(*down));
    char text[200];
    (void)std::snprintf(
        text, sizeof text,
        "%d.000000,%d.000000,0.000000;%d.000000,%d.000000,0.000000;0.000000,0.000000,1.000000",
        (*named)[0], (*named)[1], (*named)[2], (*named)[3]);
    EXPECT_EQ(m, text) << "EXIF " << value << ": '" << quoted
                       << "' is not what the points, y down call does";
  }
  for (int value = 1; value <= 8; ++value) {
    EXPECT_TRUE(seen[static_cast<std::size_t>(value)]) << "the EXIF table has no row " << value;
  }
}

// The peer faults that the viewer's tests keep on record are the ones the
// pages name: the orientation for which qtdemux gives no tag, in the testing
// page and twice in the guide, is the one the video test exempts.
TEST(PeerFaults, ThePagesNameTheOrientationTheVideoTestExempts) {
  // Each sentence as the words before and after the orientation's number
  // (std::regex is not used: GCC 12 warns inside it under ASan).
  const struct {
    const char *page, *before, *after;
  } cases[] = {
      {"testing.md", "`qtdemux` gives no `image-orientation` tag for orientation ", ""},
      {"orientations.md", "tag for every orientation but **", "**, for which it gives no tag"},
      {"orientations.md", "orientation ", " is then shown as stored"},
  };
  for (const auto &c : cases) {
    // The page's text with every run of spaces and line breaks as one space.
    std::string text;
    for (const std::string &line : read_lines(fs::path(ORVANE_SOURCE_DIR) / "docs" / c.page)) {
      for (const char k : line + " ") {
        const bool space = std::isspace(static_cast<unsigned char>(k)) != 0;
        if (!space || text.empty() || text.back() != ' ') {
          text += space ? ' ' : k;
        }
      }
    }
    const std::string before = c.before, after = c.after;
    std::vector<int> named;
    for (auto at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
      const auto digits = at + before.size();
      auto end = digits;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) {
        ++end;
      }
      if (end > digits && text.compare(end, after.size(), after) == 0) {
        named.push_back(std::stoi(text.substr(digits, end - digits)));
      }
    }
    EXPECT_EQ(named, std::vector<int>{orvane_test::qtdemux_untagged_orientation})
        << "docs/" << c.page << ": '" << c.before << "N" << c.after << "'";
  }
}

// Where the pages quote the viewer's thumbnailer entry, they quote its Exec
// line as viewer/orvane-view.thumbnailer has it: a file manager given a
// copy runs that line, and one without "--" takes a file named "-x.jpg" for
// an option. Every quoted command with a field code (%s, %i, %o) counts,
// with or without "Exec=", and the places that quote it must keep doing so:
// the README, the guide's start-here row and its thumbnails text.
TEST(ThumbnailerEntry, EveryQuotedExecLineIsTheEntrysOwn) {
  const fs::path source = ORVANE_SOURCE_DIR;
  std::string exec;
  for (const std::string &line : read_lines(source / "viewer" / "orvane-view.thumbnailer")) {
    if (line.rfind("Exec=", 0) == 0) {
      exec = line.substr(5);
    }
  }
  ASSERT_NE(exec.find("%i"), std::string::npos) << "the entry has no Exec line with %i";
  // The quotes in a text: `orvane-view ...` or `Exec=orvane-view ...` with a
  // field code, each up to its closing backquote.
  const auto quotes = [](const std::string &text) {
    std::vector<std::string> found;
    for (auto at = text.find('`'); at != std::string::npos; at = text.find('`', at + 1)) {
      const auto end = text.find('`', at + 1);
      if (end == std::string::npos) {
        break;
      }
      std::string span = text.substr(at + 1, end - at - 1);
      if (span.rfind("Exec=", 0) == 0) {
        span = span.substr(5);
      }
      if (span.rfind("orvane-view ", 0) == 0 && span.find('%') != std::string::npos) {
        found.push_back(span);
      }
    }
    return found;
  };
  const auto collapsed = [](const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
      for (const char k : line + " ") {
        const bool space = std::isspace(static_cast<unsigned char>(k)) != 0;
        if (!space || text.empty() || text.back() != ' ') {
          text += space ? ' ' : k;
        }
      }
    }
    return text;
  };
  const std::vector<std::string> readme = read_lines(source / "README.md"),
                                 guide = read_lines(source / "docs" / "orientations.md");
  std::string start_here_row;
  for (const std::string &line : guide) {
    if (line.rfind("| the thumbnails a file manager shows |", 0) == 0) {
      start_here_row = line;
    }
  }
  std::vector<std::string> rest_of_guide;
  std::copy_if(guide.begin(), guide.end(), std::back_inserter(rest_of_guide),
               [&](const std::string &line) { return line != start_here_row; });
  const struct {
    const char *where;
    std::string text;
  } places[] = {
      {"README.md", collapsed(readme)},
      {"the guide's start-here row for thumbnails", start_here_row},
      {"the guide outside its start-here table", collapsed(rest_of_guide)},
  };
  for (const auto &place : places) {
    const std::vector<std::string> found = quotes(place.text);
    EXPECT_FALSE(found.empty()) << place.where << " quotes no Exec line of the entry";
    for (const std::string &quoted : found) {
      EXPECT_EQ(quoted, exec) << place.where << " quotes an Exec line that the entry does not have";
    }
  }
}

} // namespace
