// The corpus file shared by the generator, which runs on the build machine,
// and the test, which runs on the target (under emulation in a cross build).
// One argument set per line, every argument as its exact bit pattern in hex,
// then the text the reference gives, or NULL where the library must return
// null:
//   FROM TO MIRROR FLAGS PICTURE TARGET TEXT
//   FROM, TO: 8 hex digits (the int32 bits); MIRROR: 2; FLAGS: 1 (bit 0
//   relative, bit 1 fit); PICTURE, TARGET: 16 (the double bits).
#ifndef ORVANE_TESTS_CORPUS_HPP
#define ORVANE_TESTS_CORPUS_HPP

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "support/call.hpp"
#include "support/cases.hpp"

namespace orvane_corpus {

inline constexpr std::string_view null_marker = "NULL";

inline std::string encode(const orvane_test::call_args &a, std::string_view text) {
  const unsigned flags = (a.relative ? 1U : 0U) | (a.fit ? 2U : 0U);
  char fields[80];
  (void)std::snprintf(
      fields, sizeof fields, "%08x %08x %02x %u %016llx %016llx ",
      static_cast<unsigned>(static_cast<std::uint32_t>(a.from_degrees)),
      static_cast<unsigned>(static_cast<std::uint32_t>(a.to_degrees)),
      static_cast<unsigned>(a.mirror_mode), flags,
      static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(a.picture_aspect)),
      static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(a.target_aspect)));
  return std::string(fields) + std::string(text);
}

// One hex field of exactly `digits` digits, then a space.
template <typename T> bool take_hex(std::string_view &line, std::size_t digits, T &value) {
  if (line.size() <= digits || line[digits] != ' ') {
    return false;
  }
  const auto [end, error] = std::from_chars(line.data(), line.data() + digits, value, 16);
  if (error != std::errc{} || end != line.data() + digits) {
    return false;
  }
  line.remove_prefix(digits + 1);
  return true;
}

struct entry {
  orvane_test::call_args args;
  std::string_view text; // the expected text, or null_marker
};

inline std::optional<entry> decode(std::string_view line) {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint8_t mirror = 0;
  std::uint8_t flags = 0;
  std::uint64_t picture = 0;
  std::uint64_t target = 0;
  if (!take_hex(line, 8, from) || !take_hex(line, 8, to) || !take_hex(line, 2, mirror) ||
      !take_hex(line, 1, flags) || flags > 3 || !take_hex(line, 16, picture) ||
      !take_hex(line, 16, target) || line.empty()) {
    return std::nullopt;
  }
  entry e{};
  e.args.from_degrees = static_cast<std::int32_t>(from);
  e.args.to_degrees = static_cast<std::int32_t>(to);
  e.args.mirror_mode = mirror;
  e.args.relative = (flags & 1U) != 0;
  e.args.fit = (flags & 2U) != 0;
  e.args.picture_aspect = std::bit_cast<double>(picture);
  e.args.target_aspect = std::bit_cast<double>(target);
  e.text = line;
  return e;
}

// FNV-1a over the lines with the NaN sign left out, so that the digest names
// the corpus, not the build machine's NaN encoding.
class digest {
public:
  void add_line(std::string_view line) {
    for (const char c : orvane_test::without_nan_sign(line)) {
      add(static_cast<unsigned char>(c));
    }
    add('\n');
  }
  std::uint64_t value() const { return state_; }

private:
  void add(unsigned char c) { state_ = (state_ ^ c) * 0x100000001b3ULL; }
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

} // namespace orvane_corpus

#endif
