/*
 * Builds typed, key-framed property groups. The constructors record one type letter and one name
 * per column, and each adder turns a list of loosely typed values into one row through
 * ReadKeyframeValues. That method checks the value count, then converts each value by its column's
 * letter into the row's typed vectors. A mismatch throws std::invalid_argument before the row is
 * appended, so the group keeps its earlier rows unchanged.
 */
#include "effects/KeyframedParams.h"

#include <stdexcept>

#include "platform/win32/CodePage.h"

namespace {

// Only these letters take a value from the list; a column of any other letter is skipped both when
// counting and when filling.
bool TakesValue(char type) { return type == 'l' || type == 'f' || type == 'd' || type == 's' || type == 'S'; }

// Accepts integers as well as doubles, so a number column takes 3 as readily as 3.0.
double AsNumber(const KeyframeValue& v, const std::string& column) {
  if (const auto* i = std::get_if<long long>(&v.Get())) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v.Get())) return *d;
  throw std::invalid_argument("key frame: text given for the number column \"" + column + "\"");
}

Bstr AsText(const KeyframeValue& v, const std::string& column) {
  if (const auto* n = std::get_if<std::string>(&v.Get())) {
    // A narrow text that fails to widen gives an empty text rather than an error.
    auto wide = MultiByteToWide(*n, CP_ACP);
    return Bstr(wide ? std::wstring_view(*wide) : std::wstring_view());
  }
  if (const auto* w = std::get_if<std::wstring>(&v.Get())) return Bstr(std::wstring_view(*w));
  throw std::invalid_argument("key frame: number given for the text column \"" + column + "\"");
}

// A number stored into a long column: truncated toward zero, saturated at the 32-bit range, and
// 0 for a value that is not a number.
LONG AsLong(const KeyframeValue& v, const std::string& column) {
  // Integers saturate without passing through double, so 5000000000 becomes exactly 2147483647.
  if (const auto* i = std::get_if<long long>(&v.Get())) {
    if (*i > 2147483647LL) return 2147483647;
    if (*i < -2147483648LL) return -2147483647 - 1;
    return static_cast<LONG>(*i);
  }
  const double d = AsNumber(v, column);
  // This comparison is false only for NaN, which therefore gives 0; otherwise -2.7 gives -2 and
  // 3e9 gives 2147483647.
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<LONG>(d);
}

}  // namespace

KeyframedParams::KeyframedParams(std::initializer_list<std::pair<std::string, char>> columns) {
  for (const auto& [name, type] : columns) {
    names.push_back(name);
    types.push_back(type);
  }
}

KeyframedParams::KeyframedParams(char type, std::initializer_list<std::string> columnNames) {
  for (const auto& name : columnNames) {
    names.push_back(name);
    types.push_back(type);
  }
}

KeyframedParams& KeyframedParams::AddJumpKeyframe(float time, std::initializer_list<KeyframeValue> values) {
  ParamKeyframe row;
  row.time = time;
  row.interpolation = 0;
  ReadKeyframeValues(row, values.begin(), values.size());
  keyframes.push_back(std::move(row));
  return *this;
}

KeyframedParams& KeyframedParams::AddInterpolatedKeyframe(float time, std::initializer_list<KeyframeValue> values) {
  ParamKeyframe row;
  row.time = time;
  row.interpolation = 1;
  ReadKeyframeValues(row, values.begin(), values.size());
  keyframes.push_back(std::move(row));
  return *this;
}

KeyframedParams& KeyframedParams::AddKeyframe(float time, int interpolation, const std::vector<KeyframeValue>& values) {
  ParamKeyframe row;
  row.time = time;
  row.interpolation = interpolation;
  ReadKeyframeValues(row, values.data(), values.size());
  keyframes.push_back(std::move(row));
  return *this;
}

void KeyframedParams::ReadKeyframeValues(ParamKeyframe& row, const KeyframeValue* values, std::size_t count) const {
  std::size_t wanted = 0;
  for (char t : types)
    if (TakesValue(t)) ++wanted;
  // Example: columns 'f', 'x', 's' want 2 values, so passing 3 throws "3 values for 2 columns"
  // before anything is converted.
  if (count != wanted)
    throw std::invalid_argument("key frame: " + std::to_string(count) + " values for " + std::to_string(wanted) +
                                " columns");
  std::size_t next = 0;
  for (std::size_t c = 0; c < types.size(); ++c) {
    // Falls back to an empty name, used only in error messages, when names is shorter than types.
    const std::string& column = c < names.size() ? names[c] : std::string();
    switch (types[c]) {
      case 'l':
        row.longs.push_back(AsLong(values[next++], column));
        break;
      case 'f':
        row.floats.push_back(static_cast<float>(AsNumber(values[next++], column)));
        break;
      case 'd':
        row.doubles.push_back(AsNumber(values[next++], column));
        break;
      case 's':
      case 'S':
        row.texts.push_back(AsText(values[next++], column));
        break;
      default:
        break;  // takes no value
    }
  }
}
