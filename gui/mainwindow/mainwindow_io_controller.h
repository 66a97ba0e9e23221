#pragma once
// The main window's file commands: opening, importing and exporting. This
// form only takes the start-up file over; opening it is built with the
// project commands.

#include <string>
#include <vector>

class MainWindow;

class MainWindowIoController {
public:
    explicit MainWindowIoController(MainWindow* frame) : frame_(frame) {}

    // Opens the file named on the command line (".cvlm" or ".mvr").
    void OpenStartupFile(const std::string& path);

    // The files handed to OpenStartupFile, in order.
    const std::vector<std::string>& GetOpenedStartupFiles() const { return openedStartupFiles_; }

private:
    MainWindow* frame_;
    std::vector<std::string> openedStartupFiles_;
};
