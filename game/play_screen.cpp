// The play screen of a running game: its time gauge.
#include "game/play_screen.h"

#include "game/context.h"

void UpdateGauge(GameContext* context) {
  PlayState* play = &context->Play;
  if (play->TimeLeft <= 0) {
    play->GaugeSegments = 0;
  } else {
    // Kept in float as the gauge has always been computed; for every limit and
    // time that play produces it equals (146 x left + max) / (2 x max).
    float q = (float)play->TimeLeft / (float)play->TimeMax;
    play->GaugeSegments = (int)(73.0f * q + 0.5f);
  }
  // The gauge is drawn by the play screen's DrawGauge.
}
