// A group of key-framed effect properties: typed columns, one property per column, and rows of
// key frames holding one value per column.
//
//   KeyframedParams g({{"PosX", 'f'}, {"Caption", 's'}});
//   g.AddJumpKeyframe(0.0f, {0.25, "one"}).AddInterpolatedKeyframe(1.0f, {0.75, "two"});
//   KeyframedParams alpha('f', {"Alpha"});       // columns of one type
//   alpha.timesInSeconds = true;                 // key times in seconds, not fractions of the span
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/com/Com.h"

// One row of a group: its time, how it is reached from the previous row, and its values sorted
// by type, each type's values in column order ('s' and 'S' columns share the text values).
struct ParamKeyframe {
  float time = 0.0f;      // fraction of the effect's span, or seconds when the group says so
  int interpolation = 0;  // 0 jump, 1 interpolate
  std::vector<LONG> longs;
  std::vector<float> floats;
  std::vector<double> doubles;
  std::vector<Bstr> texts;
};

// One value handed to a key-frame adder. Numbers convert to the column's type ('l' truncates a
// fractional number); a narrow text is widened with the ANSI code page.
class KeyframeValue {
 public:
  KeyframeValue(int v) : value_(static_cast<long long>(v)) {}
  KeyframeValue(long v) : value_(static_cast<long long>(v)) {}
  KeyframeValue(long long v) : value_(v) {}
  KeyframeValue(float v) : value_(static_cast<double>(v)) {}
  KeyframeValue(double v) : value_(v) {}
  KeyframeValue(const char* v) : value_(std::string(v ? v : "")) {}
  KeyframeValue(const std::string& v) : value_(v) {}
  KeyframeValue(const wchar_t* v) : value_(std::wstring(v ? v : L"")) {}
  KeyframeValue(const std::wstring& v) : value_(v) {}

  const std::variant<long long, double, std::string, std::wstring>& Get() const { return value_; }

 private:
  std::variant<long long, double, std::string, std::wstring> value_;
};

class KeyframedParams {
 public:
  KeyframedParams() = default;
  // One column per (name, type letter) pair, in order: 'l' long, 'f' float, 'd' double, 's' narrow
  // text, 'S' wide text; a column of any other letter takes no value and writes nothing.
  KeyframedParams(std::initializer_list<std::pair<std::string, char>> columns);
  // Columns of one type.
  KeyframedParams(char type, std::initializer_list<std::string> names);

  // Append a row with interpolation 0 (jump) or 1 (interpolate) and one value per column that
  // takes values, in column order. Throws std::invalid_argument when the values do not match the
  // columns (count, or text against number). Return the group, for chaining.
  KeyframedParams& AddJumpKeyframe(float time, std::initializer_list<KeyframeValue> values);
  KeyframedParams& AddInterpolatedKeyframe(float time, std::initializer_list<KeyframeValue> values);
  // The same with the values in a vector (for readers that build rows at run time).
  KeyframedParams& AddKeyframe(float time, int interpolation, const std::vector<KeyframeValue>& values);

  std::vector<char> types;               // one type letter per column
  std::vector<std::string> names;        // one property name per column
  std::vector<ParamKeyframe> keyframes;  // in the order added
  bool timesInSeconds = false;           // false: key times are fractions of the effect's span

 private:
  // Fills the row's typed vectors from the values, column by column.
  void ReadKeyframeValues(ParamKeyframe& row, const KeyframeValue* values, std::size_t count) const;
};
