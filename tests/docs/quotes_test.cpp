// Every phrase the guide quotes from a header, a protocol, the kernel's or
// libcamera's documentation is in the Debian file it names, word for word. A quote
// belongs to the source named last before it in its paragraph, or else to
// the first named after it; white space and the "*" that starts a comment's
// lines count as one space.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "vocabulary_table.hpp"

namespace {

namespace fs = std::filesystem;
using orvane_vocabulary::read_text;

std::string collapsed(const std::string &text) {
  return std::regex_replace(text, std::regex("(\\s+\\*(?!/))?\\s+"), " ");
}

// The kernel's documentation is HTML: its text, tags dropped.
std::string html_text(const std::string &html) {
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
  for (const auto &[entity, character] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    text = std::regex_replace(text, std::regex(entity), character);
  }
  return text;
}

struct source {
  const char *name; // as the guide names it
  fs::path file;    // the Debian file
  bool html;
};

const std::vector<source> &sources() {
  static const std::vector<source> all{
      {"wayland.xml", ORVANE_WAYLAND_XML, false},
      {"drm_mode.h", ORVANE_DRM_MODE_H, false},
      {"gst/gsttaglist.h", ORVANE_GSTTAGLIST_H, false},
      {"spa/buffer/meta.h", ORVANE_SPA_META_H, false},
      {"linux-doc-6.1", ORVANE_KERNEL_DRM_KMS_HTML, true},
      {"SDL_render.h", ORVANE_SDL_RENDER_H, false},
      {"GdkPixbuf-2.0.gir", ORVANE_GDK_PIXBUF_GIR, false},
      {"properties::Rotation", ORVANE_LIBCAMERA_PROPERTIES_HTML, true},
      {"CameraConfiguration::transform", ORVANE_LIBCAMERA_CONFIGURATION_HTML, true},
  };
  return all;
}

// The guide's paragraphs and list items, code blocks, tables and comments
// left out.
std::vector<std::string> paragraphs(const fs::path &path) {
  std::ifstream in(path);
  std::vector<std::string> found;
  std::string current;
  bool code = false;
  const auto end = [&] {
    if (!current.empty()) {
      found.push_back(current);
    }
    current.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      code = !code;
      end();
      continue;
    }
    if (code || line.empty() || line.rfind('|', 0) == 0 || line.rfind("<!--", 0) == 0 ||
        line.rfind('#', 0) == 0) {
      end();
      continue;
    }
    if (line.rfind("- ", 0) == 0) {
      end();
    }
    current += (current.empty() ? "" : " ") + line;
  }
  end();
  return found;
}

struct quote {
  std::string words;
  const source *from;
};

// The quotes of one paragraph, each with its source (null for none).
std::vector<quote> quotes_in(const std::string &paragraph) {
  // Code spans blanked, so that `"%.6f"` is no quote; lengths kept.
  std::string prose = paragraph;
  for (std::size_t at = prose.find('`'); at != std::string::npos; at = prose.find('`', at + 1)) {
    const std::size_t close = prose.find('`', at + 1);
    if (close == std::string::npos) {
      break;
    }
    prose.replace(at, close - at + 1, close - at + 1, '_');
    at = close;
  }
  std::vector<std::pair<std::size_t, const source *>> named;
  for (const source &s : sources()) {
    for (auto at = paragraph.find(s.name); at != std::string::npos;
         at = paragraph.find(s.name, at + 1)) {
      named.emplace_back(at, &s);
    }
  }
  std::vector<quote> found;
  for (std::size_t open = prose.find('"'); open != std::string::npos;
       open = prose.find('"', open + 1)) {
    const std::size_t close = prose.find('"', open + 1);
    if (close == std::string::npos) {
      break;
    }
    const source *before = nullptr, *after = nullptr;
    std::size_t before_at = 0, after_at = std::string::npos;
    for (const auto &[at, s] : named) {
      if (at < open && (before == nullptr || at >= before_at)) {
        before = s, before_at = at;
      } else if (at > close && at < after_at) {
        after = s, after_at = at;
      }
    }
    found.push_back({collapsed(paragraph.substr(open + 1, close - open - 1)),
                     before != nullptr ? before : after});
    open = close;
  }
  return found;
}

TEST(GuideQuotes, AreWordForWordInTheFilesTheyName) {
  std::map<std::string, std::string> texts;
  for (const source &s : sources()) {
    const std::string raw = read_text(s.file);
    ASSERT_FALSE(raw.empty()) << s.file << " is missing or empty";
    texts[s.name] = collapsed(s.html ? html_text(raw) : raw);
  }
  std::map<std::string, int> checked;
  for (const std::string &paragraph :
       paragraphs(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orientations.md")) {
    for (const quote &q : quotes_in(paragraph)) {
      if (q.from == nullptr) {
        continue; // no header or protocol named: not a quote of one
      }
      EXPECT_NE(texts[q.from->name].find(q.words), std::string::npos)
          << "\"" << q.words << "\" is not in " << q.from->file << " (" << q.from->name
          << "), as the guide has it in: " << paragraph;
      ++checked[q.from->name];
    }
  }
  // Each source is quoted somewhere: a pattern that found nothing would
  // pass everything.
  for (const source &s : sources()) {
    EXPECT_GT(checked[s.name], 0) << "no quote of " << s.name << " found in the guide";
  }
}

// The rule's reading of a paragraph: the source before a quote wins over
// one after it, a code span is no quote, and a quote with no source named
// is left alone.
TEST(GuideQuotes, BelongToTheSourceNamedNearest) {
  const auto q = quotes_in("`drm_mode.h` says \"a\", the kernel's linux-doc-6.1 says \"b\"; "
                           "`\"%.6f\"` and \"c\" (wayland.xml)");
  ASSERT_EQ(q.size(), 3U);
  EXPECT_STREQ(q[0].from->name, "drm_mode.h");
  EXPECT_STREQ(q[1].from->name, "linux-doc-6.1");
  EXPECT_EQ(q[2].words, "c");
  EXPECT_STREQ(q[2].from->name, "linux-doc-6.1");
  EXPECT_TRUE(quotes_in("what \"shows\" it").front().from == nullptr);
  EXPECT_EQ(collapsed("the\n *   plane\t\tis"), "the plane is");
}

} // namespace
