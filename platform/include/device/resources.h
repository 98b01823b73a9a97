// Resources of the program's own module: the table generated from resources/ at build time.
//
// There is one module, the program itself. Its instance handle (what WinMain receives and
// GetModuleHandleW(nullptr) returns) names it; a null module means it too. Resources are
// named by number (MAKEINTRESOURCEW) or by "#number" strings; the generated table has no
// string names. The data is read-only and lives as long as the program.
#pragma once

#include "device/types.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif
#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// On this device, as on the handheld, the handle is the read-only data pointer itself.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
// Copies string `id` into buffer (at most bufferMax - 1 units, then a terminator) and returns
// the units copied; 0 when there is no such string. With bufferMax 0, buffer receives a
// read-only pointer to the string itself (not terminated) and the result is its length.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The executable's full path.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// A monochrome or 16-colour (or deeper) BMP resource as a new bitmap; DeleteObject frees it.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// An icon group resource. The icon is shared: loading the same one again returns the same
// handle, and it lives as long as the program.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);

// Menus and accelerator tables from their resources (also declared in device/menus.h).
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
