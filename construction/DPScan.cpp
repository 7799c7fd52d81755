#include "construction/DPScan.h"

#include <immintrin.h>

#include <algorithm>
#include <limits>

namespace constr {
namespace {

void ScanSequential(const ScanRow& r, int i0, int i1) {
  for (int i = i0; i < i1; ++i) {
    const float* g = r.rgap + (r.slack - i);
    float best = r.prev[0] + g[0];
    int bestQ = 0;
    for (int q = 1; q <= i; ++q) {
      float v = r.prev[q] + g[q];
      if (v > best) {
        best = v;
        bestQ = q;
      }
    }
    r.score[i] = r.local[i] + best;
    r.backPointer[i] = r.prevLo + bestQ;
  }
}

// Continues the sequential scan of offset i over [q, last] from a best found on [0, q).
inline void FinishScalar(const ScanRow& r, int i, int last, int q, float best, int bestQ) {
  const float* g = r.rgap + (r.slack - i);
  for (; q <= last; ++q) {
    float v = r.prev[q] + g[q];
    if (v > best) {
      best = v;
      bestQ = q;
    }
  }
  r.score[i] = r.local[i] + best;
  r.backPointer[i] = r.prevLo + bestQ;
}

// Both vector kernels find an offset's best candidate in two passes over the blocks that may
// hold it (see the header): the first keeps, per lane, the largest value it sees, in four
// independent accumulators, one per vector of a block, so the chains overlap in the pipeline; the
// lanes combined give the maximum. The second walks the same candidates again in ascending order
// and stops at the first that equals it: the first maximum, as the sequential loop finds it (the
// same single float addition makes every candidate; without NaN, equal to the maximum is exactly
// "not below it"). The partial block at the end runs masked.
constexpr int kUnroll = 4;

// The first group g >= from whose largest prev reaches `known`, or `leaves` when there is none:
// up the max-tree (see PrepareScanRow) from group `from` to the first subtree to its right that
// reaches it, then down to that subtree's leftmost such group.
inline int NextLiveGroup(const float* tree, int leaves, int from, float known) {
  if (from >= leaves) return leaves;
  int v = leaves + from;
  while (tree[v] < known) {
    // Climb while v is a right child, then step to the right neighbour.
    while (v & 1) {
      if (v == 1) return leaves;
      v >>= 1;
    }
    ++v;
  }
  while (v < leaves) {
    v *= 2;
    if (tree[v] < known) ++v;
  }
  return v - leaves;
}

// Calls scan(b) for every block b < blocks whose largest prev reaches `known`, in ascending b,
// until a call returns true: the groups of kScanGroup blocks that may hold one come from the
// max-tree, so an offset costs the groups it looks into times the tree's depth rather than one
// test per block; inside a group the blocks' maxima are tested at once (Lanes::LiveMask).
// Returns whether a call returned true.
template <class Lanes, class Scan>
inline bool ForEachLiveBlock(const ScanRow& r, int leaves, int blocks, float known, Scan scan) {
  const float* tree = r.blockTree;
  const float* blockMax = r.blockTree + 2 * static_cast<std::size_t>(leaves);
  const int groups = (blocks + kScanGroup - 1) / kScanGroup;
  for (int g = NextLiveGroup(tree, leaves, 0, known); g < groups; g = NextLiveGroup(tree, leaves, g + 1, known)) {
    const int first = g * kScanGroup;
    std::uint32_t live = Lanes::LiveMask(blockMax + first, known);
    if (blocks - first < kScanGroup) live &= (1u << (blocks - first)) - 1u;
    while (live) {
      const int bit = __builtin_ctz(live);
      live &= live - 1u;
      if (scan(first + bit)) return true;
    }
  }
  return false;
}

// The eight-lane kernel: one block is eight vectors, two per accumulator.
struct Avx2Lanes {
  static constexpr int W = 8;
  struct Acc {
    __m256 value[kUnroll];
  };
  __attribute__((target("avx2"))) static void Reset(Acc& a) {
    for (int u = 0; u < kUnroll; ++u) a.value[u] = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
  }
  __attribute__((target("avx2"))) static void MaxBlock(const ScanRow& r, const float* g, int b, Acc& a) {
    const int base = b * kScanBlock;
    for (int v = 0; v < kScanBlock / W; ++v) {
      const int at = base + v * W;
      const __m256 val = _mm256_add_ps(_mm256_loadu_ps(r.prev + at), _mm256_loadu_ps(g + at));
      a.value[v % kUnroll] = _mm256_max_ps(a.value[v % kUnroll], val);
    }
  }
  // The lanes of the candidates [at, at + count), count > 0, as a mask.
  __attribute__((target("avx2"))) static __m256i TailLanes(int count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  // The candidates [base, base + count) of a partial block (count < kScanBlock); lanes past the
  // end neither read nor change.
  __attribute__((target("avx2"))) static void MaxTail(const ScanRow& r, const float* g, int base, int count, Acc& a) {
    for (int v = 0; v * W < count; ++v) {
      const int at = base + v * W;
      const __m256i in = TailLanes(count - v * W);
      const __m256 val = _mm256_add_ps(_mm256_maskload_ps(r.prev + at, in), _mm256_maskload_ps(g + at, in));
      a.value[v % kUnroll] = _mm256_blendv_ps(a.value[v % kUnroll], _mm256_max_ps(a.value[v % kUnroll], val),
                                              _mm256_castsi256_ps(in));
    }
  }
  // The first q of [base, base + count) whose candidate equals m, or -1.
  __attribute__((target("avx2"))) static int FindIn(const ScanRow& r, const float* g, int base, int count, float m) {
    const __m256 k = _mm256_set1_ps(m);
    for (int v = 0; v * W < count; ++v) {
      const int at = base + v * W;
      const __m256i in = TailLanes(count - v * W);
      const __m256 val = _mm256_add_ps(_mm256_maskload_ps(r.prev + at, in), _mm256_maskload_ps(g + at, in));
      const unsigned hit = static_cast<unsigned>(
          _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(val, k, _CMP_EQ_OQ), _mm256_castsi256_ps(in))));
      if (hit) return at + __builtin_ctz(hit);
    }
    return -1;
  }
  // Bit k set when the largest prev of block k of a group reaches `known`.
  __attribute__((target("avx2"))) static std::uint32_t LiveMask(const float* maxima, float known) {
    const __m256 k = _mm256_set1_ps(known);
    const unsigned low = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(maxima), k, _CMP_GE_OQ)));
    const unsigned high =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(maxima + 8), k, _CMP_GE_OQ)));
    return low | high << 8;
  }
  // The largest value of all lanes.
  __attribute__((target("avx2"))) static float Max(const Acc& a) {
    __m256 m = _mm256_max_ps(_mm256_max_ps(a.value[0], a.value[1]), _mm256_max_ps(a.value[2], a.value[3]));
    m = _mm256_max_ps(m, _mm256_permute2f128_ps(m, m, 1));
    m = _mm256_max_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm256_max_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_cvtss_f32(m);
  }
};

// The sixteen-lane kernel: one block is one vector per accumulator.
struct Avx512Lanes {
  static constexpr int W = 16;
  static_assert(kScanBlock == W * kUnroll);
  static_assert(kScanGroup == W);
  struct Acc {
    __m512 value[kUnroll];
  };
  __attribute__((target("avx512f"))) static void Reset(Acc& a) {
    for (int u = 0; u < kUnroll; ++u) a.value[u] = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
  }
  __attribute__((target("avx512f"))) static void MaxBlock(const ScanRow& r, const float* g, int b, Acc& a) {
    const int base = b * kScanBlock;
    for (int u = 0; u < kUnroll; ++u) {
      const int at = base + u * W;
      const __m512 v = _mm512_add_ps(_mm512_loadu_ps(r.prev + at), _mm512_loadu_ps(g + at));
      a.value[u] = _mm512_mask_max_ps(a.value[u], static_cast<__mmask16>(0xFFFF), a.value[u], v);
    }
  }
  __attribute__((target("avx512f"))) static __mmask16 TailLanes(int count) {
    return count >= W ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << count) - 1u);
  }
  // The candidates [base, base + count) of a partial block (count < kScanBlock); lanes past the
  // end neither read nor change.
  __attribute__((target("avx512f"))) static void MaxTail(const ScanRow& r, const float* g, int base, int count,
                                                         Acc& a) {
    for (int u = 0; u * W < count; ++u) {
      const __mmask16 in = TailLanes(count - u * W);
      const int at = base + u * W;
      const __m512 v = _mm512_add_ps(_mm512_maskz_loadu_ps(in, r.prev + at), _mm512_maskz_loadu_ps(in, g + at));
      a.value[u] = _mm512_mask_max_ps(a.value[u], in, a.value[u], v);
    }
  }
  // The first q of [base, base + count) whose candidate equals m, or -1.
  __attribute__((target("avx512f"))) static int FindIn(const ScanRow& r, const float* g, int base, int count,
                                                       float m) {
    const __m512 k = _mm512_set1_ps(m);
    for (int u = 0; u * W < count; ++u) {
      const __mmask16 in = TailLanes(count - u * W);
      const int at = base + u * W;
      const __m512 v = _mm512_add_ps(_mm512_maskz_loadu_ps(in, r.prev + at), _mm512_maskz_loadu_ps(in, g + at));
      const unsigned hit = _mm512_mask_cmp_ps_mask(in, v, k, _CMP_EQ_OQ);
      if (hit) return at + __builtin_ctz(hit);
    }
    return -1;
  }
  // Bit k set when the largest prev of block k of a group reaches `known`.
  __attribute__((target("avx512f"))) static std::uint32_t LiveMask(const float* maxima, float known) {
    return _mm512_cmp_ps_mask(_mm512_loadu_ps(maxima), _mm512_set1_ps(known), _CMP_GE_OQ);
  }
  // The largest value of all lanes.
  __attribute__((target("avx512f"))) static float Max(const Acc& a) {
    // The masked forms with every lane set: the plain ones start from an undefined vector, which
    // this compiler's headers make a maybe-uninitialized warning of.
    const __mmask16 all = 0xFFFF;
    __m512 m = _mm512_mask_max_ps(a.value[0], all, a.value[0], a.value[1]);
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_max_ps(a.value[2], all, a.value[2], a.value[3]));
    // Halves, quarters, pairs, neighbours.
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_shuffle_f32x4(m, all, m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_shuffle_f32x4(m, all, m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_permute_ps(m, all, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_permute_ps(m, all, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm512_cvtss_f32(m);
  }
};

// The one driver of both vector kernels: per offset, the known candidate, the live blocks and the
// partial block at the end, the maximum of their candidates, then the first candidate equal to it.
// The kernels' entry points flatten it, so every call lands inside code built for their
// instruction set.
template <class Lanes>
inline void ScanVector(const ScanRow& r, int i0, int i1) {
  const int leaves = ScanTreeLeaves(r.slack);
  for (int i = i0; i < i1; ++i) {
    const float* g = r.rgap + (r.slack - i);
    // Only [0, a] can hold the first maximum, a the first maximum of prev[0..i] (see the header).
    const int a = r.prefixArg[i];
    const int blocks = (a + 1) / kScanBlock;
    if (blocks == 0) {
      FinishScalar(r, i, a, 1, r.prev[0] + g[0], 0);
      continue;
    }
    const int tailBase = blocks * kScanBlock;
    const int tail = a + 1 - tailBase;
    // The block holding the known candidate always runs (its largest prev is at least the
    // candidate's prev, above the candidate itself), or it is the partial block at the end, so
    // the maximum is a real candidate's.
    const float known = r.prev[a] + g[a];
    typename Lanes::Acc acc;
    Lanes::Reset(acc);
    ForEachLiveBlock<Lanes>(r, leaves, blocks, known, [&](int b) {
      Lanes::MaxBlock(r, g, b, acc);
      return false;
    });
    if (tail > 0) Lanes::MaxTail(r, g, tailBase, tail, acc);
    const float m = Lanes::Max(acc);
    int q = -1;
    ForEachLiveBlock<Lanes>(r, leaves, blocks, known, [&](int b) {
      q = Lanes::FindIn(r, g, b * kScanBlock, kScanBlock, m);
      return q >= 0;
    });
    if (q < 0) q = Lanes::FindIn(r, g, tailBase, tail, m);
    r.score[i] = r.local[i] + (r.prev[q] + g[q]);
    r.backPointer[i] = r.prevLo + q;
  }
}

__attribute__((target("avx2"), flatten)) void ScanAvx2(const ScanRow& r, int i0, int i1) {
  ScanVector<Avx2Lanes>(r, i0, i1);
}

__attribute__((target("avx512f"), flatten)) void ScanAvx512(const ScanRow& r, int i0, int i1) {
  ScanVector<Avx512Lanes>(r, i0, i1);
}

}  // namespace

int ScanTreeLeaves(int slack) {
  const int blocks = (slack + 1 + kScanBlock - 1) / kScanBlock;
  const int groups = (blocks + kScanGroup - 1) / kScanGroup;
  int leaves = 1;
  while (leaves < groups) leaves *= 2;
  return leaves;
}

std::size_t ScanTreeSize(int slack) {
  return static_cast<std::size_t>(ScanTreeLeaves(slack)) * (2 + static_cast<std::size_t>(kScanGroup));
}

void PrepareScanPart(const float* prev, int slack, int lo, int hi, float* blockTree, std::int32_t* prefixArg) {
  const int leaves = ScanTreeLeaves(slack);
  float* blockMax = blockTree + 2 * static_cast<std::size_t>(leaves);
  for (int b = lo / kScanBlock; b * kScanBlock < hi; ++b) {
    const int end = std::min(slack + 1, (b + 1) * kScanBlock);
    float m = prev[b * kScanBlock];
    for (int q = b * kScanBlock + 1; q < end; ++q) m = std::max(m, prev[q]);
    blockMax[b] = m;
  }
  prefixArg[lo] = lo;
  for (int i = lo + 1; i < hi; ++i) prefixArg[i] = prev[i] > prev[prefixArg[i - 1]] ? i : prefixArg[i - 1];
}

void CarryScanPart(const float* prev, int lo, int hi, std::int32_t carry, std::int32_t* prefixArg) {
  for (int i = lo; i < hi; ++i)
    if (!(prev[prefixArg[i]] > prev[carry])) prefixArg[i] = carry;
}

void FinishScanTree(int slack, float* blockTree) {
  const int n = slack + 1;
  const int leaves = ScanTreeLeaves(slack);
  constexpr float kNone = -std::numeric_limits<float>::infinity();
  // Blocks and groups past the row's end reach no candidate; the walk never enters them (they
  // lie past every offset's full blocks), their value only keeps the maxima above them exact.
  float* blockMax = blockTree + 2 * static_cast<std::size_t>(leaves);
  const int padded = leaves * kScanGroup;
  for (int b = (n + kScanBlock - 1) / kScanBlock; b < padded; ++b) blockMax[b] = kNone;
  for (int g = 0; g < leaves; ++g) {
    float m = blockMax[g * kScanGroup];
    for (int k = 1; k < kScanGroup; ++k) m = std::max(m, blockMax[g * kScanGroup + k]);
    blockTree[leaves + g] = m;
  }
  for (int k = leaves - 1; k >= 1; --k) blockTree[k] = std::max(blockTree[2 * k], blockTree[2 * k + 1]);
}

void PrepareScanRow(const float* prev, int slack, float* blockTree, std::int32_t* prefixArg) {
  PrepareScanPart(prev, slack, 0, slack + 1, blockTree, prefixArg);
  FinishScanTree(slack, blockTree);
}

void ScanOffsets(const ScanRow& row, int i0, int i1, ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Avx512:
      ScanAvx512(row, i0, i1);
      break;
    case ScanKernel::Avx2:
      ScanAvx2(row, i0, i1);
      break;
    case ScanKernel::Sequential:
      ScanSequential(row, i0, i1);
      break;
  }
}

ScanKernel BestScanKernel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return ScanKernel::Avx512;
  if (__builtin_cpu_supports("avx2")) return ScanKernel::Avx2;
  return ScanKernel::Sequential;
}

const char* ScanKernelName(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Avx512: return "avx512";
    case ScanKernel::Avx2: return "avx2";
    case ScanKernel::Sequential: return "sequential";
  }
  return "?";
}

}  // namespace constr
