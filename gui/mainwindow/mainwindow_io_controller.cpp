#include "gui/mainwindow/mainwindow_io_controller.h"

void MainWindowIoController::OpenStartupFile(const std::string& path) { openedStartupFiles_.push_back(path); }
