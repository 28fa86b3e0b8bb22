// Entry of kv5300_config_app: the application object runs the program.
#include "configurator/window/config_app.h"

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
