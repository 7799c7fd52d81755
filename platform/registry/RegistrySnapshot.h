// One state of the registry store for many reading calls.
#pragma once

#include "platform/registry/Registry.h"

// The reading calls this thread makes while it lives see one state of the store, read once, even
// while another process changes the store. It creates nothing and takes no file lock, so reading
// a store whose file or folder does not exist leaves none behind (an empty store), and a store in
// a folder the user may not write can still be read. Changes meanwhile are refused
// (ERROR_CANTWRITE). Inside a RegistryBatch it is part of that batch.
class RegistrySnapshot {
 public:
  RegistrySnapshot();
  ~RegistrySnapshot();
  RegistrySnapshot(const RegistrySnapshot&) = delete;
  RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;
  // ERROR_SUCCESS, or why the store could not be read (ERROR_BADDB, ERROR_CANTREAD; calls made
  // anyway each read the store on their own, and answer the same).
  LONG BeginResult() const { return began_; }

 private:
  LONG began_ = ERROR_SUCCESS;
};
