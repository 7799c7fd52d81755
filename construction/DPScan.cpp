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

// Continues the sequential scan over [q, i] from a best found on [0, q).
inline void FinishScalar(const ScanRow& r, int i, int q, float best, int bestQ) {
  const float* g = r.rgap + (r.slack - i);
  for (; q <= i; ++q) {
    float v = r.prev[q] + g[q];
    if (v > best) {
      best = v;
      bestQ = q;
    }
  }
  r.score[i] = r.local[i] + best;
  r.backPointer[i] = r.prevLo + bestQ;
}

template <int W>
inline void CombineLanes(const float* values, const std::int32_t* indices, int lanes, float& best, int& bestQ) {
  best = values[0];
  bestQ = indices[0];
  for (int l = 1; l < lanes; ++l) {
    if (values[l] > best || (values[l] == best && indices[l] < bestQ)) {
      best = values[l];
      bestQ = indices[l];
    }
  }
}

// Both vector kernels keep four independent accumulators, one per vector of a block, so the
// compare-and-select chains overlap in the pipeline. Each accumulator sees its candidates in
// ascending order, so each holds the first maximum of what it saw. Blocks are skipped only when
// they cannot hold the maximum (see the header); the partial block at the end runs scalar.
constexpr int kUnroll = 4;

// The value of a real candidate of offset i: the first maximum of prev[0..i] plus its gap.
inline float KnownCandidate(const ScanRow& r, int i, const float* g) {
  const int a = r.prefixArg[i];
  return r.prev[a] + g[a];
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
  // Scans every block whose largest prev reaches the known candidate; true when any ran.
  __attribute__((target("avx2"))) static bool ScanLiveBlocks(const ScanRow& r, const float* g, int blocks,
                                                             float known, Acc& a) {
    bool scanned = false;
    for (int b = 0; b < blocks; ++b) {
      if (r.blockMax[b] < known) continue;
      ScanBlock(r, g, b, a);
      scanned = true;
    }
    return scanned;
  }
  __attribute__((target("avx2"))) static void Store(const Acc& a, float* values, std::int32_t* indices) {
    for (int u = 0; u < kUnroll; ++u) {
      _mm256_storeu_ps(values + u * W, a.value[u]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices + u * W), a.index[u]);
    }
  }
};

// The sixteen-lane kernel: one block is one vector per accumulator.
struct Avx512Lanes {
  static constexpr int W = 16;
  static_assert(kScanBlock == W * kUnroll);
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
  // Sixteen block maxima are tested at once; only the blocks that may hold the maximum run.
  __attribute__((target("avx512f"))) static bool ScanLiveBlocks(const ScanRow& r, const float* g, int blocks,
                                                                float known, Acc& a) {
    const __m512 knownV = _mm512_set1_ps(known);
    bool scanned = false;
    int b = 0;
    for (; b + W <= blocks; b += W) {
      __mmask16 live = _mm512_cmp_ps_mask(_mm512_loadu_ps(r.blockMax + b), knownV, _CMP_GE_OQ);
      while (live) {
        const int bit = __builtin_ctz(live);
        live &= static_cast<__mmask16>(live - 1);
        ScanBlock(r, g, b + bit, a);
        scanned = true;
      }
    }
    for (; b < blocks; ++b)
      if (!(r.blockMax[b] < known)) {
        ScanBlock(r, g, b, a);
        scanned = true;
      }
    return scanned;
  }
  __attribute__((target("avx512f"))) static void Store(const Acc& a, float* values, std::int32_t* indices) {
    for (int u = 0; u < kUnroll; ++u) {
      _mm512_storeu_ps(values + u * W, a.value[u]);
      _mm512_storeu_si512(indices + u * W, a.index[u]);
    }
  }
};

// The one driver of both vector kernels: per offset, the known candidate, the live blocks scanned
// by the lanes, the lanes combined, the partial block at the end run scalar. The kernels' entry
// points flatten it, so every call lands inside code built for their instruction set.
template <class Lanes>
inline void ScanVector(const ScanRow& r, int i0, int i1) {
  constexpr int kLanes = Lanes::W * kUnroll;
  alignas(64) float vals[kLanes];
  alignas(64) std::int32_t idxs[kLanes];
  for (int i = i0; i < i1; ++i) {
    const int blocks = (i + 1) / kScanBlock;
    if (blocks == 0) {
      FinishScalar(r, i, 1, r.prev[0] + r.rgap[r.slack - i], 0);
      continue;
    }
    const float* g = r.rgap + (r.slack - i);
    typename Lanes::Acc acc;
    Lanes::Reset(acc);
    float best = -std::numeric_limits<float>::infinity();
    int bestQ = -1;
    if (Lanes::ScanLiveBlocks(r, g, blocks, KnownCandidate(r, i, g), acc)) {
      Lanes::Store(acc, vals, idxs);
      CombineLanes<Lanes::W>(vals, idxs, kLanes, best, bestQ);
    }
    FinishScalar(r, i, blocks * kScanBlock, best, bestQ);
  }
}

__attribute__((target("avx2"), flatten)) void ScanAvx2(const ScanRow& r, int i0, int i1) {
  ScanVector<Avx2Lanes>(r, i0, i1);
}

__attribute__((target("avx512f"), flatten)) void ScanAvx512(const ScanRow& r, int i0, int i1) {
  ScanVector<Avx512Lanes>(r, i0, i1);
}

}  // namespace

void PrepareScanRow(const float* prev, int slack, float* blockMax, std::int32_t* prefixArg) {
  const int n = slack + 1;
  for (int b = 0; b * kScanBlock < n; ++b) {
    const int end = std::min(n, (b + 1) * kScanBlock);
    float m = prev[b * kScanBlock];
    for (int q = b * kScanBlock + 1; q < end; ++q) m = std::max(m, prev[q]);
    blockMax[b] = m;
  }
  prefixArg[0] = 0;
  for (int i = 1; i < n; ++i) prefixArg[i] = prev[i] > prev[prefixArg[i - 1]] ? i : prefixArg[i - 1];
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
