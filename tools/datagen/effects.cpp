// The six sound effects, each a few short synthesized layers.
#include <algorithm>
#include <cmath>

#include "tools/datagen/sound.h"
#include "tools/datagen/synth.h"

// Returns an all-zero buffer of seconds × EFFECT_RATE samples, rounded down; every effect fills
// such a buffer, so its length fixes the effect's length.
static Samples Silence(float seconds) {
  return Samples(static_cast<size_t>(seconds * EFFECT_RATE), 0.0f);
}

// Time in seconds of sample i from the start of the buffer.
static float TimeOf(size_t i) { return static_cast<float>(i) / EFFECT_RATE; }

// A struck metal bar: two inharmonic FM partials and a click.
static Samples Spread() {
  // The sine for the carrier reads car.phase before NextSine is called on car, so each sample uses
  // the current phase and the call's return value is not used. The modulation index starts at 4.1
  // and falls toward 0.6 with an 80 ms time constant, so the strike begins bright.
  Samples out = Silence(0.75f);
  NoiseSource noise{0x1234567u};
  SineOsc mod{0}, car{0}, mod2{0}, car2{0};
  const float f = 1046.5f;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = TimeOf(i);
    const float index = 0.6f + 3.5f * std::exp(-t / 0.08f);
    const float m = NextSine(&mod, f * 1.41f, EFFECT_RATE);
    const float ring = std::sin(2.0f * PI * car.phase + index * m);
    NextSine(&car, f, EFFECT_RATE);
    // The second partial sits at 2.76 × f, with its modulator 1.5 × that frequency and a fixed
    // index of 1.5.
    const float m2 = NextSine(&mod2, f * 2.76f * 1.5f, EFFECT_RATE);
    const float ring2 = std::sin(2.0f * PI * car2.phase + 1.5f * m2);
    NextSine(&car2, f * 2.76f, EFFECT_RATE);
    // The click is noise decaying with a 4 ms time constant, so it is gone within a few
    // milliseconds.
    const float click = NextNoise(&noise) * std::exp(-t / 0.004f);
    out[i] = ring * Pluck(t, 0.002f, 0.22f) * 0.7f + ring2 * Pluck(t, 0.001f, 0.07f) * 0.3f +
             click * 0.35f;
  }
  return out;
}

// A short square blip that slides up a little.
static Samples Rotate() {
  Samples out = Silence(0.075f);
  PulseOsc osc{0};
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = TimeOf(i);
    // The pitch rises by 1200 Hz per second: 1480 Hz at the start and 1570 Hz at the end of the 75
    // ms buffer.
    const float f = 1480.0f + 1200.0f * t;
    const float env = Gate(t, 0.002f, 0.035f, 0.038f);
    out[i] = NextPulse(&osc, f, 0.5f, EFFECT_RATE) * env * 0.5f;
  }
  return out;
}

// A bubble pop falling in pitch, a bright hiss and two sparkling pings.
static Samples Erase() {
  Samples out = Silence(0.32f);
  NoiseSource noise{0x2468aceu};
  SineOsc pop{0}, ping1{0}, ping2{0};
  StateFilter hiss{0, 0};
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = TimeOf(i);
    // The pop falls from 1000 Hz toward 300 Hz with a 35 ms time constant.
    const float f = 300.0f + 700.0f * std::exp(-t / 0.035f);
    const float body = NextSine(&pop, f, EFFECT_RATE) * Pluck(t, 0.002f, 0.06f);
    const float h = RunFilter(&hiss, NextNoise(&noise), 5000.0f, 0.3f, EFFECT_RATE).high;
    const float air = h * Pluck(t, 0.001f, 0.03f);
    // The ping oscillators run from sample 0; only their envelopes start later, because Pluck is
    // given the time shifted by 35 ms and by 85 ms.
    const float p1 = NextSine(&ping1, 2637.0f, EFFECT_RATE) * Pluck(t - 0.035f, 0.002f, 0.06f);
    const float p2 = NextSine(&ping2, 3520.0f, EFFECT_RATE) * Pluck(t - 0.085f, 0.002f, 0.08f);
    out[i] = body * 0.7f + air * 0.35f + (p1 + p2) * 0.25f;
  }
  return out;
}

// Noise swept down through a filter, landing on a soft low thud.
static Samples Collapse() {
  Samples out = Silence(0.5f);
  NoiseSource noise{0x13579bdu};
  StateFilter sweep{0, 0};
  SineOsc thud{0};
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = TimeOf(i);
    // The cutoff falls from 2780 Hz toward 180 Hz with a 90 ms time constant, and the band output
    // is taken.
    const float cutoff = 2600.0f * std::exp(-t / 0.09f) + 180.0f;
    const float whoosh = RunFilter(&sweep, NextNoise(&noise), cutoff, 0.55f, EFFECT_RATE).band;
    const float whooshEnv = Gate(t, 0.04f, 0.12f, 0.2f);
    // The thud is timed from 0.12 s. Before that, tt is clamped to 0 in the pitch formula, so the
    // pitch holds at 155 Hz until the thud begins.
    const float tt = t - 0.12f;
    const float thudF = 45.0f + 110.0f * std::exp(-(tt > 0 ? tt : 0) / 0.05f);
    const float low = NextSine(&thud, thudF, EFFECT_RATE) * Pluck(tt, 0.004f, 0.12f);
    out[i] = whoosh * whooshEnv * 0.9f + low * 0.8f;
  }
  return out;
}

// Notes of a chime: pulse plus a triangle an octave down, with a soft echo.
static void AddChimeNote(Samples* out, float start, float length, int note, float volume,
                         float duty) {
  // Mixes one note into the buffer from start onward, with fresh oscillators each time. It stops
  // at the buffer's end or once the note time passes six times length, where the Pluck decay is
  // left running.
  PulseOsc p{0};
  TriangleOsc tri{0};
  const float f = NoteFrequency(note);
  const size_t first = static_cast<size_t>(start * EFFECT_RATE);
  for (size_t i = first; i < out->size(); ++i) {
    const float t = TimeOf(i - first);
    const float env = Pluck(t, 0.003f, length);
    if (t > length * 6.0f) break;
    const float v = NextPulse(&p, f, duty, EFFECT_RATE) * 0.6f +
                    NextSteppedTriangle(&tri, f * 0.5f, EFFECT_RATE) * 0.4f;
    (*out)[i] += v * env * volume;
  }
}

// Works in place from front to back, so a sample already holding an echo is echoed again. A single
// impulse comes back at d, 2d, 3d… with weights 0.3, 0.09…
static void AddEcho(Samples* out, float delay, float feedback) {
  const size_t d = static_cast<size_t>(delay * EFFECT_RATE);
  for (size_t i = d; i < out->size(); ++i) (*out)[i] += (*out)[i - d] * feedback;
}

static Samples LevelBonus() {
  Samples out = Silence(0.9f);
  const int notes[5] = {72, 76, 79, 84, 88};  // C5 E5 G5 C6 E6
  for (int k = 0; k < 5; ++k) {
    // Notes enter every 65 ms, and the last one rings 0.22 against 0.07 for the others.
    AddChimeNote(&out, 0.065f * k, k == 4 ? 0.22f : 0.07f, notes[k], 0.45f, 0.25f);
  }
  AddEcho(&out, 0.11f, 0.3f);
  return out;
}

static Samples Special() {
  Samples out = Silence(1.6f);
  // Da-da-da-daaa, with a third below on the long note and a sparkle running up over it.
  const int lead[4] = {79, 79, 79, 84};     // G5 G5 G5 C6
  const float starts[4] = {0.0f, 0.1f, 0.2f, 0.3f};
  // Only the first three lead notes go through AddChimeNote; the held fourth note is built by the
  // loop below from 0.3 s.
  for (int k = 0; k < 3; ++k) AddChimeNote(&out, starts[k], 0.06f, lead[k], 0.4f, 0.25f);
  PulseOsc a{0}, b{0};
  const size_t first = static_cast<size_t>(0.3f * EFFECT_RATE);
  for (size_t i = first; i < out.size(); ++i) {
    const float t = TimeOf(i - first);
    // A 6 Hz vibrato of ±0.6 %, switched on only after 0.15 s of the held note.
    const float vibrato = 1.0f + 0.006f * std::sin(2.0f * PI * 6.0f * t) * (t > 0.15f ? 1.0f : 0.0f);
    // The gate is tilted by a linear fall of 0.3 per second: at the buffer's end, 1.3 s into the
    // note, the factor is 0.61.
    const float env = Gate(t, 0.005f, 0.55f, 0.6f) * (1.0f - 0.3f * t);
    out[i] += NextPulse(&a, NoteFrequency(lead[3]) * vibrato, 0.25f, EFFECT_RATE) * env * 0.35f;
    out[i] += NextPulse(&b, NoteFrequency(76) * vibrato, 0.5f, EFFECT_RATE) * env * 0.18f;
  }
  const int sparkle[8] = {84, 88, 91, 96, 100, 103, 108, 103};
  // Eight sparkle notes from 0.34 s, 50 ms apart.
  for (int k = 0; k < 8; ++k) {
    AddChimeNote(&out, 0.34f + 0.05f * k, 0.05f, sparkle[k], 0.12f, 0.125f);
  }
  AddEcho(&out, 0.13f, 0.25f);
  return out;
}

// Any number that is not one of the five named effects falls to Special. Each result is
// normalised, the rotate blip to a quieter peak, and then faded out.
Samples SynthesizeEffect(int effect) {
  Samples s;
  switch (effect) {
    case SFX_SPREAD: s = Spread(); break;
    case SFX_ROTATE: s = Rotate(); break;
    case SFX_ERASE: s = Erase(); break;
    case SFX_COLLAPSE: s = Collapse(); break;
    case SFX_LEVEL_BONUS: s = LevelBonus(); break;
    default: s = Special(); break;
  }
  Normalise(&s, effect == SFX_ROTATE ? QUIET_EFFECT_PEAK : EFFECT_PEAK);
  // A short fade keeps the last sample from clicking.
  const size_t fade = std::min<size_t>(s.size(), EFFECT_RATE / 200);
  for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / fade;
  return s;
}
