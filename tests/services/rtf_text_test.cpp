// The plain text the desktop clipboard offers beside Rich Text: what a word processor would
// show, paragraph by paragraph, and never a failure on damaged input.
#include "services/rtf_text.h"

#include <gtest/gtest.h>

#include <string>

using device::services::RtfToPlainText;

namespace {

TEST(RtfText, ReadsTheTextAsAWordProcessorWould) {
    const struct {
        const char* fault;
        std::string rtf;
        std::string text;
    } cases[] = {
        {"the reader's own header and one paragraph",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset177\\cpg1255 David;}}{\\colortbl\\red0\\green0\\blue0;}"
         "\\rtldoc\\pard\\rtlpar\\qr\\lang1033\\f0\\fs20\\uc0\r\n\\u1513\\u1500\\u1493\\u1501  5.\\par\\par\r\n}\r\n",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 5.\n\n"},
        {"the space after a control word ends it and is not text",
         "{\\rtf1\\uc0 \\u1488  \\u1489\\b x\\b0  y}", "\xD7\x90 \xD7\x91x y"},
        {"\\uc1 (the default) skips one fallback character, \\uc2 two",
         "{\\rtf1 \\u1488?a{\\uc2\\u1489??b}\\u1490\\'3fc}", "\xD7\x90" "a\xD7\x91" "b\xD7\x92" "c"},
        {"values above 32767 written negative, as the format asks",
         "{\\rtf1\\uc0\\u-1217\\u64305}", "\xEF\xAC\xBF\xEF\xAC\xB1"},
        {"a surrogate pair in two escapes, a lone half as U+FFFD",
         "{\\rtf1\\uc0\\u55357\\u56832 \\u55357 x}", "\xF0\x9F\x98\x80\xEF\xBF\xBD" "x"},
        {"tables, pictures and \\* destinations hold no text",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\*\\generator W;}{\\pict\\pngblip 89504e47}A}", "A"},
        {"escaped braces and backslash; \\' bytes as Latin-1",
         "{\\rtf1 \\{a\\}\\\\ caf\\'e9}", "{a}\\ caf\xC3\xA9"},
        {"line ends in the source are not text; \\line, \\tab and a backslash before a line end are",
         "{\\rtf1 a\r\nb\\line c\\tab d\\\ne}", "ab\nc\td\ne"},
        {"named punctuation", "{\\rtf1 \\ldblquote x\\rdblquote\\emdash\\~y}", "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x94\xC2\xA0y"},
        {"\\bin data is skipped by its count", "{\\rtf1 a{\\bin4 {}\\x}b}", "ab"},
        {"a group left open ends with the data; a stray brace is ignored", "{\\rtf1 a}}b{\\b c", "abc"},
        {"an escape cut off at the end", "{\\rtf1 a\\'4", "a"},
        {"a control word too long to be one is dropped", "{\\rtf1 a\\" + std::string(100, 'q') + " b}", "ab"},
        {"not Rich Text at all: its characters are its text", "plain", "plain"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.fault;
}

// Deep nesting costs neither the stack nor much memory, and groups still close in order.
TEST(RtfText, DeeplyNestedGroupsAreReadWithinBounds) {
    const size_t depth = 200000;
    std::string rtf = "{\\rtf1 a";
    rtf += std::string(depth, '{') + "b" + std::string(depth, '}');
    rtf += "{\\*\\hidden x}c}";
    EXPECT_EQ(RtfToPlainText(rtf), "abc");
}

}  // namespace
