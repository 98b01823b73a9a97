// Running out of memory at any point of an ordinary reading: the program says so once, shuts
// down through ShutdownApp, leaves a whole settings file behind and ends normally.
//
// Each run makes the Nth AllocOrAbort fail, for N = 1, 2, ... until a reading completes
// without reaching N. Leaks and double releases on those paths are caught by the sanitizer
// build of the suite; here the heap in use is also compared with a run that did not fail.
#include "../app/app_fixture.h"
#include "resources/resource_ids.h"
#include "services/registry_format.h"
#include "services/registry_store.h"

#include <algorithm>

#include <malloc.h>

namespace {

const char16_t OutOfMemoryText[] = u"There is not enough memory, aborting";

// Bytes in use on the C heap. The program runs on a thread of the session; by the time a
// session is destroyed everything it took should be back.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class OutOfMemoryTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_allocFailAfter = 0;
    }
    void TearDown() override {
        g_allocFailAfter = 0;
        AppTest::TearDown();
    }

    // Settings of a reader who has been here before: a font, a lesson, a pattern and a
    // bookmark, so that every reader of start-up takes its allocation.
    void SeedReader() {
        std::remove(registry_.c_str());
        device::services::ResetSettingsStoreForTesting();
        SeedTestFont();
        SeedNumber(u"Lesson", 3);
        SeedNumber(u"LastPosition", 2);
        SeedBinary(u"SearchString", {0x6C, 0x61, 0x00});  // two letters of the letter code
        SeedBinary(u"Bookmarks", {0x05, 0x00, 0x00, 0x00});
        device::services::ResetSettingsStoreForTesting();
    }

    // The reading: start, page, a search typed in the search dialog, the Choose Article
    // dialog opened and closed, the lesson copied, then Exit. Each step only while the
    // program still runs. Returns the program's exit status.
    int Reading() {
        Start();
        const auto step = [this](const std::function<void()>& input) {
            if (!session->Finished()) input();
        };
        step([this] { session->Key(VK_NEXT); });
        step([this] { session->Key(VK_NEXT); });
        step([this] { session->Key(VK_F3, device::ModAlt); });
        step([this] { session->Text("\xD7\x90\xD7\x95\xD7\xA8"); });  // אור
        step([this] { session->Key(VK_RETURN); });
        step([this] { session->Key(VK_ESCAPE); });  // the dialog, if the search did not close it
        step([this] { session->Key('D', device::ModCtrl); });
        step([this] { session->Key(VK_DOWN); });
        step([this] { session->Key(VK_ESCAPE); });
        step([this] { session->Key('C', device::ModCtrl); });
        step([this] { Command(IDM_EXIT); });
        const int status = session->Wait();
        session.reset();
        // What Copy left on the clipboard is the clipboard's, not a leak.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        return status;
    }

    int OutOfMemoryBoxes() const { return static_cast<int>(std::count(boxes.begin(), boxes.end(), OutOfMemoryText)); }
};

TEST_F(OutOfMemoryTest, EveryFailingAllocationOfAReadingEndsTheProgramCleanly) {
    // Two readings without a failure: the first fills the device's caches (fonts, glyphs),
    // the second gives the heap a reading leaves behind, and the number of allocations.
    SeedReader();
    ASSERT_EQ(Reading(), 0);
    SeedReader();
    const size_t heapBefore = HeapInUse();
    g_allocFailAfter = 1000000;
    ASSERT_EQ(Reading(), 0);
    const long allocations = 1000000 - g_allocFailAfter;
    const long heapAfterReading = static_cast<long>(HeapInUse()) - static_cast<long>(heapBefore);
    ASSERT_TRUE(boxes.empty()) << "a reading with memory enough shows no message";
    ASSERT_GE(allocations, 10) << "the reading should go through start-up, Choose Article and Copy";

    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        SeedReader();
        boxes.clear();
        captions.clear();
        const size_t before = HeapInUse();
        g_allocFailAfter = n;
        const int status = Reading();
        EXPECT_EQ(g_allocFailAfter, 0) << "the reading reached the failing allocation";
        g_allocFailAfter = 0;

        EXPECT_EQ(status, 0);
        ASSERT_EQ(OutOfMemoryBoxes(), 1) << "the message shows once";
        const size_t at = std::find(boxes.begin(), boxes.end(), OutOfMemoryText) - boxes.begin();
        EXPECT_EQ(captions[at], u"Error");
        EXPECT_EQ(g_app.view, nullptr) << "ShutdownApp destroyed the reading view";
        EXPECT_EQ(g_app.bookmarks, nullptr) << "ShutdownApp released the bookmarks";
        for (HBITMAP glyph : g_app.treeGlyphs) EXPECT_EQ(glyph, nullptr);

        // The settings on the disk: one whole file, with what ShutdownApp writes in it.
        std::ifstream in(registry_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        device::services::RegStore store;
        device::services::ParseError error;
        ASSERT_TRUE(device::services::ParseSettings(text.str(), &store, &error))
            << "line " << error.line << ": " << error.message;
        // Nothing the reader had is lost: the reading changes none of these.
        const char16_t* book = u"Software\\Ostwyn\\Tamberlune - 7";
        const auto* flags = store.FindValue(book, u"Flags");
        ASSERT_NE(flags, nullptr);
        EXPECT_EQ(flags->data, (std::vector<uint8_t>{0x40, 0x00, 0x14, 0xD1})) << "Flags as they were";
        const auto* marks = store.FindValue(book, u"Bookmarks");
        ASSERT_NE(marks, nullptr);
        EXPECT_EQ(marks->data, (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x00})) << "the bookmark of lesson 5 is kept";
        const auto* lesson = store.FindValue(book, u"Lesson");
        ASSERT_NE(lesson, nullptr);
        EXPECT_EQ(lesson->data, (std::vector<uint8_t>{3, 0, 0, 0}));
        const auto* face = store.FindValue(book, u"FontName");
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->type, static_cast<DWORD>(REG_SZ));

        const long leftOver = static_cast<long>(HeapInUse()) - static_cast<long>(before);
        if (std::getenv("OOM_DEBUG")) std::fprintf(stderr, "n=%ld left=%ld base=%ld\n", n, leftOver, heapAfterReading);
        EXPECT_LE(leftOver, heapAfterReading + 4096) << "memory left behind by the failed reading";
    }
}

}  // namespace
