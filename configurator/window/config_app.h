// The application object: shows the configuration window modally and ends the program when it closes.
#pragma once

class ConfigApp {
 public:
  // Runs the program: the application, InitInstance, and the exit status.
  int Run(int argc, char** argv);
  // Shows the window until it closes; false: the program then ends.
  bool InitInstance();
};

// The one application object of the program.
extern ConfigApp theApp;
