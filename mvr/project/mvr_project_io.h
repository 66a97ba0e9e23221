#pragma once
// Lets the settings store read and write the scene of a project package
// through the MVR import and the MVR export. The program calls this once at
// start-up, before any project is opened or saved; calling it again is
// harmless.

void InstallMvrProjectSceneIo();
