#pragma once
// Forms laid out at fixed positions, made to fit the fonts the desktop has: every label and button
// takes at least the size its text needs, what lies right of or below a control that grew moves by
// as much, and containers (the form included) grow to hold their controls with their designed
// margins. Where the designed sizes suffice, nothing moves.
class QWidget;

void FitTextsToFonts(QWidget& form);
