// Synthesis building blocks: band-limited oscillators, noise with a fixed seed, filters, envelopes.
#pragma once

#include <cmath>
#include <cstdint>

constexpr float PI = 3.14159265358979f;

inline float NoteFrequency(int midiNote) {
  return 440.0f * std::pow(2.0f, static_cast<float>(midiNote - 69) / 12.0f);
}

// xorshift32: the same seed gives the same noise on every run.
struct NoiseSource {
  uint32_t state;
};
float NextNoise(NoiseSource* noise);  // -1..1

// A pulse wave whose edges are smoothed (polyBLEP) so that high notes do not alias.
struct PulseOsc {
  float phase;  // 0..1
};
float NextPulse(PulseOsc* osc, float frequency, float duty, float rate);

struct TriangleOsc {
  float phase;
};
// A chip-style triangle: 16 steps per cycle, as the consoles' bass voices sound.
float NextSteppedTriangle(TriangleOsc* osc, float frequency, float rate);

struct SineOsc {
  float phase;
};
float NextSine(SineOsc* osc, float frequency, float rate);

// Two-pole state-variable filter (topology-preserving form).
struct StateFilter {
  float ic1, ic2;
};
struct FilterOut {
  float low, band, high;
};
FilterOut RunFilter(StateFilter* f, float input, float cutoff, float resonance, float rate);

// Attack, then an exponential fall with the given time constant; seconds.
float Pluck(float t, float attack, float decay);
// Linear attack, hold at 1, linear release; seconds, 0 after the end.
float Gate(float t, float attack, float length, float release);
