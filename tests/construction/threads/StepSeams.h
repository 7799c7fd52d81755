// Clears the engine's thread seams (testing/TestSeams.h) when a test's scope ends, however it
// ends, so one case's starter or listener never reaches the next.
#pragma once

#include "framework/ProgressState.h"
#include "testing/TestSeams.h"

namespace threadtest {

class SeamScope {
 public:
  SeamScope() = default;
  ~SeamScope() {
    testseams::SetThreadStarter({});
    testseams::SetChunkListener({});
    testseams::SetUsableCpus(0);
    ClearCancel();
  }
  SeamScope(const SeamScope&) = delete;
  SeamScope& operator=(const SeamScope&) = delete;

  // A cancel request left pending by a case must not end the next one.
  static void ClearCancel() {
    try {
      CheckCancel();
    } catch (const CancelException&) {
    }
  }
};

}  // namespace threadtest
