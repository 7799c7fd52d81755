// Switches that only tests (and the benchmarks) throw. The shipped libraries keep the state each
// switch sets, but their own headers show only what the engine uses; everything a test may bend
// is declared here, in one place. Nothing here is called by the engine.
//
// Each function is defined by the library whose behaviour it changes (named beside it), except
// MakeThumbnailFullDecode, which is built from the picture layer's public functions in the
// vx_testing library.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace imaging {
struct Image;
enum class ImageStatus;
}  // namespace imaging

namespace testseams {

// vxplatform: every later ModulePathOf (and GetModuleFileName) answers `path`; an empty path ends
// the override. Places "the module" in a folder of the test's choosing, beside fixture data.
void SetModulePath(std::string path);

// vx_support: a full or failing disk for scratch files. `freeSpace` replaces what
// GetTempDiskFreeSpace reports; a nonzero `createError` (an errno value such as ENOSPC) makes
// every TempFile::Create fail at its reservation step as the file system would. Call with
// ({}, 0) to restore the real disk.
void SetTempDiskFaults(std::optional<std::uint64_t> freeSpace, int createError);

// vx_support: a folder that refuses to remove a name, as an append-only folder or some network
// file systems do. A nonzero `error` (an errno value such as EPERM) is the answer TempFile::Create
// gets in place of removing a new file's name; with `everyRemoval` it is also the answer of every
// later removal of a scratch file's name (when the object ends, and in the stale-file sweep), as
// in an append-only folder; without it, those are real. 0 restores the real folder.
void SetTempNameRemovalError(int error, bool everyRemoval = false);

// vx_support: how the engine's thread pools (support/ThreadPool.h) start their helpers. `starter`
// starts a helper running `body` and returns it, or throws to refuse it as the system would;
// `step` names the pool, `helper` counts its helpers from 1. An empty starter restores plain
// std::thread. Set while no pool exists.
void SetThreadStarter(std::function<std::thread(const char* step, int helper, std::function<void()> body)> starter);

// vx_support: `listener` hears every chunk of every job of the engine's thread pools as it begins,
// on the thread that runs it; what it throws, the chunk throws. An empty listener ends it. Set
// while no pool exists.
void SetChunkListener(std::function<void(const char* step, int chunk)> listener);

// vx_support: the number of CPUs utils::UsableCpus answers, so that the engine's pools have that
// many threads whatever the machine; 0 restores the process's affinity mask.
void SetUsableCpus(int cpus);

// vxhost_interrupts (the vxhost tool's interrupt watcher): how the watcher's thread is started.
// `starter` is called in place of pthread_create, with its arguments but the attributes, and
// answers as it does: 0 when it started `run(arg)` as `*thread`, or an errno value (EAGAIN) to
// refuse the thread as the system would. An empty starter restores pthread_create. Set while no
// watcher exists.
void SetInterruptWatcherStarter(std::function<int(pthread_t* thread, void* (*run)(void*), void* arg)> starter);

// vx_style: the period of the styles' progress timer in milliseconds; 0 restores the default
// (a second).
void SetProgressTimerPeriod(unsigned milliseconds);

// vximaging: `hook` is called before every read from a picture file, with the file's path, the
// offset the read starts at and the bytes it asks for; an empty hook ends it. Lets a test change
// the file between its opening (where its length is measured) and a read, as a program rewriting
// the picture in place does. The hook runs on the reading thread.
using PictureReadHook = std::function<void(const std::string& path, std::size_t offset, std::size_t bytes)>;
void SetPictureReadHook(PictureReadHook hook);

// vximaging: `hook` is asked before each opening of a picture file and each read from one, with
// the file's path and whether it is the opening; a nonzero answer (an errno value such as EMFILE
// or EACCES) makes that call fail with that error, as the system would. An empty hook ends it.
// The hook runs on the reading thread.
using PictureFileFaultHook = std::function<int(const std::string& path, bool opening)>;
void SetPictureFileFaults(PictureFileFaultHook hook);

// vximaging: `hook` is asked before each allocation the picture layer makes for a picture (the
// file's data, the decoded rows, the scaling tables, the PNG, BMP and GIF decoder's working
// memory), with the path of the picture the thread reads (empty for one decoded from memory) and
// the bytes wanted; true refuses the allocation as the system does when memory runs out. An empty
// hook ends it. The hook runs on the allocating thread.
using PictureAllocationHook = std::function<bool(const std::string& path, std::size_t bytes)>;
void SetPictureAllocationHook(PictureAllocationHook hook);

// vx_testing: a width x height thumbnail made the plain way, the main picture decoded at full
// size and then scaled, ignoring any embedded thumbnail; the reference for measurements and
// checks of the picture layer's thumbnails.
imaging::ImageStatus MakeThumbnailFullDecode(const std::string& path, int width, int height, imaging::Image* out);

}  // namespace testseams
