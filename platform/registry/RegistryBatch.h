// One change of the registry store for many calls.
#pragma once

#include "platform/registry/Registry.h"

// Groups the changes this thread makes while it lives into one replacement of the store file,
// made under one hold of the file lock: a crash never leaves part of a registration in the file,
// and other threads and processes wait for it instead of interleaving with it. Calls inside a batch answer
// as they would outside it; the file is written by `Commit` (or the destructor). Batches nest.
class RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
  // Writes the changes; answers the failure of beginning the batch (the store could not be
  // locked or read) or of writing, else ERROR_SUCCESS. Later calls answer the same.
  LONG Commit();
  // What beginning the batch answered: ERROR_SUCCESS, or why the store could not be locked or read
  // (calls made anyway would each change the store on their own).
  LONG BeginResult() const { return began_; }
  // Ends the batch without its changes: the store is left as it was when the batch began (an
  // enclosing batch keeps what it had done before). Commit then answers ERROR_SUCCESS.
  void Abandon();

 private:
  bool active_ = false;
  LONG result_ = ERROR_SUCCESS;
  LONG began_ = ERROR_SUCCESS;
};
