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

__attribute__((target("avx2"))) void ScanAvx2(const ScanRow& r, int i0, int i1) {
  constexpr int W = 8;
  constexpr int kVectors = kScanBlock / W;  // 8 vectors a block, two per accumulator
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 minusInf = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
  alignas(32) float vals[W * kUnroll];
  alignas(32) std::int32_t idxs[W * kUnroll];
  for (int i = i0; i < i1; ++i) {
    const int n = i + 1;
    const int blocks = n / kScanBlock;
    if (blocks == 0) {
      FinishScalar(r, i, 1, r.prev[0] + r.rgap[r.slack - i], 0);
      continue;
    }
    const float* g = r.rgap + (r.slack - i);
    const float known = KnownCandidate(r, i, g);
    __m256 bv[kUnroll];
    __m256i bi[kUnroll];
    for (int u = 0; u < kUnroll; ++u) {
      bv[u] = minusInf;
      bi[u] = _mm256_add_epi32(lanes, _mm256_set1_epi32(u * W));
    }
    bool scanned = false;
    for (int b = 0; b < blocks; ++b) {
      if (r.blockMax[b] < known) continue;
      scanned = true;
      const int base = b * kScanBlock;
      for (int v = 0; v < kVectors; ++v) {
        const int u = v % kUnroll;
        const int at = base + v * W;
        __m256 val = _mm256_add_ps(_mm256_loadu_ps(r.prev + at), _mm256_loadu_ps(g + at));
        __m256 gt = _mm256_cmp_ps(val, bv[u], _CMP_GT_OQ);
        bv[u] = _mm256_blendv_ps(bv[u], val, gt);
        __m256i idx = _mm256_add_epi32(lanes, _mm256_set1_epi32(at));
        bi[u] = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(bi[u]), _mm256_castsi256_ps(idx), gt));
      }
    }
    float best = -std::numeric_limits<float>::infinity();
    int bestQ = -1;
    if (scanned) {
      for (int u = 0; u < kUnroll; ++u) {
        _mm256_store_ps(vals + u * W, bv[u]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(idxs + u * W), bi[u]);
      }
      CombineLanes<W>(vals, idxs, W * kUnroll, best, bestQ);
    }
    FinishScalar(r, i, blocks * kScanBlock, best, bestQ);
  }
}

__attribute__((target("avx512f"), always_inline)) inline void ScanBlock512(const ScanRow& r, const float* g, int b,
                                                                          __m512* bv, __m512i* bi, __m512i lanes) {
  constexpr int W = 16;
  const int base = b * kScanBlock;
  for (int u = 0; u < kUnroll; ++u) {
    const int at = base + u * W;
    __m512 v = _mm512_add_ps(_mm512_loadu_ps(r.prev + at), _mm512_loadu_ps(g + at));
    __mmask16 gt = _mm512_cmp_ps_mask(v, bv[u], _CMP_GT_OQ);
    bv[u] = _mm512_mask_mov_ps(bv[u], gt, v);
    bi[u] = _mm512_mask_mov_epi32(bi[u], gt, _mm512_add_epi32(lanes, _mm512_set1_epi32(at)));
  }
}

__attribute__((target("avx512f"))) void ScanAvx512(const ScanRow& r, int i0, int i1) {
  constexpr int W = 16;
  static_assert(kScanBlock == W * kUnroll);
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512 minusInf = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
  alignas(64) float vals[W * kUnroll];
  alignas(64) std::int32_t idxs[W * kUnroll];
  for (int i = i0; i < i1; ++i) {
    const int n = i + 1;
    const int blocks = n / kScanBlock;
    if (blocks == 0) {
      FinishScalar(r, i, 1, r.prev[0] + r.rgap[r.slack - i], 0);
      continue;
    }
    const float* g = r.rgap + (r.slack - i);
    const float known = KnownCandidate(r, i, g);
    const __m512 knownV = _mm512_set1_ps(known);
    __m512 bv[kUnroll];
    __m512i bi[kUnroll];
    for (int u = 0; u < kUnroll; ++u) {
      bv[u] = minusInf;
      bi[u] = _mm512_add_epi32(lanes, _mm512_set1_epi32(u * W));
    }
    bool scanned = false;
    // Sixteen block maxima are tested at once; only the blocks that may hold the maximum run.
    int b = 0;
    for (; b + W <= blocks; b += W) {
      __mmask16 live = _mm512_cmp_ps_mask(_mm512_loadu_ps(r.blockMax + b), knownV, _CMP_GE_OQ);
      while (live) {
        const int bit = __builtin_ctz(live);
        live &= static_cast<__mmask16>(live - 1);
        ScanBlock512(r, g, b + bit, bv, bi, lanes);
        scanned = true;
      }
    }
    for (; b < blocks; ++b)
      if (!(r.blockMax[b] < known)) {
        ScanBlock512(r, g, b, bv, bi, lanes);
        scanned = true;
      }
    float best = -std::numeric_limits<float>::infinity();
    int bestQ = -1;
    if (scanned) {
      for (int u = 0; u < kUnroll; ++u) {
        _mm512_store_ps(vals + u * W, bv[u]);
        _mm512_store_si512(idxs + u * W, bi[u]);
      }
      CombineLanes<W>(vals, idxs, W * kUnroll, best, bestQ);
    }
    FinishScalar(r, i, blocks * kScanBlock, best, bestQ);
  }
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
