// The door-open request's fields, replies and lines, worked out by hand from the protocol.
#include <gtest/gtest.h>

#include "integration/kiosk_request.h"

namespace {

using namespace kiosk;

TEST(KioskRequest, FieldsOfARequest) {
    struct Case {
        const char* text;
        int32_t terminal;
        bool open;
        int32_t user;
    };
    const Case cases[] = {
        {"X|3|127.0.0.1|30512|1|Visitor", 3, true, 30512},
        {"X|3|127.0.0.1|30512|0|Visitor", 3, false, 30512},
        {"X|003|127.0.0.1|30512|2|Visitor", 3, false, 30512},
        {"X|400|127.0.0.1|30512| 1 |Visitor|more|fields", 400, true, 30512},
        // Outside the decoder's range, or not a whole number: never acted on.
        {"X|0|127.0.0.1|30512|1|Visitor", 0, true, 30512},
        {"X|401|127.0.0.1|30512|1|Visitor", 0, true, 30512},
        {"X|3a|127.0.0.1|30512|1|Visitor", 0, true, 30512},
        {"X|2.5|127.0.0.1|30512|1|Visitor", 0, true, 30512},
        {"X||127.0.0.1|30512|1|Visitor", 0, true, 30512},
        // A card that is not a whole number is user 0.
        {"X|3|127.0.0.1|12ab|1|Visitor", 3, true, 0},
        {"X|3|127.0.0.1|99999999999|1|Visitor", 3, true, 0},
        {"X|3|127.0.0.1|30512|yes|Visitor", 3, false, 30512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KioskRequest r = ParseRequest(QString::fromLatin1(c.text).split(u'|'));
        EXPECT_EQ(r.terminal, c.terminal);
        EXPECT_EQ(r.open, c.open);
        EXPECT_EQ(r.user, c.user);
    }
}

// A field ends at its first line end and keeps no control character: the lists show one line
// per request and the database stores no forged lines.
TEST(KioskRequest, FieldsKeepNoLineEndsOrControlCharacters) {
    const struct {
        const char* text;
        const char* name;
        const char* card;
    } cases[] = {
        {"X|3|1.2.3.4|30512|1|Visitor\r\nforged\r\n\x01\x02", "Visitor", "30512"},
        {"X|3|1.2.3.4|30512|1|Visitor\nforged", "Visitor", "30512"},
        {"X|3|1.2.3.4|30512|1|Vis\x01it\x7Fo\tr\x1B", "Visitor", "30512"},
        {"X|3|1.2.3.4|305\r12|1|Visitor", "Visitor", "305"},
        {"X|3|1.2.3.4|30512|1|\r\nforged", "", "30512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const KioskRequest r = ParseRequest(QString::fromLatin1(c.text).split(u'|'));
        EXPECT_EQ(r.name, QLatin1String(c.name));
        EXPECT_EQ(r.card, QLatin1String(c.card));
    }
    // Other scripts stay as they are.
    EXPECT_EQ(ParseRequest(QStringLiteral("X|3|1.2.3.4|1|1|방문객\x85").split(u'|')).name,
              QStringLiteral("방문객"));
}

TEST(KioskRequest, RepliesAndLine) {
    EXPECT_EQ(HandledReply(true, QStringLiteral("30512")), QStringLiteral("1|30512"));
    EXPECT_EQ(HandledReply(false, QStringLiteral("30512")), QStringLiteral("0|30512"));
    EXPECT_EQ(RefusalReply(QStringLiteral("3"), QStringLiteral("127.0.0.1")),
              QStringLiteral("003 / 127.0.0.1 <- Unregistered terminal number"));
    EXPECT_EQ(RefusalReply(QStringLiteral("1234"), QStringLiteral("h")),
              QStringLiteral("234 / h <- Unregistered terminal number"));
    const KioskRequest r =
        ParseRequest(QStringLiteral("X|3|127.0.0.1|30512|1|Visitor").split(u'|'));
    EXPECT_EQ(
        RequestLine(QStringLiteral("2024-05-06"), QStringLiteral("08:50:12"), r,
                    QStringLiteral("문열기 ")),
        QStringLiteral("2024-05-06 08:50:12  3  127.0.0.1  5005  30512  1  Visitor  문열기 "));
}

TEST(KioskRequest, OnlyDottedAddressesArePinged) {
    for (const char* yes : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.1.2.003"})
        EXPECT_TRUE(IsDottedIPv4(QLatin1String(yes))) << yes;
    for (const char* no : {"", "localhost", "256.0.0.1", "1.2.3", "1.2.3.4.5", " 1.2.3.4",
                           "1.2.3.4 ", "::1", "1.2.3.4444", "-1.2.3.4"})
        EXPECT_FALSE(IsDottedIPv4(QLatin1String(no))) << no;
}

TEST(KioskRequest, LegacyCodePage) {
    // "문" in CP949 is B9 AE.
    EXPECT_EQ(DecodeRequest(QByteArray("\xB9\xAE|1")), QStringLiteral("문|1"));
    EXPECT_EQ(EncodeReply(QStringLiteral("1|문")), QByteArray("1|\xB9\xAE"));
    // A byte the code page does not take still arrives as a character.
    EXPECT_EQ(DecodeRequest(QByteArray("a\xFF")).size(), 2);
}

}  // namespace
