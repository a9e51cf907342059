// A locale whose decimal mark is a comma. The test suite builds it with
// localedef into the build tree and points LOCPATH at it, so no system-wide
// locale is needed.
#ifndef ORVANE_TESTS_DECIMAL_COMMA_HPP
#define ORVANE_TESTS_DECIMAL_COMMA_HPP

#include <locale.h>

namespace orvane_test {

inline constexpr const char *decimal_comma_locale = "de_DE.UTF-8";

// A numeric locale object for uselocale(), or (locale_t)0 if the locale is
// missing. The caller frees it with freelocale().
inline locale_t decimal_comma_numeric() {
  return newlocale(LC_NUMERIC_MASK, decimal_comma_locale, newlocale(LC_ALL_MASK, "C", nullptr));
}

} // namespace orvane_test

#endif
