// Index sequences that map an unbounded index onto the elements of a container, and the cursor
// that pairs a container with one.
#pragma once

#include <memory>

namespace style {

class InfiniteIndexSequence {
 public:
  virtual ~InfiniteIndexSequence() = default;
  virtual int Map(int index) const = 0;
};

// Indices up to `first` map to themselves; beyond it they run round [first, end).
class LoopingIndexSequence : public InfiniteIndexSequence {
 public:
  LoopingIndexSequence(int first, int end) : first_(first), length_(end - first) {}
  int Map(int index) const override {
    if (index > first_ && length_ > 0) return first_ + (index - first_) % length_;
    return index;
  }

 private:
  int first_;
  int length_;
};

// A container's first element and the sequence that walks it.
template <class T>
struct SequenceCursor {
  const T* first = nullptr;
  std::shared_ptr<InfiniteIndexSequence> sequence;
};

}  // namespace style
