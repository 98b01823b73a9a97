// The executable's entry point belongs to the device: it reads the device's options, starts
// the screen and runs the program's WinMain with the rest of the command line.
#include "device/user.h"
#include "host/host_main.h"

#ifndef TAMBERLUNE_VERSION
#define TAMBERLUNE_VERSION "development"
#endif

int main(int argc, char** argv) { return device::HostMain(argc, argv, WinMain, TAMBERLUNE_VERSION); }
