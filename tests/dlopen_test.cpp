// The library loaded as a real caller loads it: by soname, through the
// dynamic loader's search path, with the symbol looked up by name. This
// program is not linked against the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <string_view>

#include "orvane.h"
#include "support/cases.hpp"

namespace {

constexpr const char *soname = "libliborvane.so.0";

using calculate_fn = decltype(&orvane_calculate);

class Loaded : public testing::Test {
protected:
  void SetUp() override {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(dlclose(handle_), 0) << dlerror();
    }
  }
  void *symbol(const char *name) const { return dlsym(handle_, name); }

  void *handle_ = nullptr;
};

using orvane_test::take_text;

TEST_F(Loaded, CalculateFoundByNameAndWorks) {
  auto *calculate = reinterpret_cast<calculate_fn>(symbol("orvane_calculate"));
  ASSERT_NE(calculate, nullptr) << dlerror();
  for (const auto &c : orvane_test::text_cases) {
    const auto &a = c.args;
    EXPECT_EQ(orvane_test::without_nan_sign(
                  take_text(calculate(a.from_degrees, a.to_degrees, a.mirror_mode, a.relative,
                                      a.fit, a.picture_aspect, a.target_aspect))),
              orvane_test::without_nan_sign(orvane_test::expected_text(c)))
        << c.name;
  }
}

TEST_F(Loaded, SymbolComesFromTheSoname) {
  void *calculate = symbol("orvane_calculate");
  ASSERT_NE(calculate, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(calculate, &info), 0);
  const std::string_view file = info.dli_fname;
  EXPECT_TRUE(file.ends_with(std::string("/") + soname) || file == soname) << file;
}

// A caller in another language may leave the bits above the low 8 of the
// mirror argument set in the register; only the low 8 may count. That holds
// where the calling convention leaves those bits undefined (x86-64, 64-bit
// Arm; 32-bit x86 passes the argument on the stack). On 32-bit Arm, POWER,
// IBM Z and RISC-V the caller must extend a narrow argument itself and the
// callee relies on it, so such a call is outside the interface there.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
constexpr bool upper_bits_are_undefined = true;
#else
constexpr bool upper_bits_are_undefined = false;
#endif

// The call goes through a deliberately wider prototype, which clang's
// function-type sanitizer would otherwise stop.
using wide_mirror_fn = char *(*)(std::int32_t, std::int32_t, std::uint32_t, bool, bool, double,
                                 double);
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
std::string
call_with_wide_mirror(void *function, std::uint32_t mirror) {
  return take_text(reinterpret_cast<wide_mirror_fn>(function)(0, 0, mirror, false, false, 1, 1));
}

TEST_F(Loaded, OnlyLowEightBitsOfMirrorCount) {
  if (!upper_bits_are_undefined) {
    GTEST_SKIP() << "this calling convention makes the caller extend narrow arguments";
  }
  void *calculate = symbol("orvane_calculate");
  ASSERT_NE(calculate, nullptr);
  EXPECT_EQ(call_with_wide_mirror(calculate, 0x101),
            "-1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;"
            "0.000000,0.000000,1.000000");
  EXPECT_EQ(call_with_wide_mirror(calculate, 0x100), ORVANE_IDENTITY_TEXT);
}

TEST(Reload, LoadsAgainAfterUnload) {
  for (int i = 0; i < 3; ++i) {
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto *calculate = reinterpret_cast<calculate_fn>(dlsym(handle, "orvane_calculate"));
    ASSERT_NE(calculate, nullptr);
    EXPECT_EQ(take_text(calculate(0, 180, 0, false, false, 1, 1)), ORVANE_ROTATE_180_TEXT);
    ASSERT_EQ(dlclose(handle), 0);
  }
}

} // namespace
