// Small LessonTexts for tests, written record by record in stored (display) order.
#pragma once

#include "device/types.h"

#include <string>
#include <vector>

struct TestRecord {
    BYTE style;
    BYTE param;
    std::string text;  // stored bytes
};

// A heap block as LoadLessonText hands it out: the records, the final style 0 and the
// trailing zero bytes. The view takes ownership.
BYTE* BuildLesson(const std::vector<TestRecord>& records);

// The reading order of a word list, stored as a letter-code paragraph is: reversed.
std::string Stored(const std::string& readingOrder);
