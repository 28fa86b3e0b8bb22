// Entry of kv5300_isp: the application object runs the program.
#include "flash_tool/window/isp_app.h"

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
