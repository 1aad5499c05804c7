#pragma once
// Dialog layouts under more than one set of fonts. A layout test runs once with the machine's fonts,
// then again in a child process for each set below: a private fontconfig configuration that knows
// only that set's folder (the machine's rules kept), with that family as the application font.
#include <QString>

// Runs the test function `testFunction` of this program once per font set in a child; returns what
// the failing runs printed (empty when all passed). In such a child it returns "" at once.
QString RerunUnderFontSets(const char* testFunction);

// In a child: sets the application font of its font set. Elsewhere: does nothing.
void UseFontSetOfThisRun();

// The name of the font set of this run ("the machine's fonts" outside a child).
QString FontSetName();
