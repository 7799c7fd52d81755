/*
 * Converts float seconds to 100-nanosecond units. It reads the float's shortest decimal digits and
 * shifts them by a power of ten in integers, so no floating-point product rounds the result.
 */
#include "support/SecondsToRefTime.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

}  // namespace

std::int64_t SecondsToRefTime(float seconds) {
  if (std::isnan(seconds)) return 0;
  if (std::isinf(seconds)) return seconds > 0 ? kMax : kMin;

  // The shortest decimal that reads back as this float: at most 9 significant digits, in the
  // form [-]d[.ddddddddd]e(+|-)dd.
  char text[48];
  const auto res = std::to_chars(text, text + sizeof text, seconds, std::chars_format::scientific);
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p == '.') continue;
    digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    ++count;
  }
  int exponent = 0;
  // from_chars does not accept a leading '+', so that sign is skipped before the exponent digits
  // are read.
  if (p < res.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
  if (digits == 0) return 0;

  // value x 10^7 = digits x 10^shift, exactly; truncate toward zero.
  const int shift = exponent - (count - 1) + 7;
  // For 2.3f the text is "2.3e+00": digits is 23, count 2, exponent 0 and shift 6, which gives
  // 23000000.
  std::uint64_t magnitude = digits;
  if (shift >= 0) {
    for (int i = 0; i < shift; ++i) {
      // The check comes before each multiplication, so magnitude never wraps; a value past the
      // limit saturates instead.
      if (magnitude > static_cast<std::uint64_t>(kMax) / 10) return negative ? kMin : kMax;
      magnitude *= 10;
    }
  } else {
    for (int i = 0; i < -shift && magnitude != 0; ++i) magnitude /= 10;
  }
  if (magnitude > static_cast<std::uint64_t>(kMax)) return negative ? kMin : kMax;
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}
