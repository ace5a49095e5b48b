// Mixing one half of the DMA buffer, tick by tick.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/pc.h"
#include "sound/internal/mixer_steps.h"

#if defined(ZIRV_X86_VECTORS)
#include <immintrin.h>
#define ZIRV_WIDE_MIXER 1
#endif
#if defined(ZIRV_WASM_VECTORS)
#include <wasm_simd128.h>
#endif
#if defined(ZIRV_WIDE_MIXER) || defined(ZIRV_WASM_VECTORS)
#define ZIRV_VECTOR_PAIRS 1
#endif

#include "memory/ems_access.h"
#include "player/card_driver.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/replay_engine.h"
#include "player/replay_state.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

static_assert(std::endian::native == std::endian::little,
              "the mix buffer's words are the DMA buffer's bytes");

MixerState mixerState;
MixerMeter mixerMeter;

namespace {

// Output samples of the current piece, and the pairs the loops take them in (an odd count
// adds one sample to the word after the piece, which the next piece starts over).
uint32_t PieceSamples() { return uint32_t(mixerState.segmentEnd) - mixerState.segmentStart + 1u; }
uint32_t PiecePairs() { return (PieceSamples() + 1u) / 2u; }

uint16_t TickSamples() {
  // Never 0, so that a half always comes to an end.
  const uint16_t t = player::playbackClock.tickSamples;
  return t == 0 ? uint16_t(1) : t;
}

bool Audible(uint32_t level) { return level >= 1 && level <= kVolumeLevels; }

// The words of the mix buffer the current piece's pair loops may touch.
uint32_t PieceWords() { return std::min<uint32_t>(2u * PiecePairs(), kMeterWords); }

// A meter reads the level, not the waveform: every kMeterStride-th sample (some 2,800 a
// second at 22,222 Hz) finds a channel's peak closely enough at a fraction of a pass over the
// piece, which would cost a third of the mixing itself.
void MeterBefore() {
  const uint16_t* words = mixerState.mixBuffer + mixerState.segmentStart;
  const uint32_t count = PieceWords();
  for (uint32_t i = 0, k = 0; i < count; i += kMeterStride, ++k) mixerMeter.before[k] = words[i];
}

void MeterAfter(size_t channel) {
  const uint16_t* now = mixerState.mixBuffer + mixerState.segmentStart;
  const uint32_t count = PieceWords();
  uint32_t peak = mixerMeter.mixing[channel];
  for (uint32_t i = 0, k = 0; i < count; i += kMeterStride, ++k) {
    const int32_t added = int16_t(uint16_t(now[i] - mixerMeter.before[k]));
    peak = std::max<uint32_t>(peak, uint32_t(added < 0 ? -added : added));
  }
  mixerMeter.mixing[channel] = uint16_t(std::min<uint32_t>(peak, 0xFFFFu));
}

// Silence to copy from: a half's words are set at the speed of a block copy, which a plain
// loop of word stores does not reach.
constexpr auto kSilenceWords = [] {
  std::array<uint16_t, 512> words{};
  for (uint16_t& w : words) w = kMixSilence;
  return words;
}();

void FillSilence(uint16_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; i += uint32_t(kSilenceWords.size())) {
    const uint32_t run = std::min<uint32_t>(count - i, uint32_t(kSilenceWords.size()));
    std::memcpy(words + i, kSilenceWords.data(), run * 2u);
  }
}

#if defined(ZIRV_WIDE_MIXER)

// Sixteen pairs (32 output samples) at a time, for as long as no pair of them can reach the
// routine's end test: every position they take is then pos + i * step, i = 0..31, and the
// position after them is below `bound`. The volume table is level x signed byte, so one
// 16-bit multiply gives its entry exactly. The 32 bytes lie within 64 of the first one while
// 31 steps stay under 63 bytes, so one load and one byte permute fetch them all.
constexpr uint32_t kWidePairs = 16;
constexpr uint32_t kWideSamples = 2 * kWidePairs;

bool WideStep(uint32_t step) {
  return uint64_t(step) * (kWideSamples - 1u) + 0xFFFFu < (64u << 16);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) uint32_t MixPairsWide(
    uint64_t& position, uint32_t step, uint32_t level, const uint8_t* window, uint16_t* out,
    uint32_t pairs, uint64_t bound) {
  const __m512i ramp =
      _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(int(step)));
  const __m512i rampHigh = _mm512_add_epi32(ramp, _mm512_set1_epi32(int(16u * step)));
  const __m512i levels = _mm512_set1_epi16(short(level));
  const uint64_t advance = uint64_t(step) * kWideSamples;
  uint64_t pos = position;
  uint32_t done = 0;
  while (done + kWidePairs <= pairs && pos + advance < bound && (pos >> 16) + 64u <= 0x10000u) {
    const __m512i fraction = _mm512_set1_epi32(int(uint32_t(pos) & 0xFFFFu));
    const __m128i low =
        _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(fraction, ramp), 16));
    const __m128i high =
        _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(fraction, rampHigh), 16));
    const __m512i index = _mm512_castsi256_si512(_mm256_set_m128i(high, low));
    const __m512i bytes = _mm512_permutexvar_epi8(index, _mm512_loadu_si512(window + (pos >> 16)));
    const __m512i values =
        _mm512_mullo_epi16(_mm512_cvtepi8_epi16(_mm512_castsi512_si256(bytes)), levels);
    uint16_t* at = out + 2u * done;
    _mm512_storeu_si512(at, _mm512_add_epi16(_mm512_loadu_si512(at), values));
    pos += advance;
    done += kWidePairs;
  }
  position = pos;
  return done;
}

// Sixty-four words at a time: the clip table's 1,024 bytes sit in sixteen registers as eight
// 128-byte parts; a two-table byte permute looks the index's low 7 bits up in each part and
// the top 3 bits pick the part.
constexpr uint32_t kClipWords = 64;

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) uint32_t ClipWide(
    const uint16_t* mix, const uint8_t* clipTable, uint8_t* out, uint32_t count) {
  __m512i table[16];
  for (uint32_t i = 0; i < 16; ++i) table[i] = _mm512_loadu_si512(clipTable + 64u * i);
  uint32_t done = 0;
  for (; done + kClipWords <= count; done += kClipWords) {
    const __m512i low = _mm512_srli_epi16(_mm512_loadu_si512(mix + done), 6);
    const __m512i high = _mm512_srli_epi16(_mm512_loadu_si512(mix + done + 32), 6);
    const __m512i index = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(low)),
                                             _mm512_cvtepi16_epi8(high), 1);
    const __m512i part =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(_mm512_srli_epi16(low, 7))),
                           _mm512_cvtepi16_epi8(_mm512_srli_epi16(high, 7)), 1);
    __m512i bytes = _mm512_setzero_si512();
    for (uint32_t p = 0; p < 8; ++p) {
      const __mmask64 mine = _mm512_cmpeq_epi8_mask(part, _mm512_set1_epi8(char(p)));
      bytes = _mm512_mask_mov_epi8(bytes, mine,
                                   _mm512_permutex2var_epi8(table[2 * p], index, table[2 * p + 1]));
    }
    _mm512_storeu_si512(out + done, bytes);
  }
  return done;
}
#pragma GCC diagnostic pop

bool WideMixer() { return pc::HostVectorLevel() >= pc::VectorLevel::Avx512; }

// The pair loops' vector form on this processor, and whether it takes a step.
bool VectorStep(uint32_t step) { return WideMixer() && WideStep(step); }
uint32_t MixPairsVector(uint64_t& position, uint32_t step, uint32_t level, const uint8_t* window,
                        uint16_t* out, uint32_t pairs, uint64_t bound) {
  return MixPairsWide(position, step, level, window, out, pairs, bound);
}

#endif

#if defined(ZIRV_WASM_VECTORS)

// The wide form with 128-bit vectors: eight pairs (16 output samples) at a time. Their bytes
// lie within 16 of the first one while 15 steps and a fraction stay under 16 bytes, so one
// 16-byte load and one swizzle fetch them all.
constexpr uint32_t kPairs128 = 8;
constexpr uint32_t kSamples128 = 2 * kPairs128;

bool VectorStep(uint32_t step) {
  return pc::HostVectorLevel() >= pc::VectorLevel::Simd128 &&
         uint64_t(step) * (kSamples128 - 1u) + 0xFFFFu < (16u << 16);
}

uint32_t MixPairsVector(uint64_t& position, uint32_t step, uint32_t level, const uint8_t* window,
                        uint16_t* out, uint32_t pairs, uint64_t bound) {
  v128_t ramp[4];
  for (uint32_t k = 0; k < 4; ++k) {
    ramp[k] = wasm_i32x4_mul(wasm_u32x4_make(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3),
                             wasm_u32x4_splat(step));
  }
  const v128_t levels = wasm_i16x8_splat(int16_t(level));
  const uint64_t advance = uint64_t(step) * kSamples128;
  uint64_t pos = position;
  uint32_t done = 0;
  while (done + kPairs128 <= pairs && pos + advance < bound && (pos >> 16) + 16u <= 0x10000u) {
    const v128_t fraction = wasm_u32x4_splat(uint32_t(pos) & 0xFFFFu);
    v128_t offset[4];
    for (uint32_t k = 0; k < 4; ++k)
      offset[k] = wasm_u32x4_shr(wasm_i32x4_add(fraction, ramp[k]), 16);
    const v128_t index = wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(offset[0], offset[1]),
                                                 wasm_u16x8_narrow_i32x4(offset[2], offset[3]));
    const v128_t bytes = wasm_i8x16_swizzle(wasm_v128_load(window + (pos >> 16)), index);
    uint16_t* at = out + 2u * done;
    const v128_t low = wasm_i16x8_mul(wasm_i16x8_extend_low_i8x16(bytes), levels);
    const v128_t high = wasm_i16x8_mul(wasm_i16x8_extend_high_i8x16(bytes), levels);
    wasm_v128_store(at, wasm_i16x8_add(wasm_v128_load(at), low));
    wasm_v128_store(at + 8, wasm_i16x8_add(wasm_v128_load(at + 8), high));
    pos += advance;
    done += kPairs128;
  }
  position = pos;
  return done;
}

#endif

}  // namespace

uint32_t MixStep(uint16_t mixRate, uint32_t period) {
  const uint32_t p = uint32_t(mixRate) * period;  // taken to 32 bits
  if (p == 0) return 0;
  return uint32_t((kStepDividend + p / 2u) / p);
}

void MixLoopedChannel(uint32_t& position, uint32_t step, uint32_t level,
                      const player::SampleRecord& sample, const uint8_t* window) {
  const uint32_t loopEnd = sample.loopEnd;
  const uint32_t loopLength = sample.loopEnd - sample.loopStart;
  uint32_t pos = position;
  uint32_t pairs = PiecePairs();
  if (!Audible(level)) {
    // Silent, but the sample moves on exactly as far as the pair loop would have taken it.
    pos += 2u * pairs * step;
    const uint32_t end = loopEnd << 16;
    if (pos >= end) pos = (sample.loopStart << 16) + (pos - end) % (loopLength << 16);
    position = pos;
    return;
  }
  const int16_t* volume = mixerState.volumeTable + (level - 1u) * 256u;
  uint16_t* out = mixerState.mixBuffer + mixerState.segmentStart;
  const uint32_t loopBack = loopLength << 16;
#if defined(ZIRV_VECTOR_PAIRS)
  // Between loop-backs the pairs run straight on, many at a time; the pairs near the end of
  // the loop go one by one.
  const bool wide = VectorStep(step);
#endif
  while (pairs) {
#if defined(ZIRV_VECTOR_PAIRS)
    if (wide) {
      uint64_t at = pos;
      const uint32_t done =
          MixPairsVector(at, step, level, window, out, pairs, uint64_t(loopEnd) << 16);
      pos = uint32_t(at);
      out += 2u * done;
      pairs -= done;
      if (pairs == 0) break;
    }
#endif
    --pairs;
    uint8_t b = window[pos >> 16];
    pos += step;
    out[0] = uint16_t(out[0] + uint16_t(volume[b]));
    b = window[pos >> 16];
    pos += step;
    out[1] = uint16_t(out[1] + uint16_t(volume[b]));
    out += 2;
    // Once a pair: the second byte may lie a step past the loop's end, where the store's
    // tail repeats the loop's beginning.
    if ((pos >> 16) >= loopEnd) pos -= loopBack;
  }
  position = pos;
}

void MixOneShotChannel(uint32_t& position, uint32_t step, uint32_t level,
                       const player::SampleRecord& sample, const uint8_t* window) {
  // 64-bit arithmetic for the end test, so that a position carried past 2^32 by a huge step
  // counts as ended instead of starting over.
  const uint64_t endPos = uint64_t(sample.length) * 65536u + 65535u;
  if (position >= endPos) return;
  uint32_t pairs = PiecePairs();
  uint64_t pos = position;
  if (!Audible(level)) {
    pos += uint64_t(2u * pairs) * step;
    position = pos > 0xFFFFFFFFull ? uint32_t(endPos) : uint32_t(pos);
    return;
  }
  const int16_t* volume = mixerState.volumeTable + (level - 1u) * 256u;
  uint16_t* out = mixerState.mixBuffer + mixerState.segmentStart;
#if defined(ZIRV_VECTOR_PAIRS)
  if (VectorStep(step)) {
    const uint32_t done = MixPairsVector(pos, step, level, window, out, pairs, endPos);
    out += 2u * done;
    pairs -= done;
  }
#endif
  while (pairs--) {
    uint8_t b = window[uint16_t(pos >> 16)];
    pos += step;
    out[0] = uint16_t(out[0] + uint16_t(volume[b]));
    b = window[uint16_t(pos >> 16)];
    pos += step;
    out[1] = uint16_t(out[1] + uint16_t(volume[b]));
    out += 2;
    if (pos >= endPos) break;
  }
  position = pos > 0xFFFFFFFFull ? uint32_t(endPos) : uint32_t(pos);
}

void MixSegment() {
  MixerState& m = mixerState;
  m.mixBuffer[m.segmentStart] = kMixSilence;  // drops the odd sample a previous piece left
  const int16_t lastVoice = player::playerControl.lastVoice;
  const uint8_t* window = pc::SegmentBase(m.emsFrame);
  for (int16_t c = 0; c <= lastVoice && c < 32; ++c) {
    player::ChannelState& s = player::replay.channelState[size_t(c)];
    if (s.sample == 0) {
      s.flags = 0;
      continue;
    }
    if (s.flags & (player::NoteStart | player::OffsetJump)) {
      m.channelPosition[size_t(c)] = uint32_t(s.startOffset) << 16;
    }
    if (s.flags & player::NoteStop) s.volume = 0;
    const uint32_t level = (uint32_t(s.volume) * m.outputVolume) / 128u;
    const player::SampleRecord& sample = player::model.sampleRecords[s.sample];
    const uint32_t step = MixStep(player::playbackClock.mixRate, s.period);
    if (sample.present != 1 || step == 0) {
      s.flags = 0;
      continue;
    }
    uint32_t position = m.channelPosition[size_t(c)];
    // A loop whose end is not past its start has nothing to repeat: the sample plays once.
    const bool looped = sample.looped && sample.loopEnd > sample.loopStart;
    // A channel that reads no byte of its sample (silent, or played to its end) needs no
    // pages: the window is the mixer's own until MixHalf restores the program's mapping.
    if (Audible(level) && (looped || position < uint64_t(sample.length) * 65536u + 65535u)) {
      for (uint16_t i = 0; i < sample.emsPageCount; ++i) {
        memory::EmsMapPage(m.emsHandle, uint16_t(sample.emsFirstPage + i), uint8_t(i));
      }
    }
    MeterBefore();
    if (looped) {
      MixLoopedChannel(position, step, level, sample, window);
    } else {
      MixOneShotChannel(position, step, level, sample, window);
    }
    MeterAfter(size_t(c));
    m.channelPosition[size_t(c)] = position;
    s.flags = 0;
  }
}

void MixHalf() {
  MixerState& m = mixerState;
  const uint16_t halfLength = sbState.halfLength;
  memory::EmsSaveMap(m.emsHandle);
  FillSilence(m.mixBuffer, halfLength);

  if (m.segmentEnd >= halfLength) {
    // A tick longer than a half (a very slow tempo) fills this whole half and goes on into
    // the next one.
    const uint16_t rest = uint16_t(m.segmentEnd - halfLength);
    m.segmentEnd = uint16_t(halfLength - 1u);
    MixSegment();
    m.segmentStart = 0;
    m.segmentEnd = rest;
  } else {
    if (m.segmentStart < TickSamples()) {
      // The tick begun at the end of the last half, or a whole one.
      MixSegment();
      m.segmentStart = uint16_t(m.segmentEnd + 1u);
      player::PlayerTick();
    }
    while (uint32_t(m.segmentStart) + TickSamples() <= halfLength) {
      m.segmentEnd = uint16_t(m.segmentStart + TickSamples() - 1u);
      MixSegment();
      m.segmentStart = uint16_t(m.segmentEnd + 1u);
      player::PlayerTick();
    }
    if (m.segmentStart < halfLength) {
      // The tick in progress does not fit: its rest opens the next half.
      const uint16_t carried = uint16_t(m.segmentStart + TickSamples() - 1u - halfLength);
      m.segmentEnd = uint16_t(halfLength - 1u);
      MixSegment();
      m.segmentStart = 0;
      m.segmentEnd = carried;
    } else {
      m.segmentStart = 0;
      m.segmentEnd = uint16_t(TickSamples() - 1u);
    }
  }

  memory::EmsRestoreMap(m.emsHandle);
  mixerMeter.lastHalf = mixerMeter.mixing;
  mixerMeter.mixing.fill(0);
  if (player::soundCard.deviceKind == player::DeviceSb16) {
    CopyTo16Bit();
  } else {
    ConvertTo8Bit();
  }
}

void ClipTo8Bit(const uint16_t* mix, const uint8_t* clipTable, uint8_t* out, uint32_t count) {
  uint32_t i = 0;
#if defined(ZIRV_WIDE_MIXER)
  if (WideMixer()) i = ClipWide(mix, clipTable, out, count);
#endif
  for (; i < count; ++i) out[i] = clipTable[mix[i] >> 6];
}

void ConvertTo8Bit() {
  const MixerState& m = mixerState;
  ClipTo8Bit(m.mixBuffer, m.clipTable, DmaBufferBytes() + sbState.playHalf, sbState.halfLength);
}

void CopyTo16Bit() {
  std::memcpy(DmaBufferBytes() + 2u * sbState.playHalf, mixerState.mixBuffer,
              2u * sbState.halfLength);
}

}  // namespace zirv::sound
