// The lesson with the most expanded bytes: what the benchmarks of whole lessons run on.
#pragma once

#include "book/lesson_resource.h"

#include <cstddef>
#include <cstdlib>

inline int LargestLesson() {
    int best = 1;
    size_t bestSize = 0;
    for (int lesson = 1; lesson <= 33; ++lesson) {
        BYTE* text = LoadLessonText(lesson, nullptr);
        if (!text) continue;
        size_t size = 0;
        while (text[size] || text[size + 1]) ++size;
        if (size > bestSize) bestSize = size, best = lesson;
        std::free(text);
    }
    return best;
}
