// The XML library's allocations (a parsed document's copy of the text and its tree, a query's
// working memory) counted, and one of them refused as the system's allocator refuses when memory
// runs out, through the library's own hook for its memory functions. For the life of a scope.
#pragma once

#include <atomic>
#include <cstdlib>

#include <pugixml.hpp>

namespace testxml {

class XmlAllocations {
 public:
  // Refuses the allocation `refused` (counted from 0 from now on); none for a negative number.
  explicit XmlAllocations(long refused = -1) {
    Made() = 0;
    Refused() = refused;
    WasRefused() = false;
    pugi::set_memory_management_functions(&Allocate, &std::free);
  }
  ~XmlAllocations() { pugi::set_memory_management_functions(&std::malloc, &std::free); }
  XmlAllocations(const XmlAllocations&) = delete;
  XmlAllocations& operator=(const XmlAllocations&) = delete;

  // The allocations asked for so far, the refused one included.
  long Count() const { return Made().load(); }
  bool Refusal() const { return WasRefused().load(); }

 private:
  static std::atomic<long>& Made() {
    static std::atomic<long> made{0};
    return made;
  }
  static std::atomic<long>& Refused() {
    static std::atomic<long> refused{-1};
    return refused;
  }
  static std::atomic<bool>& WasRefused() {
    static std::atomic<bool> was{false};
    return was;
  }
  static void* Allocate(std::size_t bytes) {
    if (Made()++ == Refused().load()) {
      WasRefused() = true;
      return nullptr;
    }
    return std::malloc(bytes);
  }
};

}  // namespace testxml
