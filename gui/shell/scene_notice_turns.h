#pragma once
// The scene notice delivered once per turn of the event loop: the notices of
// one turn reach each view together on the next one.

void InstallSceneNoticeTurns();
