// The inner loop of the placement program: for every start offset i of a section, the best
// predecessor offset q in [0, i] by value prev[q] + gap[i - q], the first maximum kept and
// replaced only by a strictly greater value (ties keep the earliest q).
//
// The vector kernels skip whole blocks of candidates that cannot reach the maximum: a candidate
// prev[q] + gap is never above prev[q] (every gap is negative and float addition is monotonic),
// and one real candidate, at a, the first maximum of prev[0..i], is known before the scan; a
// block whose largest prev lies below that candidate's value holds no maximum. Nor does any q
// past a: the gap never grows as the skip shrinks (rgap never increases with its index, which the
// placement's gaps, negative and shrinking in size with the skip, give), so there prev[q] <=
// prev[a] and the gap is at most a's, and a, earlier, wins a tie; the kernels scan [0, a] only.
// The maxima of groups of blocks form a binary max-tree, so the groups that may hold the maximum
// are found without testing every block, and a group's blocks are tested at once.
//
// The vector kernels take two passes over the remaining candidates: the largest value, lane by
// lane, then, in ascending q, the first candidate equal to it. Without NaN in the inputs that is
// exactly the sequential result; every candidate is the same single float addition as in the
// sequential loop. A row with NaN goes through the sequential loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace constr {

enum class ScanKernel { Sequential, Avx2, Avx512 };

// rgap holds the gap table reversed: rgap[k] = gap[slack - k] for k in [0, slack], so the
// candidates of offset i read rgap[slack - i + q] in ascending q.
struct ScanRow {
  const float* prev;   // previous section's scores by offset, slack + 1 values
  const float* rgap;   // reversed gap table, slack + 1 values
  const float* local;  // this section's local scores by offset
  int slack;
  int prevLo;     // first tick of the previous section's window (back-pointers are ticks)
  const float* blockTree;        // max-tree over the blocks of kScanBlock offsets (PrepareScanRow)
  const std::int32_t* prefixArg;  // first q of the largest prev[0..i], by offset i
  float* score;   // out: this section's scores by offset
  std::int32_t* backPointer;  // out: best predecessor tick by offset
};

inline constexpr int kScanBlock = 64;
// Blocks per leaf of a row's max-tree.
inline constexpr int kScanGroup = 16;

// The leaves of a row's max-tree: the groups of blocks of slack + 1 offsets, rounded up to a
// power of two.
int ScanTreeLeaves(int slack);
// The floats a row's max-tree takes: node k (from 1) holds the larger of nodes 2k and 2k + 1,
// node leaves + g the largest prev of group g; then, from 2 x leaves, the largest prev of each
// block (leaves x kScanGroup of them).
std::size_t ScanTreeSize(int slack);

// Fills blockTree (ScanTreeSize(slack) floats) and prefixArg (slack + 1) of a row, as the
// vector kernels need them.
void PrepareScanRow(const float* prev, int slack, float* blockTree, std::int32_t* prefixArg);

// PrepareScanRow in pieces that may run at once on different threads: PrepareScanPart for
// ranges [lo, hi) of offsets that cover [0, slack] (each lo a multiple of kScanBlock) fills their
// block maxima and, in prefixArg, the first q of the largest prev[lo..i]; CarryScanPart then
// turns a range's entries into those of prev[0..i], given carry, the first q of the largest
// prev[0..lo) (the first range needs none); FinishScanTree, once every block is in, builds the
// tree above the blocks.
void PrepareScanPart(const float* prev, int slack, int lo, int hi, float* blockTree, std::int32_t* prefixArg);
void CarryScanPart(const float* prev, int lo, int hi, std::int32_t carry, std::int32_t* prefixArg);
void FinishScanTree(int slack, float* blockTree);

// Fills score and backPointer for the offsets [i0, i1).
void ScanOffsets(const ScanRow& row, int i0, int i1, ScanKernel kernel);

// The widest kernel this processor runs.
ScanKernel BestScanKernel();
const char* ScanKernelName(ScanKernel kernel);

}  // namespace constr
