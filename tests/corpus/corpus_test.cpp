// The library against the corpus of texts that the build machine's reference
// gave (see generate_corpus.cpp). In a cross build this runs on the target,
// so every architecture is held to the same native texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "corpus/corpus.hpp"
#include "support/call.hpp"
#include "support/cases.hpp"

namespace {

// The digest generate_corpus prints. A change in the generator or in the
// reference changes the corpus and shows here; update it only on purpose.
constexpr std::uint64_t corpus_digest = 0x516c76311c447f8eULL;
constexpr std::size_t minimum_sets = 100000;

std::string read_corpus() {
  const char *path = std::getenv("ORVANE_CORPUS");
  if (path == nullptr) {
    ADD_FAILURE() << "ORVANE_CORPUS is not set; the test suite sets it";
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read the corpus " << path;
    return {};
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Calls fn(line) for each line, without its line break.
template <typename Fn> void for_each_line(std::string_view corpus, Fn fn) {
  while (!corpus.empty()) {
    const std::size_t end = corpus.find('\n');
    fn(corpus.substr(0, end));
    corpus.remove_prefix(end == std::string_view::npos ? corpus.size() : end + 1);
  }
}

// Equal texts, or texts that differ only in the sign of a NaN.
bool agree(std::string_view got, std::string_view want) {
  return orvane_test::without_nan_sign(got) == orvane_test::without_nan_sign(want);
}

TEST(NanSign, OnlyTheSignOfANanIsLoose) {
  EXPECT_TRUE(agree("-nan,0.000000", "nan,0.000000"));
  EXPECT_TRUE(agree("nan,-nan", "-nan,nan"));
  EXPECT_FALSE(agree("-inf,0.000000", "inf,0.000000"));
  EXPECT_FALSE(agree("-0.000000,nan", "0.000000,nan"));
  EXPECT_FALSE(agree("nan,0.000000", "nan,-0.000000"));
  EXPECT_FALSE(agree("nan", "inf"));
  EXPECT_FALSE(agree("nan,", "nan"));
}

TEST(Corpus, IsTheOneGenerated) {
  const std::string corpus = read_corpus();
  orvane_corpus::digest d;
  std::size_t sets = 0;
  for_each_line(corpus, [&](std::string_view line) {
    d.add_line(line);
    ++sets;
  });
  EXPECT_GE(sets, minimum_sets);
  char hex[17];
  (void)std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(d.value()));
  EXPECT_EQ(d.value(), corpus_digest) << "the corpus's digest is " << hex;
}

TEST(Corpus, LibraryReproducesEveryText) {
  const std::string corpus = read_corpus();
  std::size_t sets = 0;
  std::size_t mismatches = 0;
  std::size_t unreadable = 0;
  for_each_line(corpus, [&](std::string_view line) {
    ++sets;
    const auto e = orvane_corpus::decode(line);
    if (!e) {
      if (unreadable++ < 3) {
        ADD_FAILURE() << "unreadable line " << sets << ": " << line;
      }
      return;
    }
    char *text = orvane_test::calculate(e->args);
    const bool want_null = e->text == orvane_corpus::null_marker;
    const bool ok = want_null ? text == nullptr : text != nullptr && agree(text, e->text);
    if (!ok && mismatches++ < 5) {
      ADD_FAILURE() << "line " << sets << ": " << orvane_test::describe(e->args)
                    << "\n  got:  " << (text == nullptr ? "(null)" : text)
                    << "\n  want: " << e->text;
    }
    std::free(text);
  });
  EXPECT_EQ(unreadable, 0U);
  EXPECT_EQ(mismatches, 0U) << "texts differ from the reference: " << mismatches << " of " << sets;
  EXPECT_GE(sets, minimum_sets);
}

// What the corpus exercises at the edges, counted from the decoded
// arguments, so that a thinned-out generator shows even with its digest
// refreshed. Each bound lies between what the generator writes now and what
// the general mix alone would give by chance.
bool quarter_turn(const orvane_test::call_args &a) {
  std::int64_t angle = a.to_degrees;
  if (a.relative) {
    angle = std::int64_t{a.to_degrees} - a.from_degrees;
    angle += angle < 0 ? 360 : 0;
  }
  return angle == 90 || angle == 180 || angle == 270;
}
bool either_ratio(const orvane_test::call_args &a, bool (*is)(double)) {
  return a.fit && (is(a.picture_aspect) || is(a.target_aspect));
}
struct edge_class {
  const char *name;
  std::size_t minimum;
  bool (*holds)(const orvane_corpus::entry &);
};
const edge_class edge_classes[] = {
    // Wrapped to 32 bits, their difference would be a whole number of
    // quarter turns; exactly, it is not.
    {"relative pairs whose exact difference lies outside 32 bits", 2500,
     [](const orvane_corpus::entry &e) {
       const std::int64_t difference = std::int64_t{e.args.to_degrees} - e.args.from_degrees;
       const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(difference));
       return e.args.relative && difference != wrapped && wrapped % 90 == 0 && wrapped >= -360 &&
              wrapped <= 360;
     }},
    {"subnormal ratios with a fit", 4500,
     [](const orvane_corpus::entry &e) {
       return either_ratio(e.args, [](double x) { return std::fpclassify(x) == FP_SUBNORMAL; });
     }},
    {"NaN ratios with a fit", 4500,
     [](const orvane_corpus::entry &e) {
       return either_ratio(e.args, [](double x) { return std::isnan(x); });
     }},
    {"+0 ratios with a fit", 2000,
     [](const orvane_corpus::entry &e) {
       return either_ratio(e.args, [](double x) { return x == 0 && !std::signbit(x); });
     }},
    {"-0 ratios with a fit", 2000,
     [](const orvane_corpus::entry &e) {
       return either_ratio(e.args, [](double x) { return x == 0 && std::signbit(x); });
     }},
    {"+inf ratios with a fit", 2000,
     [](const orvane_corpus::entry &e) {
       return either_ratio(e.args, [](double x) { return std::isinf(x) && !std::signbit(x); });
     }},
    {"-inf ratios with a fit", 2000,
     [](const orvane_corpus::entry &e) {
       return either_ratio(e.args, [](double x) { return std::isinf(x) && std::signbit(x); });
     }},
    {"199-character texts", 2000,
     [](const orvane_corpus::entry &e) { return e.text.size() == 199; }},
    {"nulls", 5000,
     [](const orvane_corpus::entry &e) { return e.text == orvane_corpus::null_marker; }},
};

TEST(Corpus, HoldsEveryEdge) {
  const std::string corpus = read_corpus();
  std::size_t counts[std::size(edge_classes)] = {};
  std::array<std::size_t, 256> turned_by_mirror{};
  for_each_line(corpus, [&](std::string_view line) {
    const auto e = orvane_corpus::decode(line);
    if (!e) {
      return; // LibraryReproducesEveryText reports it
    }
    for (std::size_t i = 0; i < std::size(edge_classes); ++i) {
      counts[i] += edge_classes[i].holds(*e) ? 1U : 0U;
    }
    turned_by_mirror[e->args.mirror_mode] += quarter_turn(e->args) ? 1U : 0U;
  });
  for (std::size_t i = 0; i < std::size(edge_classes); ++i) {
    EXPECT_GE(counts[i], edge_classes[i].minimum) << edge_classes[i].name;
  }
  for (std::size_t mirror = 0; mirror < turned_by_mirror.size(); ++mirror) {
    EXPECT_GE(turned_by_mirror[mirror], 8U) << "quarter turns with mirror value " << mirror;
  }
}

} // namespace
