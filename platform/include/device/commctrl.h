// Common controls: the command bar and the tool buttons and tooltips of a bar.
#pragma once

#include "device/types.h"

void InitCommonControls();

struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[2];
    DWORD_PTR dwData;
    INT_PTR iString;
};
typedef TBBUTTON* LPTBBUTTON;

#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08

#define TBSTYLE_BUTTON 0x00
#define TBSTYLE_SEP 0x01
#define TBSTYLE_CHECK 0x02
#define TBSTYLE_GROUP 0x04
#define TBSTYLE_DROPDOWN 0x08
#define TBSTYLE_AUTOSIZE 0x10

#define I_IMAGENONE (-2)

#define TB_ADDBITMAP 0x0413
#define TB_ADDBUTTONSW 0x0444
#define TB_SETTOOLTIPS 0x0451
#define TB_BUTTONCOUNT 0x0418

// The command bar: a bar at the top of its window holding a menu, tool buttons and adornments.
HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id);
BOOL CommandBar_Show(HWND bar, BOOL show);
int CommandBar_Height(HWND bar);
BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD button);
HMENU CommandBar_GetMenu(HWND bar, WORD button);
int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int imageCount, int imageWidth,
                         int imageHeight);
BOOL CommandBar_AddAdornments(HWND bar, DWORD flags, DWORD reserved);
void CommandBar_Destroy(HWND bar);
