#pragma once
// What the plan and the 3D viewport share of their input: the Delete key
// handed to the main window's delete command, and the dashed selection band
// drawn over a frame.

// Sends the main window's Delete command as the menu would. False when no
// main window is registered (the key is then left to the framework).
bool ForwardDeleteKeyToMainWindow();

// Draws the band between two window points (pixels, y down, any two
// opposite corners) as a dashed 1.5 px outline in grey level `shade`, over
// everything: the depth test and the line stipple are put back as they
// were, the matrices and the line width too. Needs a current GL context.
void DrawScreenRubberBand(int width, int height, double ax, double ay, double bx, double by, float shade);
