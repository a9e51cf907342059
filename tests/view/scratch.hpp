// What the viewer's test programs share besides the photos: a scratch
// directory per test, the two patterns they show, and whether an output
// shows one upright.
#ifndef ORVANE_TESTS_VIEW_SCRATCH_HPP
#define ORVANE_TESTS_VIEW_SCRATCH_HPP

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "photo.hpp"

namespace orvane_view_test {

// A fresh directory for one test, in the build tree.
inline std::filesystem::path scratch(const std::string &part = "") {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  std::filesystem::path dir = std::filesystem::path(ORVANE_VIEW_SCRATCH) / (name + part);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline const pattern landscape{160, 96, 16};
inline const pattern portrait{96, 160, 16};

// The whole output shows the whole upright picture.
inline geometry whole(const pattern &p) {
  const rectangle all{0, 0, static_cast<double>(p.width), static_cast<double>(p.height)};
  return {all, all};
}

// Whether 'output' is the upright pattern, at its size.
inline ::testing::AssertionResult upright(const image &output, const pattern &p) {
  if (output.width != p.width || output.height != p.height) {
    return ::testing::AssertionFailure()
           << output.width << "x" << output.height << ", want " << p.width << "x" << p.height;
  }
  const comparison c = compare(output, p, whole(p));
  if (c.checked <= c.blocks / 4 || c.mismatched != 0) {
    return ::testing::AssertionFailure()
           << c.mismatched << " of " << c.checked << " blocks differ:" << c.first_mismatches;
  }
  return ::testing::AssertionSuccess();
}

} // namespace orvane_view_test

#endif
