// Oscillators, noise, the state-variable filter and envelope shapes.
#include "tools/datagen/synth.h"

// A xorshift step on 32 bits; a zero state would stay zero, so the source must start nonzero.
// Dividing by 2^31 and subtracting 1 maps the state to -1..1.
float NextNoise(NoiseSource* noise) {
  uint32_t x = noise->state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  noise->state = x;
  return static_cast<float>(x) / 2147483648.0f - 1.0f;
}

// Correction around a step at phase 0 (polyBLEP), dt = phase increment.
static float Blep(float t, float dt) {
  // Within one phase step after the edge or before the wrap, adds a polynomial correction that
  // smooths the jump; elsewhere it adds nothing.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

float NextPulse(PulseOsc* osc, float frequency, float duty, float rate) {
  const float dt = frequency / rate;
  const float t = osc->phase;
  float v = t < duty ? 1.0f : -1.0f;
  v += Blep(t, dt);
  // The falling edge at the duty point takes the same correction, measured from that point and
  // subtracted.
  float t2 = t - duty;
  if (t2 < 0) t2 += 1.0f;
  v -= Blep(t2, dt);
  osc->phase += dt;
  while (osc->phase >= 1.0f) osc->phase -= 1.0f;
  // Centre the wave so that narrow pulses carry no offset.
  return v - (2.0f * duty - 1.0f);
}

float NextSteppedTriangle(TriangleOsc* osc, float frequency, float rate) {
  const float t = osc->phase;
  const float tri = t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
  // Rounds the triangle to multiples of 1/7.5: 0.3 becomes floor(2.75) / 7.5 ≈ 0.267.
  const float stepped = std::floor(tri * 7.5f + 0.5f) / 7.5f;
  osc->phase += frequency / rate;
  while (osc->phase >= 1.0f) osc->phase -= 1.0f;
  // A little of the smooth wave softens the steps' buzz.
  return stepped * 0.7f + tri * 0.3f;
}

float NextSine(SineOsc* osc, float frequency, float rate) {
  const float v = std::sin(2.0f * PI * osc->phase);
  osc->phase += frequency / rate;
  while (osc->phase >= 1.0f) osc->phase -= 1.0f;
  return v;
}

FilterOut RunFilter(StateFilter* f, float input, float cutoff, float resonance, float rate) {
  // tan grows without bound as the cutoff nears half the rate, so the cutoff is held at 0.45 of
  // the rate.
  if (cutoff > rate * 0.45f) cutoff = rate * 0.45f;
  const float g = std::tan(PI * cutoff / rate);
  // Resonance 0 gives damping k = 2; resonance 1 gives k = 0, no damping.
  const float k = 2.0f - 2.0f * resonance;
  const float a1 = 1.0f / (1.0f + g * (g + k));
  const float a2 = g * a1;
  const float a3 = g * a2;
  const float v3 = input - f->ic2;
  const float v1 = a1 * f->ic1 + a2 * v3;
  const float v2 = f->ic2 + a2 * f->ic1 + a3 * v3;
  f->ic1 = 2.0f * v1 - f->ic1;
  f->ic2 = 2.0f * v2 - f->ic2;
  // The outputs are low-pass (v2), band-pass (v1) and the high-pass left over.
  return FilterOut{v2, v1, input - k * v1 - v2};
}

float Pluck(float t, float attack, float decay) {
  if (t < 0) return 0.0f;
  // With zero attack, t >= 0 never reaches this division and the envelope starts at 1; after the
  // attack it falls to e^-1 ≈ 0.37 one decay later.
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// length counts from t = 0 with the attack included; the release then ramps linearly to 0.
float Gate(float t, float attack, float length, float release) {
  if (t < 0) return 0.0f;
  if (t < attack) return t / attack;
  if (t < length) return 1.0f;
  if (t < length + release) return 1.0f - (t - length) / release;
  return 0.0f;
}
