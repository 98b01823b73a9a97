// Start-up, the message loop, the settings of a run, and shutdown.
#pragma once

#include "device/types.h"

extern const WCHAR MainWindowClass[];  // also the main window's title: "Tamberlune - 7"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
HWND InitInstance(int show);
void LoadSettings();
// Saves the settings and releases everything; runs once, later calls do nothing.
void ShutdownApp();
void SelectLesson(int lesson);
// A heap block, or null after telling the user and shutting the program down.
void* AllocOrAbort(size_t size);

// Test hook, for the tests of running out of memory only: while positive, each AllocOrAbort
// counts it down, and the call that brings it to 0 fails as if the heap were empty. 0, the
// start value, leaves AllocOrAbort alone.
extern long g_allocFailAfter;
