// The library against the corpus of texts that the build machine's reference
// gave (see generate_corpus.cpp). In a cross build this runs on the target,
// so every architecture is held to the same native texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
  // What the corpus exercises at the edges, so that a thinned-out generator
  // shows.
  std::size_t nulls = 0;
  std::size_t longest = 0;
  std::size_t nans = 0;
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
    nulls += want_null ? 1U : 0U;
    longest += e->text.size() == 199 ? 1U : 0U;
    nans += e->text.find("nan") != std::string_view::npos ? 1U : 0U;
  });
  EXPECT_EQ(unreadable, 0U);
  EXPECT_EQ(mismatches, 0U) << "texts differ from the reference: " << mismatches << " of " << sets;
  EXPECT_GE(sets, minimum_sets);
  EXPECT_GT(nulls, 0U);
  EXPECT_GT(longest, 0U);
  EXPECT_GT(nans, 0U);
}

} // namespace
