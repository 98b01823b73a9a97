// Dialogs from templates, run modally.
//
// A dialog procedure returns TRUE for what it handled (the reply, where one is needed, in
// DWL_MSGRESULT) and FALSE for the default handling: the white background, validation of
// WM_PAINT, WM_CLOSE as IDCANCEL, the focus given back on activation. WM_INITDIALOG returning
// TRUE gives the focus to the first WS_TABSTOP control (an edit's text selected); FALSE leaves
// it where the procedure put it. The 8-point "System" font of templates is the device's
// interface font, whose base units are 6 across and 13 down.
#pragma once

#include "device/types.h"

struct MSG;
typedef MSG* LPMSG;

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
};
#pragma pack(pop)
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L

#define DM_GETDEFID (0x0400 + 0)  // MAKELONG(id, DC_HASDEFID)
#define DM_SETDEFID (0x0400 + 1)
#define DC_HASDEFID 0x534B

#define ERROR_CONTROL_ID_NOT_FOUND 1421L

#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max);
// Low word: horizontal base unit; high word: vertical base unit, of the dialog font.
LONG GetDialogBaseUnits();
BOOL MapDialogRect(HWND dialog, LPRECT rect);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// The keyboard interface of a dialog for a message: Tab and Shift+Tab between WS_TABSTOP
// controls, arrows within a group (an automatic radio button reached is checked), Enter as
// the default push button or IDOK, Escape as IDCANCEL, Alt+letter or a letter as the
// mnemonic of a control. A message for the dialog that is not one of these is dispatched.
// FALSE when the message is not for the dialog or one of its controls.
BOOL IsDialogMessageW(HWND dialog, LPMSG message);
