// The program's entry: the game's own entry point does the rest.
#include "game/startup.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 0); }
