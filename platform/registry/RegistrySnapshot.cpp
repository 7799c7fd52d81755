/*
 * Begins a store snapshot at construction; the destructor ends it through EndBatch only if that
 * begin succeeded.
 */
#include "platform/registry/RegistrySnapshot.h"

#include "platform/registry/RegistryStore.h"

using regstore::RegistryStore;

RegistrySnapshot::RegistrySnapshot() : began_(RegistryStore::Instance().BeginSnapshot()) {}

RegistrySnapshot::~RegistrySnapshot() {
  if (began_ == ERROR_SUCCESS) RegistryStore::Instance().EndBatch();
}
