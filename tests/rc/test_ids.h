// Ids of the resource compiler's test script.
#ifndef TEST_IDS_H
#define TEST_IDS_H

#define IDI_TEST 101
#define IDB_MONO 110
#define IDB_COLOR16 111
#define IDD_EVERY_CONTROL 120
#define IDD_CLASSIC 121
#define IDD_PLAIN 122
#define IDM_TEST 130
#define IDA_TEST 3
#define IDR_INLINE 140
#define IDR_MENUBAR 141
#define IDR_BLOB 142
#define IDR_CUSTOM 143
#define IDR_CONDITIONAL 144
#define CUSTOM_TYPE 300

#define IDC_LEFT 1001
#define IDC_CENTRE 1002
#define IDC_RIGHT 1003
#define IDC_PUSH 1004
#define IDC_EDIT 1005
#define IDC_LIST 1006
#define IDC_ONE 1007
#define IDC_TWO 1008
#define IDC_GROUP 1009
#define IDC_ICON 1010
#define IDC_OWNER 1011
#define IDC_CUSTOM 1012
#define IDC_COMBO 1013
#define IDC_SCROLL 1014
#define IDC_CHECK 1015

#define IDM_OPEN 201
#define IDM_SAVE 202
#define IDM_RECENT 203
#define IDM_EXIT 204
#define IDM_HELP 205
#define IDM_FILE_BUTTON 40001

#define IDS_FIRST 1
#define IDS_FIFTEEN 15
#define IDS_SIXTEEN 16
#define IDS_EMPTY 17
#define IDS_GO 302
#define IDS_FILE 303
#define IDS_HEBREW 304
#define IDS_QUOTES 305
#define IDS_LONG 306

// C declarations in a header are skipped by the compiler, as the familiar one does.
typedef struct { int unused; } TestHeaderRecord;
extern const char* TestHeaderName(int id);

#endif
