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

// Both vector kernels keep four independent accumulators, one per vector of a block, so the
// compare-and-select chains overlap in the pipeline. Each accumulator sees its candidates in
// ascending order, so each holds the first maximum of what it saw. Blocks are skipped only when
// they cannot hold the maximum (see the header); the partial block at the end runs masked.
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

// Calls scan(b) for every block b < blocks whose largest prev reaches `known`, in ascending b:
// the groups of kScanGroup blocks that may hold one come from the max-tree, so an offset costs
// the groups it looks into times the tree's depth rather than one test per block; inside a group
// the blocks' maxima are tested at once (Lanes::LiveMask). Returns whether any block was scanned.
template <class Lanes, class Scan>
inline bool ForEachLiveBlock(const ScanRow& r, int leaves, int blocks, float known, Scan scan) {
  const float* tree = r.blockTree;
  const float* blockMax = r.blockTree + 2 * static_cast<std::size_t>(leaves);
  const int groups = (blocks + kScanGroup - 1) / kScanGroup;
  bool scanned = false;
  for (int g = NextLiveGroup(tree, leaves, 0, known); g < groups; g = NextLiveGroup(tree, leaves, g + 1, known)) {
    const int first = g * kScanGroup;
    std::uint32_t live = Lanes::LiveMask(blockMax + first, known);
    if (blocks - first < kScanGroup) live &= (1u << (blocks - first)) - 1u;
    while (live) {
      const int bit = __builtin_ctz(live);
      live &= live - 1u;
      scan(first + bit);
      scanned = true;
    }
  }
  return scanned;
}

// The eight-lane kernel: one block is eight vectors, two per accumulator.
struct Avx2Lanes {
  static constexpr int W = 8;
  struct Acc {
    __m256 value[kUnroll];
    __m256i index[kUnroll];
  };
  __attribute__((target("avx2"))) static void Reset(Acc& a) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int u = 0; u < kUnroll; ++u) {
      a.value[u] = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
      a.index[u] = _mm256_add_epi32(lanes, _mm256_set1_epi32(u * W));
    }
  }
  __attribute__((target("avx2"))) static void ScanBlock(const ScanRow& r, const float* g, int b, Acc& a) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int base = b * kScanBlock;
    for (int v = 0; v < kScanBlock / W; ++v) {
      const int u = v % kUnroll;
      const int at = base + v * W;
      __m256 val = _mm256_add_ps(_mm256_loadu_ps(r.prev + at), _mm256_loadu_ps(g + at));
      __m256 gt = _mm256_cmp_ps(val, a.value[u], _CMP_GT_OQ);
      a.value[u] = _mm256_blendv_ps(a.value[u], val, gt);
      __m256i idx = _mm256_add_epi32(lanes, _mm256_set1_epi32(at));
      a.index[u] = _mm256_castps_si256(
          _mm256_blendv_ps(_mm256_castsi256_ps(a.index[u]), _mm256_castsi256_ps(idx), gt));
    }
  }
  // The candidates [base, base + count) of a partial block (count < kScanBlock), in the lanes a
  // whole block would put them in; lanes past the end neither read nor change.
  __attribute__((target("avx2"))) static void ScanTail(const ScanRow& r, const float* g, int base, int count, Acc& a) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int v = 0; v * W < count; ++v) {
      const int u = v % kUnroll;
      const int at = base + v * W;
      const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - v * W), lanes);
      __m256 val = _mm256_add_ps(_mm256_maskload_ps(r.prev + at, in), _mm256_maskload_ps(g + at, in));
      __m256 gt = _mm256_and_ps(_mm256_cmp_ps(val, a.value[u], _CMP_GT_OQ), _mm256_castsi256_ps(in));
      a.value[u] = _mm256_blendv_ps(a.value[u], val, gt);
      __m256i idx = _mm256_add_epi32(lanes, _mm256_set1_epi32(at));
      a.index[u] = _mm256_castps_si256(
          _mm256_blendv_ps(_mm256_castsi256_ps(a.index[u]), _mm256_castsi256_ps(idx), gt));
    }
  }
  // Scans every block whose largest prev reaches the known candidate; true when any ran.
  __attribute__((target("avx2"))) static bool ScanLiveBlocks(const ScanRow& r, const float* g, int leaves, int blocks,
                                                             float known, Acc& a) {
    return ForEachLiveBlock<Avx2Lanes>(r, leaves, blocks, known, [&](int b) { ScanBlock(r, g, b, a); });
  }
  // Bit k set when the largest prev of block k of a group reaches `known`.
  __attribute__((target("avx2"))) static std::uint32_t LiveMask(const float* maxima, float known) {
    const __m256 k = _mm256_set1_ps(known);
    const unsigned low = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(maxima), k, _CMP_GE_OQ)));
    const unsigned high =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(maxima + 8), k, _CMP_GE_OQ)));
    return low | high << 8;
  }
  // The largest value of all lanes and, among the lanes holding it, the smallest index.
  __attribute__((target("avx2"))) static void Reduce(const Acc& a, float& best, int& bestQ) {
    __m256 value = a.value[0];
    __m256i index = a.index[0];
    for (int u = 1; u < kUnroll; ++u) {
      const __m256 gt = _mm256_cmp_ps(a.value[u], value, _CMP_GT_OQ);
      const __m256 eq = _mm256_cmp_ps(a.value[u], value, _CMP_EQ_OQ);
      const __m256 lower = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, a.index[u]));
      const __m256 take = _mm256_or_ps(gt, _mm256_and_ps(eq, lower));
      value = _mm256_blendv_ps(value, a.value[u], take);
      index = _mm256_castps_si256(
          _mm256_blendv_ps(_mm256_castsi256_ps(index), _mm256_castsi256_ps(a.index[u]), take));
    }
    __m256 m = _mm256_max_ps(value, _mm256_permute2f128_ps(value, value, 1));
    m = _mm256_max_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm256_max_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i holders = _mm256_castps_si256(_mm256_cmp_ps(value, m, _CMP_EQ_OQ));
    __m256i q = _mm256_blendv_epi8(_mm256_set1_epi32(std::numeric_limits<std::int32_t>::max()), index, holders);
    q = _mm256_min_epi32(q, _mm256_permute2x128_si256(q, q, 1));
    q = _mm256_min_epi32(q, _mm256_shuffle_epi32(q, _MM_SHUFFLE(1, 0, 3, 2)));
    q = _mm256_min_epi32(q, _mm256_shuffle_epi32(q, _MM_SHUFFLE(2, 3, 0, 1)));
    best = _mm256_cvtss_f32(m);
    bestQ = _mm256_cvtsi256_si32(q);
  }
};

// The sixteen-lane kernel: one block is one vector per accumulator.
struct Avx512Lanes {
  static constexpr int W = 16;
  static_assert(kScanBlock == W * kUnroll);
  static_assert(kScanGroup == W);
  struct Acc {
    __m512 value[kUnroll];
    __m512i index[kUnroll];
  };
  __attribute__((target("avx512f"))) static void Reset(Acc& a) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int u = 0; u < kUnroll; ++u) {
      a.value[u] = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
      a.index[u] = _mm512_add_epi32(lanes, _mm512_set1_epi32(u * W));
    }
  }
  __attribute__((target("avx512f"))) static void ScanBlock(const ScanRow& r, const float* g, int b, Acc& a) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const int base = b * kScanBlock;
    for (int u = 0; u < kUnroll; ++u) {
      const int at = base + u * W;
      __m512 v = _mm512_add_ps(_mm512_loadu_ps(r.prev + at), _mm512_loadu_ps(g + at));
      __mmask16 gt = _mm512_cmp_ps_mask(v, a.value[u], _CMP_GT_OQ);
      a.value[u] = _mm512_mask_mov_ps(a.value[u], gt, v);
      a.index[u] = _mm512_mask_mov_epi32(a.index[u], gt, _mm512_add_epi32(lanes, _mm512_set1_epi32(at)));
    }
  }
  // The candidates [base, base + count) of a partial block (count < kScanBlock), in the lanes a
  // whole block would put them in; lanes past the end neither read nor change.
  __attribute__((target("avx512f"))) static void ScanTail(const ScanRow& r, const float* g, int base, int count,
                                                          Acc& a) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int u = 0; u * W < count; ++u) {
      const int left = count - u * W;
      const __mmask16 in = left >= W ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
      const int at = base + u * W;
      __m512 v = _mm512_add_ps(_mm512_maskz_loadu_ps(in, r.prev + at), _mm512_maskz_loadu_ps(in, g + at));
      __mmask16 gt = _mm512_mask_cmp_ps_mask(in, v, a.value[u], _CMP_GT_OQ);
      a.value[u] = _mm512_mask_mov_ps(a.value[u], gt, v);
      a.index[u] = _mm512_mask_mov_epi32(a.index[u], gt, _mm512_add_epi32(lanes, _mm512_set1_epi32(at)));
    }
  }
  // Scans every block whose largest prev reaches the known candidate; true when any ran.
  __attribute__((target("avx512f"))) static bool ScanLiveBlocks(const ScanRow& r, const float* g, int leaves, int blocks,
                                                                float known, Acc& a) {
    return ForEachLiveBlock<Avx512Lanes>(r, leaves, blocks, known, [&](int b) { ScanBlock(r, g, b, a); });
  }
  // Bit k set when the largest prev of block k of a group reaches `known`.
  __attribute__((target("avx512f"))) static std::uint32_t LiveMask(const float* maxima, float known) {
    return _mm512_cmp_ps_mask(_mm512_loadu_ps(maxima), _mm512_set1_ps(known), _CMP_GE_OQ);
  }
  // The largest value of all lanes and, among the lanes holding it, the smallest index.
  __attribute__((target("avx512f"))) static void Reduce(const Acc& a, float& best, int& bestQ) {
    __m512 value = a.value[0];
    __m512i index = a.index[0];
    for (int u = 1; u < kUnroll; ++u) {
      const __mmask16 take = _mm512_cmp_ps_mask(a.value[u], value, _CMP_GT_OQ) |
                             (_mm512_cmp_ps_mask(a.value[u], value, _CMP_EQ_OQ) &
                              _mm512_cmplt_epi32_mask(a.index[u], index));
      value = _mm512_mask_mov_ps(value, take, a.value[u]);
      index = _mm512_mask_mov_epi32(index, take, a.index[u]);
    }
    // Every lane ends with the maximum: halves, quarters, pairs, neighbours. (The masked forms
    // with every lane set: the plain ones start from an undefined vector, which this compiler's
    // headers make a maybe-uninitialized warning of.)
    const __mmask16 all = 0xFFFF;
    __m512 m = _mm512_mask_max_ps(value, all, value, _mm512_mask_shuffle_f32x4(value, all, value, value, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_shuffle_f32x4(m, all, m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_permute_ps(m, all, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm512_mask_max_ps(m, all, m, _mm512_mask_permute_ps(m, all, m, _MM_SHUFFLE(2, 3, 0, 1)));
    const __mmask16 holders = _mm512_cmp_ps_mask(value, m, _CMP_EQ_OQ);
    __m512i q = _mm512_mask_mov_epi32(_mm512_set1_epi32(std::numeric_limits<std::int32_t>::max()), holders, index);
    q = _mm512_mask_min_epi32(q, all, q, _mm512_mask_shuffle_i32x4(q, all, q, q, _MM_SHUFFLE(1, 0, 3, 2)));
    q = _mm512_mask_min_epi32(q, all, q, _mm512_mask_shuffle_i32x4(q, all, q, q, _MM_SHUFFLE(2, 3, 0, 1)));
    q = _mm512_mask_min_epi32(q, all, q, _mm512_mask_shuffle_epi32(q, all, q, _MM_PERM_BADC));
    q = _mm512_mask_min_epi32(q, all, q, _mm512_mask_shuffle_epi32(q, all, q, _MM_PERM_CDAB));
    alignas(64) float values[W];
    alignas(64) std::int32_t indices[W];
    _mm512_store_ps(values, m);
    _mm512_store_si512(indices, q);
    best = values[0];
    bestQ = indices[0];
  }
};

// The one driver of both vector kernels: per offset, the known candidate, the live blocks and the
// partial block at the end scanned by the lanes, the lanes combined. The kernels' entry
// points flatten it, so every call lands inside code built for their instruction set.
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
    typename Lanes::Acc acc;
    Lanes::Reset(acc);
    // The block holding the known candidate always runs (its largest prev is at least the
    // candidate's prev, above the candidate itself), or it is the partial block at the end, so
    // the lanes hold a real candidate.
    Lanes::ScanLiveBlocks(r, g, leaves, blocks, r.prev[a] + g[a], acc);
    if (const int tail = a + 1 - blocks * kScanBlock; tail > 0) Lanes::ScanTail(r, g, blocks * kScanBlock, tail, acc);
    float best = 0.0f;
    int bestQ = 0;
    Lanes::Reduce(acc, best, bestQ);
    r.score[i] = r.local[i] + best;
    r.backPointer[i] = r.prevLo + bestQ;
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
