#pragma once
// What the plan and the 3D viewport share of their input: the Delete key
// handed to the main window's delete command, the selection a click makes,
// and the dashed selection band drawn over a frame.

#include <string>
#include <vector>

// Sends the main window's Delete command as the menu would. False when no
// main window is registered (the key is then left to the framework).
bool ForwardDeleteKeyToMainWindow();

// Draws the band between two window points (pixels, y down, any two
// opposite corners) as a dashed 1.5 px outline in grey level `shade`, over
// everything: the depth test and the line stipple are put back as they
// were, the matrices and the line width too. Needs a current GL context.
void DrawScreenRubberBand(int width, int height, double ax, double ay, double bx, double by, float shade);

// The selection after a click on `uuid`: with Ctrl or Shift (`additive`) the
// table's selection with that item taken out when it was in, else added at
// the end; without them that item alone.
std::vector<std::string> ClickedSelection(std::vector<std::string> tableSelection, const std::string& uuid,
                                          bool additive);
