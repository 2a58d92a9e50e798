// The play screen of a running game: board, cursor, chain counter, score panel,
// face and time gauge.
#pragma once

struct GameContext;

constexpr int GAUGE_SEGMENT_COUNT = 73;

void LayoutPlay(GameContext* context);
void DrawPlay(GameContext* context);
// Background, face, score panel and chain counter; also under the level-clear
// and game-over screens.
void DrawHud(GameContext* context);
void DrawBoard(GameContext* context);
// One count-up step of the score, then the panel drawn.
void UpdateScorePanel(GameContext* context);
// Sets PlayState.GaugeSegments from TimeLeft and TimeMax: 0 when no time is
// left, else 73 x TimeLeft / TimeMax to the nearest integer, halves up (above
// 73 while TimeLeft stands above a TimeMax that a new board lowered).
void UpdateGauge(GameContext* context);
void DrawGauge(GameContext* context);
