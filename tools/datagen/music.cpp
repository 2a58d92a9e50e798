// The two play tunes: a small chip-style arrangement (lead, chords, bass, drums) rendered as one loop.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "tools/datagen/sound.h"
#include "tools/datagen/synth.h"

namespace {

// A bar is sixteen 16th steps, so one eighth note in the melody text spans 2 steps and an 8-token
// bar fills exactly one bar.
constexpr int STEPS_PER_BAR = 16;

struct Note {
  int step;    // 16th steps from the start of the loop
  int length;  // in steps
  int midi;
};

struct Chord {
  int root;  // pitch class 0..11
  bool minor;
};

// Describes one tune; the render functions read chords[bar] for every bar below `bars`, so `bars`
// is set from the chord count after AddChords.
struct Arrangement {
  float bpm;
  int bars;
  std::vector<Chord> chords;  // one per bar
  std::vector<Note> melody;
  float leadDuty;
  bool arpeggioEverywhere;  // extra mode: 16th arpeggios under the whole tune
  bool busyDrums;           // extra mode: four on the floor and 16th hats
};

// The loop, with indexes taken modulo its length so that tails wrap to the start.
struct Loop {
  Samples mix;
  // Duration of one 16th step: 60 / bpm / 4, for example 0.1 s at 150 bpm.
  float stepSeconds;
};

// Maps the leading letter (upper case A to G) plus an optional '#' or 'b' to a pitch class and
// reports in *pos where the suffix starts; the +12 before the modulo keeps Cb at 11 rather than
// -1.
int PitchClass(const std::string& name, size_t* pos) {
  static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int pc = letters[name[0] - 'A'];
  *pos = 1;
  if (name.size() > 1 && name[1] == '#') {
    ++pc;
    *pos = 2;
  } else if (name.size() > 1 && name[1] == 'b') {
    --pc;
    *pos = 2;
  }
  return (pc + 12) % 12;
}

// "C5", "F#4", "Bb5" to a MIDI note number.
int ParseNote(const std::string& name) {
  size_t pos = 0;
  const int pc = PitchClass(name, &pos);
  // Only a single octave digit is read, so "Bb4" gives pitch class 10, octave 4, and 12 * 5 + 10 =
  // 70; "C5" gives 72.
  const int octave = name[pos] - '0';
  return 12 * (octave + 1) + pc;
}

Chord ParseChord(const std::string& name) {
  size_t pos = 0;
  const int pc = PitchClass(name, &pos);
  // A chord is minor only if an 'm' follows the root, so "Dm" is minor and "Bb" is major.
  return Chord{pc, pos < name.size() && name[pos] == 'm'};
}

// Keeps the write position in steps across calls, so successive WriteBars and WriteRest calls lay
// sections end to end.
struct MelodyWriter {
  Arrangement* arrangement;
  int step;
};

// Bars of eighth notes: a note name starts a note, "." holds it, "-" rests.
void WriteBars(MelodyWriter* w, const std::vector<std::string>& bars) {
  for (const std::string& bar : bars) {
    std::istringstream tokens(bar);
    std::string token;
    // Each bar starts from the writer's bar position, and the writer advances a full bar whatever
    // the token count, so a short bar leaves silence rather than shifting later bars.
    int step = w->step;
    while (tokens >> token) {
      if (token == ".") {
        if (!w->arrangement->melody.empty()) {
          Note& last = w->arrangement->melody.back();
          // A hold extends the last note by an eighth only if that note ends exactly here; after a
          // rest the hold does nothing.
          if (last.step + last.length == step) last.length += 2;
        }
      } else if (token != "-") {
        w->arrangement->melody.push_back(Note{step, 2, ParseNote(token)});
      }
      step += 2;
    }
    w->step += STEPS_PER_BAR;
  }
}

void WriteRest(MelodyWriter* w, int bars) { w->step += bars * STEPS_PER_BAR; }

void AddChords(Arrangement* a, const char* names) {
  std::istringstream tokens(names);
  std::string token;
  while (tokens >> token) a->chords.push_back(ParseChord(token));
}

// A note of the chord near `low`, counting chord tones upward: 0 root, 1 third, 2 fifth, 3 octave...
int ChordTone(const Chord& c, int index, int low) {
  const int intervals[3] = {0, c.minor ? 3 : 4, 7};
  // Picks the first root at or above `low`: for F (root 5) with low 36, (5 - 36) % 12 is -7, +12
  // gives 5, so base is 41; index 2 then gives 48 and index 3 gives 53.
  int base = low + ((c.root - low) % 12 + 12) % 12;
  return base + 12 * (index / 3) + intervals[index % 3];
}

void AddAt(Loop* loop, double startSeconds, size_t i, float v) {
  const size_t n = loop->mix.size();
  // The start time is truncated to a sample index and the sum taken modulo the loop size, so a
  // note whose tail runs past the end is added at the loop's start.
  const size_t at = (static_cast<size_t>(startSeconds * MUSIC_RATE) + i) % n;
  loop->mix[at] += v;
}

void RenderLead(Loop* loop, const Arrangement& a, float volume) {
  for (const Note& n : a.melody) {
    const double start = n.step * static_cast<double>(loop->stepSeconds);
    const float length = n.length * loop->stepSeconds;
    // Renders 0.08 s past the note's length so the release after the gate is not cut off.
    const size_t count = static_cast<size_t>((length + 0.08f) * MUSIC_RATE);
    PulseOsc osc{0};
    const float f = NoteFrequency(n.midi);
    for (size_t i = 0; i < count; ++i) {
      const float t = static_cast<float>(i) / MUSIC_RATE;
      const float vibrato =
          t > 0.18f ? 1.0f + 0.005f * std::sin(2.0f * PI * 5.5f * (t - 0.18f)) : 1.0f;
      // Starts at 1.0 and falls toward 0.62 with a 0.12 s time constant, giving an accent at each
      // note start.
      const float decay = 0.62f + 0.38f * std::exp(-t / 0.12f);
      const float env = Gate(t, 0.004f, length - 0.01f, 0.07f) * decay;
      AddAt(loop, start, i, NextPulse(&osc, f * vibrato, a.leadDuty, MUSIC_RATE) * env * volume);
    }
  }
}

void RenderBass(Loop* loop, const Arrangement& a, float volume) {
  for (int bar = 0; bar < a.bars; ++bar) {
    const Chord& c = a.chords[bar];
    const int root = ChordTone(c, 0, 36);  // C2..B2
    for (int e = 0; e < 8; ++e) {
      // Even eighths play the root, odd eighths the octave above; the root lies in MIDI 36..47.
      int midi = (e % 2 == 0) ? root : root + 12;
      // A walk up to the next bar on the last eighth of every second bar.
      if (e == 7 && bar % 2 == 1) midi = ChordTone(c, 2, 36);
      const double start = (bar * STEPS_PER_BAR + e * 2) * static_cast<double>(loop->stepSeconds);
      // Notes last 85% of an eighth, leaving a short gap between them.
      const float length = 2 * loop->stepSeconds * 0.85f;
      TriangleOsc osc{0};
      const size_t count = static_cast<size_t>((length + 0.02f) * MUSIC_RATE);
      for (size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / MUSIC_RATE;
        const float env = Gate(t, 0.002f, length, 0.02f);
        AddAt(loop, start, i, NextSteppedTriangle(&osc, NoteFrequency(midi), MUSIC_RATE) * env * volume);
      }
    }
  }
}

// Off-beat chord stabs, or a running 16th arpeggio.
void RenderChords(Loop* loop, const Arrangement& a, float volume) {
  for (int bar = 0; bar < a.bars; ++bar) {
    const Chord& c = a.chords[bar];
    // The arpeggio runs where the melody is busy with long notes: in the second half of each 16 bars.
    const bool arpeggio = a.arpeggioEverywhere || (bar / 8) % 2 == 1;
    for (int s = 0; s < STEPS_PER_BAR; ++s) {
      std::vector<int> notes;
      float length;
      float duty;
      if (arpeggio) {
        const int pattern[4] = {0, 1, 2, 3};
        // Steps 0-3 play chord tones 0,1,2,3 and steps 4-7 play 1,2,3,4, then the pattern repeats,
        // so the arpeggio alternates a low and a raised run each beat.
        notes.push_back(ChordTone(c, pattern[s % 4] + ((s / 4) % 2), 57));
        length = loop->stepSeconds * 0.9f;
        duty = 0.125f;
      } else {
        // Stabs fall only on steps 2, 6, 10 and 14, the off-beat 8ths.
        if (s % 4 != 2) continue;
        // For Dm with low 60 this gives 62, 65 and 69.
        for (int k = 0; k < 3; ++k) notes.push_back(ChordTone(c, k, 60));
        length = loop->stepSeconds * 1.2f;
        duty = 0.25f;
      }
      const double start = (bar * STEPS_PER_BAR + s) * static_cast<double>(loop->stepSeconds);
      for (int midi : notes) {
        PulseOsc osc{0};
        const size_t count = static_cast<size_t>((length + 0.03f) * MUSIC_RATE);
        for (size_t i = 0; i < count; ++i) {
          const float t = static_cast<float>(i) / MUSIC_RATE;
          const float env = Gate(t, 0.002f, length, 0.03f) * std::exp(-t / 0.15f);
          // A three-note stab is halved in level so the stacked voices stay close to a single
          // arpeggio note.
          AddAt(loop, start, i,
                NextPulse(&osc, NoteFrequency(midi), duty, MUSIC_RATE) * env * volume /
                    static_cast<float>(notes.size() > 1 ? 2 : 1));
        }
      }
    }
  }
}

void Kick(Loop* loop, double start, float volume) {
  SineOsc osc{0};
  const size_t count = static_cast<size_t>(0.16f * MUSIC_RATE);
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / MUSIC_RATE;
    // Pitch sweeps from 168 Hz at the start down toward 48 Hz within a few tens of milliseconds.
    const float f = 48.0f + 120.0f * std::exp(-t / 0.025f);
    AddAt(loop, start, i, NextSine(&osc, f, MUSIC_RATE) * Pluck(t, 0.001f, 0.06f) * volume);
  }
}

void Snare(Loop* loop, double start, float volume, NoiseSource* noise) {
  SineOsc tone{0};
  StateFilter filter{0, 0};
  const size_t count = static_cast<size_t>(0.18f * MUSIC_RATE);
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / MUSIC_RATE;
    // Band-passed noise around 3500 Hz, mixed below with a 190 Hz sine body that dies out faster.
    const float n = RunFilter(&filter, NextNoise(noise), 3500.0f, 0.2f, MUSIC_RATE).band;
    const float body = NextSine(&tone, 190.0f, MUSIC_RATE) * Pluck(t, 0.001f, 0.03f);
    AddAt(loop, start, i, (n * 1.6f * Pluck(t, 0.001f, 0.05f) + body * 0.5f) * volume);
  }
}

void Hat(Loop* loop, double start, float volume, float decay, NoiseSource* noise) {
  StateFilter filter{0, 0};
  // Renders five times the decay constant, for example 0.06 s for a closed hat and 0.3 s for an
  // open one.
  const size_t count = static_cast<size_t>(decay * 5.0f * MUSIC_RATE);
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / MUSIC_RATE;
    const float n = RunFilter(&filter, NextNoise(noise), 8000.0f, 0.1f, MUSIC_RATE).high;
    AddAt(loop, start, i, n * Pluck(t, 0.0005f, decay) * volume);
  }
}

void RenderDrums(Loop* loop, const Arrangement& a, float volume) {
  // One noise source seeded with a constant is shared by every snare and hat, so successive hits
  // draw different noise.
  NoiseSource noise{0x5eed1234u};
  for (int bar = 0; bar < a.bars; ++bar) {
    // Every eighth bar (7, 15, 23, ...) is a fill bar.
    const bool fill = bar % 8 == 7;
    for (int s = 0; s < STEPS_PER_BAR; ++s) {
      const double start = (bar * STEPS_PER_BAR + s) * static_cast<double>(loop->stepSeconds);
      // The plain pattern kicks on steps 0 and 8, plus step 10 in odd bars; busy mode kicks on
      // every beat.
      const bool kick = a.busyDrums ? (s % 4 == 0) : (s == 0 || s == 8 || (s == 10 && bar % 2 == 1));
      bool snare = s == 4 || s == 12;
      // Fills put a snare on each of steps 12-15, and busy fills also on steps 8 and 10.
      if (fill && s >= 12) snare = true;
      if (fill && a.busyDrums && s >= 8 && s % 2 == 0) snare = true;
      if (kick) Kick(loop, start, volume);
      if (snare) Snare(loop, start, volume * (fill && s > 12 ? 0.75f : 0.6f), &noise);
      const bool hat = a.busyDrums ? true : s % 2 == 0;
      // A hat never sounds on a snare step, so in plain fill bars the open hat at step 14 is
      // replaced by the snare.
      if (hat && !snare) {
        const bool open = s == 14 && bar % 2 == 0;
        // Hats on steps 2, 6, 10 and 14 are louder than the others.
        const float accent = s % 4 == 2 ? 1.0f : 0.6f;
        Hat(loop, start, volume * 0.25f * accent, open ? 0.06f : 0.012f, &noise);
      }
    }
  }
}

// A quiet echo of the lead, wrapped around the loop.
void AddLoopEcho(Samples* lead, size_t delay, float feedback) {
  const size_t n = lead->size();
  // Taps read from this unchanged copy, so echoes do not feed back into each other; each tap's
  // gain is feedback to the power of the tap number, 0.28 then 0.0784 and so on.
  Samples dry = *lead;
  float gain = feedback;
  for (int tap = 1; tap <= 4; ++tap) {
    // Taking the delay modulo n keeps i + n - d from underflowing, and the echo wraps from the end
    // to the start.
    const size_t d = (delay * tap) % n;
    for (size_t i = 0; i < n; ++i) (*lead)[i] += dry[(i + n - d) % n] * gain;
    gain *= feedback;
  }
}

// One-pole low-pass run twice round the loop, so that its start already carries the end's state.
void SoftenLoop(Samples* mix, float cutoff) {
  // Standard one-pole coefficient for the given cutoff at MUSIC_RATE.
  const float a = 1.0f - std::exp(-2.0f * PI * cutoff / MUSIC_RATE);
  float state = 0.0f;
  for (int pass = 0; pass < 2; ++pass) {
    for (float& v : *mix) {
      state += (v - state) * a;
      // The first pass only warms up the filter state; the second pass writes the output.
      if (pass == 1) v = state;
    }
  }
}

Arrangement NormalTune() {
  Arrangement a{};
  a.bpm = 132.0f;
  a.leadDuty = 0.5f;
  AddChords(&a,
            "F C Dm Bb F C Bb C "
            "Dm Bb F C Dm Bb Gm C "
            "F C Dm Bb F C Bb C "
            "Bb C Am Dm Gm C F C");
  // 32 chords give 32 bars; the melody sections below also add up to 7 + 1 + 8 + 7 + 1 + 8 = 32
  // bars.
  a.bars = static_cast<int>(a.chords.size());
  MelodyWriter w{&a, 0};
  const std::vector<std::string> verse = {
      "C5 . F5 . A5 . G5 F5", "E5 . . . C5 . D5 E5", "F5 . D5 . A4 . D5 F5",
      "D5 . . . Bb4 . C5 D5", "C5 . F5 . A5 . C6 A5", "G5 . . . E5 . G5 .",
      "F5 . D5 . Bb4 . D5 F5",
  };
  WriteBars(&w, verse);
  WriteBars(&w, {"E5 . G5 . C6 . - -"});
  WriteBars(&w, {"A5 . A5 G5 F5 . E5 F5", "D5 . . F5 . . D5 .", "C5 . F5 . A5 . G5 A5",
                 "G5 . . . - - E5 G5", "A5 . A5 G5 F5 . E5 D5", "F5 . . D5 . . Bb4 .",
                 "D5 . G5 . Bb5 . A5 G5", "E5 . G5 . Bb5 . C6 ."});
  WriteBars(&w, verse);
  WriteBars(&w, {"E5 . G5 . C6 . E6 ."});
  WriteBars(&w, {"D6 . . . C6 . Bb5 .", "C6 . . . G5 . . .", "A5 . . . E5 . C6 .",
                 "A5 . . . F5 . . .", "Bb5 . A5 . G5 . F5 .", "E5 . F5 . G5 . C6 .",
                 "A5 . . . G5 F5 E5 F5", "G5 . . . - - - -"});
  return a;
}

Arrangement ExtraTune() {
  Arrangement a{};
  a.bpm = 150.0f;
  a.leadDuty = 0.25f;
  a.arpeggioEverywhere = true;
  a.busyDrums = true;
  AddChords(&a,
            "Am F G E "
            "Am F G Em Am F G E "
            "Dm Am Dm E F G Am E "
            "Am F G Em Am F G E "
            "F G C Am F G E E");
  // 36 chords give 36 bars, matching the four-bar rest plus four 8-bar melody sections.
  a.bars = static_cast<int>(a.chords.size());
  MelodyWriter w{&a, 0};
  // The melody begins after a four-bar intro that has only chords, bass and drums.
  WriteRest(&w, 4);
  const std::vector<std::string> verse = {
      "A5 . E5 . A5 . B5 C6", "A5 . . . F5 . A5 C6", "B5 . G5 . D5 . G5 B5",
      "G5 . . . E5 . . .",    "A5 . E5 . A5 . B5 C6", "C6 . A5 . F5 . A5 C6",
      "D6 . B5 . G5 . B5 D6", "E6 . . . B5 . G#5 .",
  };
  WriteBars(&w, verse);
  WriteBars(&w, {"F5 . A5 . D6 . C6 A5", "C6 . . . E5 . A5 .", "F5 . A5 . D6 . E6 F6",
                 "E6 . . . B5 . G#5 .", "A5 . C6 . F6 . E6 C6", "D6 . B5 . G5 . B5 D6",
                 "E6 . . . C6 . A5 .", "B5 . . . G#5 . E5 ."});
  WriteBars(&w, verse);
  WriteBars(&w, {"C6 . . . A5 . . .", "B5 . . . G5 . . .", "G5 . C6 . E6 . . .",
                 "E6 . D6 . C6 . A5 .", "A5 . C6 . F6 . . .", "D6 . . . B5 . G5 .",
                 "G#5 . B5 . E6 . . .", "E6 . D6 . B5 . G#5 ."});
  return a;
}

}  // namespace

Samples ComposeTune(Tune tune) {
  // Any tune value other than TUNE_NORMAL gets the extra arrangement.
  const Arrangement a = tune == TUNE_NORMAL ? NormalTune() : ExtraTune();
  Loop loop{};
  // At 132 bpm one step is about 0.1136 s, so the normal tune's 512 steps last about 58.2 s.
  loop.stepSeconds = 60.0f / a.bpm / 4.0f;
  const size_t length =
      static_cast<size_t>(std::lround(a.bars * STEPS_PER_BAR * static_cast<double>(loop.stepSeconds) *
                                      MUSIC_RATE));
  // The lead is rendered in its own buffer so the echo is applied to it alone before the other
  // parts are added.
  Loop lead{Samples(length, 0.0f), loop.stepSeconds};
  RenderLead(&lead, a, 0.30f);
  // A delay of three 16th steps, a dotted eighth.
  AddLoopEcho(&lead.mix, static_cast<size_t>(3 * loop.stepSeconds * MUSIC_RATE), 0.28f);
  loop.mix = lead.mix;
  RenderChords(&loop, a, tune == TUNE_NORMAL ? 0.12f : 0.10f);
  RenderBass(&loop, a, 0.42f);
  RenderDrums(&loop, a, 0.55f);
  // Filtering and normalising come last, after every part has been summed into the mix.
  SoftenLoop(&loop.mix, 9000.0f);
  Normalise(&loop.mix, TUNE_PEAK);
  return loop.mix;
}
