// Bookmarks: lesson numbers kept in the order they were added, shown as the first group of
// the table of contents and saved in the settings store at exit.
#pragma once

#include "device/types.h"

void LoadBookmarks();
void SaveBookmarks();
void FreeBookmarks();
int IsBookmarked();
void ToggleBookmark(int bookmarked);
void AddBookmark();
void RemoveBookmark();
// The contents with the bookmark group in front, or the contents as they are. The caller
// owns the result; the contents passed in are used up.
BYTE* PrependBookmarks(BYTE* contents);
BYTE* BuildBookmarkGroup(const BYTE* contents);
BYTE* MergeContents(BYTE* first, BYTE* second);

constexpr uint16_t BookmarkGroupId = 0x8877;
// The group's heading, the word "סימן" (a mark), in letter code and display order.
extern const BYTE BookmarkHeading[5];
