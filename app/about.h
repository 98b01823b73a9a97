// The About dialog with its link to the publisher, and the update check.
#pragma once

#include "device/types.h"

struct DRAWITEMSTRUCT;

INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HFONT SetupLinkButton(HWND dialog);
void DrawLinkButton(HWND dialog, int id, const DRAWITEMSTRUCT* item);
// Hands the address to the shell; when no browser takes it, says so and shows the address.
void OpenWebPage(HWND owner, LPCWSTR address);
void ShowNoBrowser(HWND owner, LPCWSTR address);
void OpenHomePage(HWND owner);
void CheckForUpdates(HWND owner);

// The publisher's site (scheme and host, no trailing slash): the global key's "WebSite"
// value, or this default.
extern const WCHAR DefaultWebSite[];
// Writes the site into buffer (at most size - 1 units and a terminator).
void PublisherWebSite(WCHAR* buffer, int size);
// The update address for a site, built into a buffer of 200 units.
void BuildUpdateAddress(LPCWSTR site, WCHAR* buffer);
