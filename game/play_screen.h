// The play screen of a running game: its time gauge.
#pragma once

struct GameContext;

// Sets PlayState.GaugeSegments from TimeLeft and TimeMax: 0 when no time is
// left, else 73 x TimeLeft / TimeMax to the nearest integer, halves up (above
// 73 while TimeLeft stands above a TimeMax that a new board lowered).
void UpdateGauge(GameContext* context);
