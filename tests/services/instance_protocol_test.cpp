// The messages between two copies: what goes out comes back, and nothing else gets in.
#include "services/instance_protocol.h"

#include "device/user.h"

#include <gtest/gtest.h>

using namespace device::services::instance;

namespace {

std::string Body(const std::string& frame) { return frame.substr(4); }

TEST(InstanceProtocol, RequestsRoundTrip) {
    Request find;
    find.kind = Kind::Find;
    find.hasClass = true;
    find.hasTitle = true;
    find.className = u"Tamberlune - 7";
    find.title = u"\u05e9 title";
    Request classOnly;
    classOnly.kind = Kind::Find;
    classOnly.hasClass = true;
    classOnly.className = u"HHTaskBar";
    Request send;
    send.kind = Kind::Send;
    send.token = 0x123456789abcdef0ull;
    send.message = WM_COMMAND;
    send.wParam = 119;
    Request parent;
    parent.kind = Kind::Parent;
    parent.token = 77;
    Request front;
    front.kind = Kind::SetForeground;
    front.token = 5;
    Request foreground;
    foreground.kind = Kind::Foreground;

    for (const Request& r : {find, classOnly, send, parent, front, foreground}) {
        std::string buffer = EncodeRequest(r) + "next";
        std::string body;
        ASSERT_EQ(TakeFrame(buffer, &body), FrameState::Complete);
        EXPECT_EQ(buffer, "next");
        Request back;
        ASSERT_EQ(DecodeRequest(body, &back), Status::Ok);
        EXPECT_EQ(back.kind, r.kind);
        EXPECT_EQ(back.hasClass, r.hasClass);
        EXPECT_EQ(back.hasTitle, r.hasTitle);
        EXPECT_EQ(back.className, r.className);
        EXPECT_EQ(back.title, r.title);
        EXPECT_EQ(back.token, r.token);
        EXPECT_EQ(back.message, r.message);
        EXPECT_EQ(back.wParam, r.wParam);
        EXPECT_EQ(back.lParam, r.lParam);
    }
}

TEST(InstanceProtocol, RepliesRoundTripAndMustMatchTheRequest) {
    Reply reply;
    reply.kind = Kind::Send;
    reply.value = -1119;
    std::string buffer = EncodeReply(reply);
    std::string body;
    ASSERT_EQ(TakeFrame(buffer, &body), FrameState::Complete);
    Reply back;
    ASSERT_TRUE(DecodeReply(body, Kind::Send, &back));
    EXPECT_EQ(back.value, -1119);
    EXPECT_EQ(back.status, Status::Ok);
    EXPECT_FALSE(DecodeReply(body, Kind::Find, &back)) << "a reply to another request";
    EXPECT_FALSE(DecodeReply(body + "x", Kind::Send, &back));
    EXPECT_FALSE(DecodeReply(body.substr(0, body.size() - 1), Kind::Send, &back));
}

TEST(InstanceProtocol, PartialFramesWaitAndBadLengthsAreRefused) {
    const std::string frame = EncodeRequest(Request{});
    for (size_t n = 0; n < frame.size(); ++n) {
        std::string partial = frame.substr(0, n);
        std::string body;
        EXPECT_EQ(TakeFrame(partial, &body), FrameState::NeedMore) << n;
    }
    for (uint32_t length : {0u, 3u, static_cast<uint32_t>(MaxFrameBytes - 3), 0xFFFFFFFFu}) {
        std::string bad(reinterpret_cast<const char*>(&length), 4);
        bad += std::string(16, '\0');
        std::string body;
        EXPECT_EQ(TakeFrame(bad, &body), FrameState::Bad) << length;
    }
}

// Every truncation of a valid request, and every kind of bad field, is refused.
TEST(InstanceProtocol, MalformedRequestsAreRefused) {
    Request find;
    find.kind = Kind::Find;
    find.hasClass = find.hasTitle = true;
    find.className = u"cls";
    find.title = u"title";
    Request send;
    send.kind = Kind::Send;
    send.message = WM_COMMAND;
    for (const Request& r : {find, send}) {
        const std::string body = Body(EncodeRequest(r));
        Request out;
        for (size_t n = 0; n < body.size(); ++n) EXPECT_EQ(DecodeRequest(body.substr(0, n), &out), Status::Malformed) << n;
        EXPECT_EQ(DecodeRequest(body + '\0', &out), Status::Malformed);
    }
    std::string body = Body(EncodeRequest(find));
    Request out;
    std::string badVersion = body;
    badVersion[0] = 2;
    EXPECT_EQ(DecodeRequest(badVersion, &out), Status::BadVersion);
    std::string badKind = body;
    badKind[2] = 9;
    EXPECT_EQ(DecodeRequest(badKind, &out), Status::UnknownKind);
    std::string badFlags = body;
    badFlags[4] = 4 | 3;
    EXPECT_EQ(DecodeRequest(badFlags, &out), Status::Malformed);
    std::string lengthWithoutFlag = body;
    lengthWithoutFlag[4] = 2;  // no class, yet a class length of 3
    EXPECT_EQ(DecodeRequest(lengthWithoutFlag, &out), Status::Malformed);
    std::string hugeLength = body;
    hugeLength[5] = '\xff';
    hugeLength[6] = '\xff';
    EXPECT_EQ(DecodeRequest(hugeLength, &out), Status::Malformed);
    Request withNul = find;
    withNul.title = std::u16string(u"a\0b", 3);
    EXPECT_EQ(DecodeRequest(Body(EncodeRequest(withNul)), &out), Status::Malformed);
    Request tooLong = find;
    tooLong.title = std::u16string(MaxNameUnits + 1, u'x');
    EXPECT_TRUE(EncodeRequest(tooLong).empty());
}

TEST(InstanceProtocol, OnlyPlainValueMessagesCross) {
    EXPECT_TRUE(IsPlainValueMessage(WM_COMMAND, 0));
    EXPECT_FALSE(IsPlainValueMessage(WM_COMMAND, 0x10040)) << "a control handle of the sender";
    EXPECT_TRUE(IsPlainValueMessage(WM_CLOSE, 0));
    EXPECT_TRUE(IsPlainValueMessage(WM_KEYDOWN, 0x1C0001));
    for (UINT pointerMessage : std::initializer_list<UINT>{WM_SETTEXT, WM_GETTEXT, WM_CREATE, WM_DRAWITEM, WM_NOTIFY, WM_WINDOWPOSCHANGED,
                                static_cast<UINT>(WM_USER), static_cast<UINT>(WM_USER + 1)})
        EXPECT_FALSE(IsPlainValueMessage(pointerMessage, 0)) << pointerMessage;
}

}  // namespace
