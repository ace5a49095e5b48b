#include "instruments.h"

#include <algorithm>
#include <cmath>

namespace zirv::content {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The generator's own pseudo-random source (xorshift), seeded per sound, so every run
// gives the same bytes.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [-1, 1).
  double White() { return double(Next()) / 2147483648.0 - 1.0; }
  double Unit() { return double(Next()) / 4294967296.0; }

 private:
  uint32_t state_;
};

// A two-pole filter (the usual biquad forms), run sample by sample.
class Biquad {
 public:
  static Biquad HighPass(double rate, double f, double q) { return Make(rate, f, q, true); }
  static Biquad LowPass(double rate, double f, double q) { return Make(rate, f, q, false); }
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  static Biquad Make(double rate, double f, double q, bool high) {
    const double w = 2 * kPi * f / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad b;
    b.b0_ = (high ? (1 + c) / 2 : (1 - c) / 2) / a0;
    b.b1_ = (high ? -(1 + c) : (1 - c)) / a0;
    b.b2_ = b.b0_;
    b.a1_ = -2 * c / a0;
    b.a2_ = (1 - alpha) / a0;
    return b;
  }
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

void RemoveDc(std::vector<double>& s, double rate, double cutoff) {
  // One-pole high pass: keeps the sound, takes out the offset a pitch sweep leaves.
  const double r = std::exp(-2 * kPi * cutoff / rate);
  double previousIn = 0, previousOut = 0;
  for (double& x : s) {
    const double y = x - previousIn + r * previousOut;
    previousIn = x;
    previousOut = y;
    x = y;
  }
}

void FadeEnd(std::vector<double>& s, size_t samples) {
  samples = std::min(samples, s.size());
  for (size_t i = 0; i < samples; ++i) {
    const double f = double(i) / double(samples);
    s[s.size() - 1 - i] *= f * f;
  }
}

// Scales to the given peak and rounds to bytes; sounds that end get a little triangular
// dither so that their quiet tails fade out smoothly instead of in steps. The first two
// bytes are 0.
std::vector<int8_t> Quantize(const std::vector<double>& s, double peak, bool dither,
                             uint32_t seed) {
  double largest = 1e-9;
  for (double x : s) largest = std::max(largest, std::fabs(x));
  const double scale = peak / largest;
  Noise noise(seed);
  std::vector<int8_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    double v = s[i] * scale;
    if (dither) v += (noise.Unit() - noise.Unit()) * 0.7;
    out[i] = int8_t(std::clamp(std::lround(v), -127L, 127L));
  }
  out[0] = out[1] = 0;
  return out;
}

// A band-limited sum of harmonics at `cycles` cycles per `period` samples: partial k has
// amplitude amp(k) and phase phase(k).
template <typename Amp, typename Phase>
double Partials(double n, double cycles, double period, int count, Amp amp, Phase phase) {
  double v = 0;
  for (int k = 1; k <= count; ++k)
    v += amp(k) * std::sin(2 * kPi * k * cycles * n / period + phase(k));
  return v;
}

// The highest partial below the sample's Nyquist frequency, with a little room.
int PartialsBelowNyquist(double frequency) {
  return std::max(1, int(0.47 * kMiddleCRate / frequency));
}

// Kick: a sine falling from a click to a deep body, slightly driven. Played at C-5 (16,726 Hz).
SampleData Kick() {
  const double rate = 2 * kMiddleCRate;
  std::vector<double> s(7024);
  Noise noise(0x6B1C4u);
  Biquad soften = Biquad::LowPass(rate, 3000, 0.7);
  double phase = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const double t = double(i - 2) / rate;
    const double f = 47 + 120 * std::exp(-t / 0.028) + 260 * std::exp(-t / 0.004);
    phase += 2 * kPi * f / rate;
    const double env = (1 - std::exp(-t / 0.0007)) * std::exp(-t / 0.17);
    const double click = soften.Run(noise.White()) * std::exp(-t / 0.0016) * 0.35;
    s[i] = std::tanh(1.8 * (std::sin(phase) * env + click)) / std::tanh(1.8);
  }
  RemoveDc(s, rate, 18);
  FadeEnd(s, 600);
  return {Quantize(s, 122, true, 0x6B1C5u), 0, 0};
}

// Snare: a short pitched body under a burst of bright noise with a small room tail.
// Played at C-5 (16,726 Hz). Its length fills the module's sample data to its size.
SampleData Snare(uint32_t length) {
  const double rate = 2 * kMiddleCRate;
  std::vector<double> s(length);
  Noise noise(0x5A4E3u);
  Biquad high = Biquad::HighPass(rate, 1400, 0.7), low = Biquad::LowPass(rate, 7200, 0.7);
  Biquad roomHigh = Biquad::HighPass(rate, 700, 0.6), roomLow = Biquad::LowPass(rate, 4200, 0.6);
  double p1 = 0, p2 = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const double t = double(i - 2) / rate;
    p1 += 2 * kPi * (182 + 70 * std::exp(-t / 0.012)) / rate;
    p2 += 2 * kPi * (334 + 40 * std::exp(-t / 0.01)) / rate;
    const double body =
        0.55 * std::sin(p1) * std::exp(-t / 0.05) + 0.22 * std::sin(p2) * std::exp(-t / 0.03);
    const double white = noise.White();
    const double snap = low.Run(high.Run(white)) * (0.95 * std::exp(-t / 0.075));
    const double room = roomLow.Run(roomHigh.Run(white)) * 0.16 * std::exp(-t / 0.2);
    s[i] = (body + snap + room) * (1 - std::exp(-t / 0.0004));
  }
  RemoveDc(s, rate, 30);
  FadeEnd(s, 1200);
  return {Quantize(s, 118, true, 0x5A4E4u), 0, 0};
}

// Hi-hat: six detuned square waves and noise, both kept above 6 kHz. Played at G-5 (25,031
// Hz); short in the patterns with a fast volume slide, long as an open hat or a swish.
SampleData Hat() {
  const double rate = kMiddleCRate * 428.0 / 143.0;
  std::vector<double> s(7510);
  Noise noise(0x4A7u);
  const double metal[6] = {317, 465, 581, 788, 1034, 1341};
  Biquad h1 = Biquad::HighPass(rate, 6200, 0.8), h2 = Biquad::HighPass(rate, 6200, 0.8);
  Biquad n1 = Biquad::HighPass(rate, 7000, 0.7);
  for (size_t i = 2; i < s.size(); ++i) {
    const double t = double(i - 2) / rate;
    double m = 0;
    for (double f : metal) m += std::sin(2 * kPi * f * t) >= 0 ? 1.0 : -1.0;
    const double metallic = h2.Run(h1.Run(m / 6));
    const double hiss = n1.Run(noise.White());
    const double env =
        (1 - std::exp(-t / 0.0003)) * (std::exp(-t / 0.05) + 0.16 * std::exp(-t / 0.16));
    s[i] = (0.6 * metallic + 0.55 * hiss) * env;
  }
  FadeEnd(s, 900);
  return {Quantize(s, 108, true, 0x4A8u), 0, 0};
}

// Bass: a rounded saw with a quick filter sweep on the attack, then a loop of 14 cycles of C2
// (1,790 bytes). Note C-4 sounds C2.
SampleData Bass() {
  const uint32_t attack = 1004, loop = 1790;
  const double cycles = 14;
  const double f0 = cycles * kMiddleCRate / loop;
  const int count = PartialsBelowNyquist(f0);
  std::vector<double> s(2 + attack + loop);
  for (size_t i = 2; i < s.size(); ++i) {
    const double n = double(i - 2);
    // The sweep and the swell settle exactly at the loop start, so the loop is one steady tone.
    const double x = std::min(1.0, n / attack);
    const double sweep = (1 - x) * (1 - x) * (1 - x);
    const double cutoff = 360 + 1900 * sweep;
    const double level = (1 - std::exp(-n / 12.0)) * (0.82 + 0.18 * sweep);
    auto amp = [&](int k) {
      const double f = k * f0, lp = 1 / std::sqrt(1 + std::pow(f / cutoff, 4));
      return (k == 1 ? 1.6 : 1.0) * (k % 2 ? 1.0 : 0.7) * lp / k;
    };
    s[i] = level * Partials(n, cycles, loop, count, amp, [](int) { return 0.0; });
  }
  return {Quantize(s, 112, false, 0), 2 + attack, loop};
}

// Pad: five slowly beating saws around C4 with a soft octave below, swelling in over 0.29 s
// and then looping over 464 cycles of C4 (14,832 bytes, 1.77 s).
SampleData Pad() {
  const uint32_t attack = 2400, loop = 14832;
  const double base = 464;
  struct Voice {
    double cycles, weight;
  };
  const Voice voices[] = {
      {base - 3, 0.7}, {base - 1, 0.9}, {base, 1.0}, {base + 1, 0.9}, {base + 3, 0.7}};
  Noise noise(0x9AD7u);
  double phases[5][32];
  for (auto& v : phases) {
    for (double& p : v) p = 2 * kPi * noise.Unit();
  }
  const double f0 = base * kMiddleCRate / loop;
  const int count = std::min(32, PartialsBelowNyquist(f0 * 1.01));
  std::vector<double> s(2 + attack + loop);
  for (size_t i = 2; i < s.size(); ++i) {
    const double n = double(i - 2);
    double v = 0;
    for (int k = 0; k < 5; ++k) {
      auto amp = [&](int h) {
        const double f = h * f0;
        return voices[k].weight / h / std::sqrt(1 + std::pow(f / 2400, 4));
      };
      v += Partials(n, voices[k].cycles, loop, count, amp, [&](int h) { return phases[k][h - 1]; });
    }
    v += 0.9 * std::sin(2 * kPi * (base / 2) * n / loop);
    const double x = std::min(1.0, n / attack);
    s[i] = v * std::sin(x * kPi / 2) * std::sin(x * kPi / 2);
  }
  return {Quantize(s, 104, false, 0), 2 + attack, loop};
}

// Lead: a pulse whose width swings slowly between 20% and 80% (the difference of two saws
// whose distance moves once over the loop), on a bright attack, then a loop of 232 cycles of
// C4 (7,416 bytes).
SampleData Lead() {
  const uint32_t attack = 800, loop = 7416;
  const double base = 232;
  const double f0 = base * kMiddleCRate / loop;
  const int count = PartialsBelowNyquist(f0 * 1.01);
  std::vector<double> s(2 + attack + loop);
  for (size_t i = 2; i < s.size(); ++i) {
    const double n = double(i - 2);
    const double x = std::min(1.0, n / attack);
    const double bright = (1 - x) * (1 - x);
    auto amp = [&](int k) { return (1.0 + 0.6 * bright * (k > 3)) / k; };
    const double width = 2 * kPi * (0.5 + 0.3 * std::sin(2 * kPi * n / loop));
    const double a = Partials(n, base, loop, count, amp, [](int) { return 0.0; });
    const double b = Partials(n, base, loop, count, amp, [&](int k) { return k * width; });
    const double body = 0.35 * std::sin(2 * kPi * base * n / loop);
    const double level = (1 - std::exp(-n / 10.0)) * (0.85 + 0.15 * bright);
    s[i] = level * (a - b + body);
  }
  return {Quantize(s, 110, false, 0), 2 + attack, loop};
}

}  // namespace

bool IsInstrument(const std::string& name) {
  return name == "kick" || name == "snare" || name == "hat" || name == "bass" || name == "pad" ||
         name == "lead";
}

uint32_t FixedLength(const std::string& name) {
  if (name == "kick") return 7024;
  if (name == "hat") return 7510;
  if (name == "bass") return 2 + 1004 + 1790;
  if (name == "pad") return 2 + 2400 + 14832;
  if (name == "lead") return 2 + 800 + 7416;
  return 0;
}

SampleData Synthesize(const std::string& name, uint32_t length) {
  if (name == "kick") return Kick();
  if (name == "snare") return Snare(length);
  if (name == "hat") return Hat();
  if (name == "bass") return Bass();
  if (name == "pad") return Pad();
  return Lead();
}

}  // namespace zirv::content
