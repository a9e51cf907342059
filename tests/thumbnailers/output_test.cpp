// The viewer's output as a thumbnail service needs it: written into the
// output file that the service made (tumbler creates %o and never reopens
// the path), no other file left in the folder when the viewer is killed at
// any step of the write, and no PNG left by a run that failed.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "photo.hpp"
#include "scratch.hpp"
#include "thumbnail_inputs.hpp"

namespace fs = std::filesystem;
using namespace orvane_view_test;

namespace {

std::vector<std::uint8_t> bytes_of(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 8> end_chunk{'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};

bool starts_as_png(const std::vector<std::uint8_t> &bytes) {
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin());
}

// A whole PNG: its signature first and its IEND chunk last, nothing after.
bool whole_png(const std::vector<std::uint8_t> &bytes) {
  return starts_as_png(bytes) && bytes.size() >= 20 &&
         std::equal(end_chunk.begin(), end_chunk.end(), bytes.end() - 8);
}

std::set<std::string> names_in(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

struct output_folder {
  fs::path dir, logs, input, output;
};
// A folder with the photo, stored as 6 and tagged so, and the output's path
// in it; the programs' messages go to a folder beside it.
output_folder make_folder(const std::string &part = "") {
  const fs::path base = scratch(part);
  output_folder f{base / "out", base / "logs", base / "out" / "in.jpg",
                  base / "out" / "thumbnail.png"};
  fs::create_directories(f.dir);
  fs::create_directories(f.logs);
  write_file(f.input, jpeg(stored(landscape.upright(), 6), 6));
  return f;
}

std::vector<std::string> thumbnail_arguments(const output_folder &f) {
  return {"--size", "128", "--", f.input, f.output};
}

// The file the service made stays the file: the same inode, now the whole
// thumbnail, upright, and nothing else of an earlier, longer content left
// after its end.
TEST(Output, IsWrittenIntoTheFileTheServiceMade) {
  for (const bool earlier_content : {false, true}) {
    const output_folder f = make_folder(earlier_content ? "_earlier" : "_empty");
    {
      std::ofstream made(f.output, std::ios::binary);
      if (earlier_content) {
        made << std::string(200000, 'x');
      }
    }
    struct stat before {};
    ASSERT_EQ(stat(f.output.c_str(), &before), 0);
    const run_result r = run_viewer(thumbnail_arguments(f), f.logs / "viewer.txt");
    ASSERT_EQ(r.status, 0) << r.errors;
    struct stat after {};
    ASSERT_EQ(stat(f.output.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the output was replaced by another file";
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_TRUE(whole_png(bytes_of(f.output))) << "earlier content " << earlier_content;
    EXPECT_TRUE(upright_thumbnail(read_png(f.output), landscape, 0));
    EXPECT_EQ(names_in(f.dir), (std::set<std::string>{"in.jpg", "thumbnail.png"}));
  }
}

// The calls that make, write, rename or remove files, or write to or close
// a descriptor: those that could leave a file behind.
const std::string file_calls = "open,openat,creat,rename,renameat,renameat2,link,linkat,unlink,"
                               "unlinkat,write,pwrite64,ftruncate,fchmod,fsync,close";

// The viewer's command for these tests: the cairo renderer, whose run has no
// threads of Mesa's, so that each call's count is the same from run to run.
std::vector<std::string> viewer_words(const output_folder &f) {
  std::vector<std::string> words{ORVANE_VIEW, "--renderer", "cairo"};
  for (const auto &a : thumbnail_arguments(f)) {
    words.push_back(a);
  }
  return words;
}

// Each of those calls the viewer makes on a file in the output's folder
// (strace -y names a descriptor's file), with its count among all the
// calls of that name: the points to kill it at.
std::vector<std::pair<std::string, int>> output_calls(const output_folder &f) {
  const fs::path trace = f.logs / "calls.txt";
  std::vector<std::string> words{ORVANE_STRACE, "-f",  "-qq", "-y",
                                 "-o",          trace, "-e",  "trace=" + file_calls};
  for (const auto &w : viewer_words(f)) {
    words.push_back(w);
  }
  const run_result r = run_program(words, f.logs / "strace.txt");
  if (r.status != 0) {
    throw std::runtime_error("the traced viewer failed: " + r.errors);
  }
  std::vector<std::pair<std::string, int>> calls;
  std::map<std::string, int> seen;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // "PID NAME(ARGUMENTS) = RESULT"
    const auto name_from = line.find(' ') + 1;
    const auto open = line.find('(', name_from);
    if (name_from == 0 || open == std::string::npos) {
      continue;
    }
    const std::string name = line.substr(name_from, open - name_from);
    const int count = ++seen[name];
    if (line.find(f.dir.string() + "/") != std::string::npos) {
      calls.emplace_back(name, count);
    }
  }
  return calls;
}

// Killed at each of those calls in turn, before the call is made, the
// viewer leaves no file but its output in the folder, and the output, where
// there is one, is either the whole PNG or none: it never starts as a PNG
// that is not all there.
TEST(Output, AViewerKilledAtAnyStepLeavesNoOtherFileAndNoPartPng) {
  for (const bool service_made_it : {false, true}) {
    const output_folder f = make_folder(service_made_it ? "_made" : "_absent");
    const auto calls = output_calls(f);
    // The input read, the output opened, written and closed at the least.
    ASSERT_GE(calls.size(), 4U);
    for (const auto &[name, count] : calls) {
      for (const auto &entry : fs::directory_iterator(f.dir)) {
        if (entry.path() != f.input) {
          fs::remove(entry.path());
        }
      }
      if (service_made_it) {
        std::ofstream{f.output};
      }
      const std::string at = name + " " + std::to_string(count);
      std::vector<std::string> words{ORVANE_STRACE,
                                     "-f",
                                     "-qq",
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=" + name,
                                     "-e",
                                     "inject=" + name +
                                         ":signal=KILL:when=" + std::to_string(count)};
      for (const auto &w : viewer_words(f)) {
        words.push_back(w);
      }
      const run_result r = run_program(words, f.logs / "killed.txt");
      EXPECT_NE(r.status, 0) << "not killed at " << at;
      const std::set<std::string> left = names_in(f.dir);
      EXPECT_TRUE(left == (std::set<std::string>{"in.jpg", "thumbnail.png"}) ||
                  left == (std::set<std::string>{"in.jpg"}))
          << "killed at " << at << ", the folder holds " << ::testing::PrintToString(left);
      if (fs::exists(f.output)) {
        const auto bytes = bytes_of(f.output);
        EXPECT_TRUE(!starts_as_png(bytes) || whole_png(bytes))
            << "killed at " << at << ": a PNG of " << bytes.size() << " bytes, not all there";
      }
    }
  }
}

// A write that fails half-way (the file size limit, with SIGXFSZ ignored so
// that the write itself fails) is reported by the exit status, and leaves
// no PNG: the file the service made is empty, one the viewer made is gone,
// and an earlier thumbnail in it is not kept as if it were this run's.
TEST(Output, AFailedWriteLeavesNoPng) {
  struct start {
    const char *name;
    bool exists;
    bool earlier_thumbnail;
  };
  for (const start &s : {start{"absent", false, false}, start{"made_empty", true, false},
                         start{"earlier_thumbnail", true, true}}) {
    const output_folder f = make_folder(std::string("_") + s.name);
    if (s.exists) {
      std::ofstream made(f.output, std::ios::binary);
      if (s.earlier_thumbnail) {
        const image earlier = landscape.upright();
        made.close();
        write_png(f.output, earlier);
      }
    }
    // One block, 512 bytes as sh counts them: the viewer's thumbnail is larger.
    const std::string command = std::string("trap '' XFSZ; ulimit -f 1; exec ") + ORVANE_VIEW +
                                " --size 128 -- \"$0\" \"$1\"";
    const run_result r =
        run_program({"/bin/sh", "-c", command, f.input, f.output}, f.logs / "limited.txt");
    EXPECT_EQ(r.status, 1) << s.name << ": " << r.errors;
    EXPECT_NE(r.errors.find("writing " + f.output.string() + " failed"), std::string::npos)
        << r.errors;
    EXPECT_EQ(fs::exists(f.output), s.exists) << s.name;
    if (s.exists) {
      EXPECT_EQ(fs::file_size(f.output), 0U) << s.name;
    }
    EXPECT_LE(names_in(f.dir).size(), 2U) << s.name;
    // The control: without the limit the same run writes the thumbnail.
    const run_result unlimited = run_viewer(thumbnail_arguments(f), f.logs / "unlimited.txt");
    ASSERT_EQ(unlimited.status, 0) << unlimited.errors;
    EXPECT_GT(fs::file_size(f.output), 512U) << "the limit would not have been reached";
  }
}

} // namespace
