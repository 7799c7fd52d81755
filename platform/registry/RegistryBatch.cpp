#include "platform/registry/RegistryBatch.h"

#include "platform/registry/RegistryStore.h"

using regstore::RegistryStore;

RegistryBatch::RegistryBatch() {
  result_ = RegistryStore::Instance().BeginBatch();
  active_ = result_ == ERROR_SUCCESS;
}

RegistryBatch::~RegistryBatch() { Commit(); }

LONG RegistryBatch::Commit() {
  if (active_) {
    active_ = false;
    result_ = RegistryStore::Instance().EndBatch();
  }
  return result_;
}
