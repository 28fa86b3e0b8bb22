// IspApp: the application object of kv5300_isp. It shows the flash tool window modally and ends the
// program when the window closes.
#pragma once

class IspApp {
 public:
  // Sets up the application and runs InitInstance; returns the program's exit status.
  int Run(int argc, char** argv);
  // Shows IspDialog; false: no message loop follows, the program ends.
  bool InitInstance();
};

extern IspApp theApp;
