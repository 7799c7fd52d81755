/*
 * Keeps one process-wide table of per-method call counts and injected faults, guarded by one
 * mutex. DesCheckFault counts each call and answers a fault's code when the count reaches its
 * target. DesInjectFault sets that target relative to the calls already counted, and
 * DesClearFaults empties both maps.
 */
#include "platform/des/Faults.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {
struct Fault {
  int failAt = 0;  // call number (absolute count) that fails
  HRESULT hr = S_OK;
  bool sticky = false;
};

struct FaultTable {
  std::mutex lock;
  std::unordered_map<std::string, int> calls;
  std::unordered_map<std::string, Fault> faults;
};

FaultTable& Table() {
  static FaultTable* table = new FaultTable;  // never destroyed: objects may be released late
  return *table;
}
}  // namespace

void DesInjectFault(const std::string& method, int nth, HRESULT hr, bool sticky) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  if (nth < 1) nth = 1;
  // With 3 calls already counted and nth 2, failAt is 5, so the fifth call fails; nth below 1 was
  // raised to 1, meaning the next call.
  t.faults[method] = Fault{t.calls[method] + nth, hr, sticky};
}

void DesClearFaults() {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  t.faults.clear();
  t.calls.clear();
}

int DesCallCount(const std::string& method) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.calls.find(method);
  return it == t.calls.end() ? 0 : it->second;
}

std::vector<std::string> DesCalledMethods() {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  std::vector<std::string> names;
  for (const auto& [name, count] : t.calls) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

HRESULT DesCheckFault(const char* method) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  std::string key(method);
  int n = ++t.calls[key];
  auto it = t.faults.find(key);
  if (it == t.faults.end()) return S_OK;
  const Fault& f = it->second;
  // A non-sticky fault stays in the table but matches only its one call; a sticky one matches
  // every call from failAt on.
  if (n == f.failAt || (f.sticky && n > f.failAt)) return f.hr;
  return S_OK;
}
