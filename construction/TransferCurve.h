// A transfer curve maps a number (in practice a music level between 0 and 1) to a value: a length
// or speed factor, a length in beats, or the name of a transition kind. Points are kept sorted
// by key; between keys the curve either interpolates linearly or holds the value of the lower
// key (a step curve). Outside its keys the curve holds its end values.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace constr {

template <class T>
struct CurvePoint {
  float key;
  T value;
};

// The value at x on the straight line through (p0.key, p0.value) and (p1.key, p1.value). The
// terms are summed in this order, in single precision, so results match across the callers.
float InterpolatePoints(const CurvePoint<float>& p0, const CurvePoint<float>& p1, float x);

template <class T>
class TransferCurve {
 public:
  using Point = CurvePoint<T>;

  struct KeyLess {
    bool operator()(const Point& a, const Point& b) const { return a.key < b.key; }
  };
  struct KeyEqual {
    bool operator()(const Point& a, const Point& b) const { return a.key == b.key; }
  };
  struct KeyAtLeast {
    float x;
    bool operator()(const Point& p) const { return p.key >= x; }
  };

  explicit TransferCurve(bool interpolate) : interpolate_(interpolate) {}
  TransferCurve(const TransferCurve&) = default;
  TransferCurve& operator=(const TransferCurve&) = default;
  virtual ~TransferCurve() = default;

  // Adds a point unless its key is already present (see IsNewKey); true when added.
  bool AddPoint(float key, T value) {
    Point p{key, std::move(value)};
    if (!IsNewKey(p)) return false;
    points_.push_back(std::move(p));
    ++count_;
    SortPoints();
    return true;
  }

  // The value at x in *out; false with *out untouched when the curve has no points.
  bool Evaluate(float x, T* out) const {
    if (points_.empty()) return false;
    auto it = std::find_if(points_.begin(), points_.end(), KeyAtLeast{x});
    if (it == points_.end()) {
      // Above the last key (or x is not a number): the last value holds.
      *out = points_.back().value;
    } else if (it->key == x || it == points_.begin()) {
      // On a key, or below the first key where the first value holds.
      *out = it->value;
    } else {
      const Point& p0 = *(it - 1);
      const Point& p1 = *it;
      if constexpr (std::is_same_v<T, float>) {
        *out = interpolate_ ? InterpolatePoints(p0, p1, x) : p0.value;
      } else {
        // Only numbers interpolate; any other value holds from its key up to the next key.
        *out = p0.value;
      }
    }
    return true;
  }

  bool HasPoints() const { return !points_.empty(); }

  void SortPoints() {
    // Stable, so that two points on one key (possible for the second point only) keep the
    // order in which they were added.
    if (points_.size() >= 2) std::stable_sort(points_.begin(), points_.end(), KeyLess{});
  }

  // True when fewer than two points were added; otherwise whether the key of p differs from
  // every key already present. The first two points are not checked against each other.
  bool IsNewKey(const Point& p) const {
    if (count_ < 2) return true;
    std::vector<Point> all(points_);
    all.push_back(p);
    std::stable_sort(all.begin(), all.end(), KeyLess{});
    all.erase(std::unique(all.begin(), all.end(), KeyEqual{}), all.end());
    return static_cast<int>(all.size()) == count_ + 1;
  }

  // Removes every point; the curve is then as constructed.
  void Clear() {
    points_.clear();
    count_ = 0;
  }

  const std::vector<Point>& GetPoints() const { return points_; }
  int GetCount() const { return count_; }
  bool Interpolates() const { return interpolate_; }

 private:
  std::vector<Point> points_;
  int count_ = 0;
  bool interpolate_;
};

extern template class TransferCurve<float>;
extern template class TransferCurve<std::string>;

}  // namespace constr
