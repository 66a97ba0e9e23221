#pragma once

// Installs the layout element dialogs ("Edit Event Table", "Edit Text", the
// image choice) as the questions of the layout page's element commands.
void InstallLayoutElementDialogs();
