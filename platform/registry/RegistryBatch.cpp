/*
 * Ties each batch object's life to the store's batch: construction begins one, and Commit, the
 * destructor or Abandon ends it at most once, guarded by active_.
 */
#include "platform/registry/RegistryBatch.h"

#include "platform/registry/RegistryStore.h"

using regstore::RegistryStore;

RegistryBatch::RegistryBatch() {
  result_ = began_ = RegistryStore::Instance().BeginBatch();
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

void RegistryBatch::Abandon() {
  if (active_) {
    active_ = false;
    RegistryStore::Instance().AbandonBatch();
  }
}
