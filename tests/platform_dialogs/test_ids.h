// Ids of the dialog tests' resources, shared by dialogs.rc and the tests.
#pragma once

#define IDD_EVERY 100
#define IDD_FULL 101
#define IDD_TESTFONT 102
#define IDD_EMPTY 103
// Resource ids need to differ only within one type, so this menu can share 110 with IDR_MENUBAR.
#define IDM_TEST 110
#define IDR_MENUBAR 110
#define IDB_TOOLS 120
#define IDB_KEYPAD 121
#define IDI_MARK 122
#define IDA_TEST 130
#define IDS_FILE 140
#define IDS_VIEW 141

#define IDC_LABEL 1001
#define IDC_PAD 1002
#define IDC_NAME 1003
#define IDC_LIST 1004
// CheckRadioButton clears every id from IDC_SMALL to IDC_LARGE, so nothing else may be numbered
// between them.
#define IDC_SMALL 1005
#define IDC_LARGE 1006
#define IDC_OWNER 1007
#define IDC_NOTES 1008
#define IDC_PLAIN 1009
#define IDC_MARK 1010

#define IDM_OPEN 2001
#define IDM_WRAP 2002
#define IDM_EXIT 2003
#define IDM_ZOOM 2004
#define IDM_GRAYED 2005
#define IDM_DEEPER 2006
#define IDM_FILEBUTTON 40001
#define IDM_VIEWBUTTON 40002
// MakeBar counts up from this id, so the three tools must stay consecutive.
#define IDM_TOOL_RED 3001
#define IDM_TOOL_CROSS 3002
#define IDM_TOOL_FRAME 3003
