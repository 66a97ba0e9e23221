/*
 * Passes the Delete key on as a main window command, draws a selection band with fixed-function
 * OpenGL and computes the selection a click leaves. The functions share no state; the drawing one
 * relies on the GL matrix stacks and two saved flags to undo its changes.
 */
#include "gui/viewer_input/viewer_input_shared.h"

#include <algorithm>

#include <GL/glew.h>

#include <wx/event.h>

#include "gui/shell/command_ids.h"
#include "gui/shell/main_commands.h"

bool ForwardDeleteKeyToMainWindow() { return RunMainCommand(cmd::Delete); }

void DrawScreenRubberBand(int width, int height, double ax, double ay, double bx, double by, float shade) {
    const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    const bool stipple = glIsEnabled(GL_LINE_STIPPLE) == GL_TRUE;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x00FF);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(shade, shade, shade);
    glLineWidth(1.5f);
    // Window y runs down and the projection's y runs up: with height 600, ay = 100 becomes 500.
    const double y0 = height - ay;
    const double y1 = height - by;
    glBegin(GL_LINE_LOOP);
    glVertex2d(ax, y0);
    glVertex2d(bx, y0);
    glVertex2d(bx, y1);
    glVertex2d(ax, y1);
    glEnd();
    glLineWidth(1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (!stipple) {
        glDisable(GL_LINE_STIPPLE);
    }
    if (depth) {
        glEnable(GL_DEPTH_TEST);
    }
}

std::vector<std::string> ClickedSelection(std::vector<std::string> tableSelection, const std::string& uuid,
                                          bool additive) {
    if (!additive) {
        return {uuid};
    }
    // With A, B, C selected, an additive click on B leaves A, C; a second one gives A, C, B.
    const auto found = std::find(tableSelection.begin(), tableSelection.end(), uuid);
    if (found != tableSelection.end()) {
        tableSelection.erase(found);
    } else {
        tableSelection.push_back(uuid);
    }
    return tableSelection;
}
