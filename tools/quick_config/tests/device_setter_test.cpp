// The setting and master-card operations over the real link against the fake terminal.
#include "device_setter.h"

#include <gtest/gtest.h>

#include <functional>

#include "master_card_setter.h"
#include "quick_terminal.h"

namespace zentrim {
namespace {

// One message line, with the value put in unescaped. It adds twice the tag length plus 7 to the
// value: "REQUEST" with "GetVolume" gives 14 + 7 + 9 = 30 bytes.
std::string Element(const std::string& tag, const std::string& value) {
    return "<" + tag + ">" + value + "</" + tag + ">\r\n";
}

// Each test gets a new fixture with cards already aimed at the terminal. The status starts as
// "before", so a test can tell an untouched status from a written one.
class DeviceSetterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a port there is nothing to connect to, so the test stops here instead of failing
        // later in each operation.
        ASSERT_NE(t.port, 0);
        t.Aim(cards);
    }
    // A new setter for the same terminal, taken from the record in cards, so that no message is
    // left over from an earlier case.
    CDeviceSetter Fresh() const { return CDeviceSetter(cards.Record()); }
    std::string LastRequest() const {
        const auto all = t.device.XmlRequests();
        // With no request received, back() would be undefined, so an empty text stands in and the
        // search for an element simply fails.
        return all.empty() ? "" : all.back();
    }
    QuickTerminal t;
    CMasterCardSetter cards;
    std::string status = "before";
};

// Uses no fixture because each case needs a terminal with its own machine ID, whose digits change
// the request length.
TEST(XmlRequest, LengthsAreTheHandCounts) {
    // "<REQUEST>GetVolume</REQUEST>\r\n" 30 + "<MSGTYPE>request</MSGTYPE>\r\n" 28 +
    // "<MachineID>1</MachineID>\r\n" 26 = 84; machine 12 gives 85, sent with its zero as 86.
    struct Case {
        uint16_t id;
        size_t length;
        // Bytes expected on the link. The even length 84 goes out unchanged; the odd 85 takes its
        // zero byte along.
        uint32_t sent;
    };
    for (const auto& [id, length, sent] : {Case{1, 84, 84}, Case{12, 85, 86}}) {
        SCOPED_TRACE(id);
        QuickTerminal t(id);
        CDeviceSetter setter;
        t.Aim(setter);
        t.settings.SetValue("Volume", "6");
        int32_t volume = 0;
        std::string status;
        ASSERT_EQ(setter.GetVolume(volume, status), 1) << status;
        EXPECT_EQ(volume, 6);
        const std::string text =
            "<REQUEST>GetVolume</REQUEST>\r\n<MSGTYPE>request</MSGTYPE>\r\n"
            "<MachineID>" +
            std::to_string(id) + "</MachineID>\r\n";
        ASSERT_EQ(text.size(), length);
        EXPECT_EQ(t.device.XmlRequests().back(), text);
        // The length announced in the command's p32 and the bytes that really arrive are gathered
        // separately, because both must equal the expected count. Data sizes are summed, so the
        // check holds even if the request comes in several pieces.
        size_t announced = 0, data = 0;
        for (const auto& e : t.terminal.Events()) {
            if (e.kind == fake::Event::CommandReceived && e.cmd.code == 0x0200)
                announced = e.cmd.p32;
            if (e.kind == fake::Event::DataReceived) data += e.size;
        }
        EXPECT_EQ(announced, sent);
        EXPECT_EQ(data, sent);
    }
}

// Runs each get and set operation once against the fake terminal's settings. Gets are checked
// through a, b and c, sets through the stored text, and both through the exact status and the
// request name.
TEST_F(DeviceSetterTest, EverySettingOperation) {
    struct Case {
        const char* name;
        std::function<int(CDeviceSetter&, std::string&)> run;
        // Compared letter for letter, since the wording is not uniform: one text has "DoorOpenTime
        // succeeded.", another "doorOpenTime succeeded.", and the card encoding ones have a
        // capital "Succeeded."
        const char* status;
        std::function<void()> check;
    };
    int32_t a = 0, b = 0, c = 0;
    const auto is = [&](const std::string& key, const std::string& text) {
        EXPECT_EQ(t.settings.Value(key), text) << key;
    };
    // Volume is not preset, so its read is expected to give 0. The other values differ from the
    // ones the set operations write later, so a set that did nothing would be noticed.
    t.settings.SetValue("CardEncoding", "150");
    t.settings.SetValue("DoorOpenTime", "12");
    t.settings.SetValue("Protocol", "4");
    t.settings.SetValue("WiegandFormat", "8");
    t.settings.SetValue("Server.IPAddress", "-1062731296");
    t.settings.SetValue("Server.Port", "5060");
    t.settings.SetValue("Server.PrinterIPAddress", "167772167");
    t.settings.SetValue("Fp.IPAddress", "167772169");
    t.settings.SetValue("Fp.Port", "7001");
    const Case cases[] = {
        {"GetCardEncoding", [&](auto& s, auto& st) { return s.GetCardEncoding(a, st); },
         "Getting CardEncoding Succeeded.", [&] { EXPECT_EQ(a, 150); }},
        {"SetCardEncoding", [&](auto& s, auto& st) { return s.SetCardEncoding(200, st); },
         "Setting CardEncoding Succeeded.", [&] { is("CardEncoding", "200"); }},
        {"GetDoorOpenTime", [&](auto& s, auto& st) { return s.GetDoorOpenTime(a, st); },
         "Getting DoorOpenTime succeeded.", [&] { EXPECT_EQ(a, 12); }},
        {"SetDoorOpenTime", [&](auto& s, auto& st) { return s.SetDoorOpenTime(150, st); },
         "Setting doorOpenTime succeeded.", [&] { is("DoorOpenTime", "150"); }},
        {"GetPrinterProtocol", [&](auto& s, auto& st) { return s.GetPrinterProtocol(a, st); },
         "Getting printer protocol succeeded.", [&] { EXPECT_EQ(a, 4); }},
        {"SetPrinterProtocol", [&](auto& s, auto& st) { return s.SetPrinterProtocol(6, st); },
         "Setting printer protocol succeeded.", [&] { is("Protocol", "6"); }},
        {"GetVolume", [&](auto& s, auto& st) { return s.GetVolume(a, st); },
         "Getting volume succeeded.", [&] { EXPECT_EQ(a, 0); }},
        {"SetVolume", [&](auto& s, auto& st) { return s.SetVolume(7, st); },
         "Setting volume succeeded.", [&] { is("Volume", "7"); }},
        {"GetWiegandFormat", [&](auto& s, auto& st) { return s.GetWiegandFormat(a, st); },
         "Getting WiegandFormat succeeded.", [&] { EXPECT_EQ(a, 8); }},
        {"SetWiegandFormat", [&](auto& s, auto& st) { return s.SetWiegandFormat(1, st); },
         "Setting WiegandFormat succeeded.", [&] { is("WiegandFormat", "1"); }},
        {"GetServerInformation",
         [&](auto& s, auto& st) { return s.GetServerInformation(a, b, c, st); },
         "Getting server information succeeded.",
         [&] {
             EXPECT_EQ(static_cast<uint32_t>(a), 0xC0A801E0u);  // 192.168.1.224
             EXPECT_EQ(b, 5060);
             EXPECT_EQ(c, 0x0A000007);
         }},
        {"SetServerInformation",
         [&](auto& s, auto& st) {
             // The operation takes addresses as int32_t, so one with the top bit set needs the
             // cast and must arrive as the negative text checked below.
             return s.SetServerInformation(static_cast<int32_t>(0xC0A801E0), 5005, 0x0A000001, st);
         },
         "Setting server information succeeded.",
         [&] {
             is("Server.IPAddress", "-1062731296");
             is("Server.Port", "5005");
             is("Server.PrinterIPAddress", "167772161");
         }},
        {"GetFpServerInformation",
         [&](auto& s, auto& st) { return s.GetFpServerInformation(a, b, st); },
         "Getting Fp server information succeeded.",
         [&] {
             EXPECT_EQ(a, 0x0A000009);
             EXPECT_EQ(b, 7001);
         }},
        {"SetFpServerInformation",
         [&](auto& s, auto& st) { return s.SetFpServerInformation(0x7F000001, 9000, st); },
         "Setting Fp server information succeeded.",
         [&] {
             is("Fp.IPAddress", "2130706433");
             is("Fp.Port", "9000");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A value none of the gets expects, so an output that was never written cannot pass for a
        // result.
        a = b = c = -99;
        CDeviceSetter setter = Fresh();
        std::string st;
        EXPECT_EQ(k.run(setter, st), 1);
        EXPECT_EQ(st, k.status);
        k.check();
        // The case name doubles as the request name the terminal must have received.
        EXPECT_NE(LastRequest().find(Element("REQUEST", k.name)), std::string::npos);
    }
}

// Replaces the terminal's answer with a raw one per case. A get needs all its elements, a set
// fails with the terminal's own message, and a set answered without a message counts as done.
TEST_F(DeviceSetterTest, RepliesThatFail) {
    struct Case {
        const char* name;
        std::string reply;  // after the three header elements
        std::function<int(CDeviceSetter&, std::string&)> run;
        int result;
        const char* status;
    };
    int32_t value = 41;
    const Case cases[] = {
        {"get without its element", Element("ErrorMessage", "Success"),
         [&](auto& s, auto& st) { return s.GetVolume(value, st); }, 0,
         "Failed while getting volume."},
        {"get with one of three missing", Element("IPAddress", "1") + Element("Port", "2"),
         [&](auto& s, auto& st) { return s.GetServerInformation(value, value, value, st); }, 0,
         "Failed while getting server information"},
        {"set refused by the terminal", Element("ErrorMessage", "Busy"),
         [&](auto& s, auto& st) { return s.SetVolume(3, st); }, 0, "Busy"},
        {"set answered without a message", "",
         [&](auto& s, auto& st) { return s.SetVolume(3, st); }, 1, "Setting volume succeeded."},
        {"reply of 2100 bytes", Element("Volume", "1") + std::string(2060, ' '),
         [&](auto& s, auto& st) { return s.GetVolume(value, st); }, 0,
         "Failed while getting volume."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.settings.SetRawAnswer([&](const std::string&) {
            return std::optional<std::string>(Element("REQUEST", "X") + c.reply);
        });
        // Restored for each case, so the check for 41 at the end does not depend on the case
        // before.
        value = 41;
        CDeviceSetter setter = Fresh();
        std::string st = "before";
        EXPECT_EQ(c.run(setter, st), c.result);
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(value, 41);  // a failed read leaves the caller's value
    }
}

TEST_F(DeviceSetterTest, ReplyOfTheLongestLengthIsRead) {
    // 2047 bytes and the zero byte written after them fill the message exactly.
    const std::string head = Element("Volume", "5");
    // The element takes 20 bytes, so 2027 spaces bring the reply to 2047; the trailing spaces must
    // not disturb the parsing.
    t.settings.SetRawAnswer([&](const std::string&) {
        return std::optional<std::string>(head + std::string(2047 - head.size(), ' '));
    });
    CDeviceSetter setter = Fresh();
    int32_t value = 0;
    EXPECT_EQ(setter.GetVolume(value, status), 1);
    EXPECT_EQ(value, 5);
}

// The address and port are those of the running terminal, so only the machine ID can be what
// prevents the connection.
TEST_F(DeviceSetterTest, MachineIdZeroNeverConnects) {
    CMasterCardSetter none;
    none.Init(nullptr, 0, kLoopback, t.port);
    int32_t value = 0;
    uint32_t w0 = 0, w1 = 0;
    // Shares the record with machine ID 0, so the plain settings are tried under the same
    // condition as the card operations.
    CDeviceSetter setter(none.Record());
    // The WAV path does not exist, yet the expected status is the connection failure: the
    // connection is checked before a missing file is reported.
    const std::function<int()> operations[] = {
        [&] { return setter.GetVolume(value, status); },
        [&] { return setter.SetDoorOpenTime(3, status); },
        [&] { return none.GetAllMasterCards(status); },
        [&] { return none.DeleteAllMasterCards(status); },
        [&] { return none.ReadCard(w0, w1, status); },
        [&] { return setter.WriteWavResource("/nonexistent", status, nullptr); },
    };
    for (const auto& op : operations) {
        // The operations share one status, so it is reset to show that each of them writes the
        // text itself.
        status = "before";
        EXPECT_EQ(op(), 0);
        EXPECT_EQ(status, "Failed to connect to device");
    }
    // Counted at the terminal, which proves that no attempt reached it, not merely that the calls
    // returned 0.
    EXPECT_EQ(t.terminal.Connections(), 0);
}

// Spoils one frame of the exchange per case. Whatever the fault, the read must end with the same
// status, keep the caller's value and leave the terminal usable for the next connection.
TEST_F(DeviceSetterTest, LinkFaultsFailTheExchange) {
    // The frames the terminal sends: login acknowledgement and result, then the command's
    // acknowledgement, three results and the reply data.
    struct Case {
        const char* name;
        // Counted from 0 in the order above: login takes 0 and 1, the command's acknowledgement 2,
        // the three results 3 to 5, and the reply data 6.
        size_t frame;
        fake::Fault fault;
    };
    const Case cases[] = {
        {"first result closed", 3, fake::Fault::Close},
        {"second result corrupted", 4, fake::Fault::WrongSum},
        {"length result truncated", 5, fake::Fault::Truncate},
        {"reply dropped", 6, fake::Fault::Drop},
        {"reply under another id", 6, fake::Fault::OtherId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each queued entry applies to one frame, so as many None entries as there are earlier
        // frames let those pass. For "reply dropped" six go through and the seventh is lost.
        for (size_t i = 0; i < c.frame; ++i) t.terminal.InjectFault({fake::Fault::None, 0});
        t.terminal.InjectFault({c.fault, 0});
        CDeviceSetter setter = Fresh();
        int32_t value = 41;
        std::string st;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(setter.GetVolume(value, st), 0);
        EXPECT_EQ(st, "Failed while getting volume.");
        EXPECT_EQ(value, 41);
        // A lost frame must end in a timeout rather than an endless wait; 25 s is the upper limit
        // accepted here.
        EXPECT_LT(MsSince(start), 25000);
        t.terminal.InjectFault({fake::Fault::None, 0});  // nothing left queued
        // The next operation works on a fresh connection.
        t.terminal.ClearEvents();
        EXPECT_EQ(Fresh().GetVolume(value, st), 1) << st;
    }
}

// One sequence in which each step builds on the list left by the one before: read two cards, add,
// be refused, add a twin, delete, delete all, then read a presented card.
TEST_F(DeviceSetterTest, MasterCardList) {
    t.settings.SetCards({{0, "Front", 11, 0}, {1, "Back", 4294967295u, 2}});
    ASSERT_EQ(cards.GetAllMasterCards(status), 1);
    EXPECT_EQ(status, "GetAllMasterCards : Success");
    ASSERT_EQ(cards.GetCards().size(), 2u);
    EXPECT_EQ(CardNameText(cards.GetCards()[0]), "Front");
    EXPECT_EQ(cards.GetCards()[1].CardNo0, 4294967295u);  // travels as "-1"
    EXPECT_NE(LastRequest().find(Element("REQUEST", "GetAllMasterCards")), std::string::npos);

    MasterCard card;
    card.CardType = 1;
    // The angle brackets would break the message if sent as they are, so the request must carry
    // them as &lt; and &gt;.
    card.CardName = CardNameFromUtf8("Side <door>");
    card.CardNo0 = 77;
    card.CardNo1 = 1;
    ASSERT_EQ(cards.AddMasterCard(card, status), 1);
    EXPECT_EQ(status, "AddMasterCard : Success");
    EXPECT_NE(LastRequest().find("<CardType>1</CardType>\r\n<CardNo0>77</CardNo0>\r\n"
                                 "<CardNo1>1</CardNo1>\r\n<CardName>Side &lt;door&gt;</CardName>"),
              std::string::npos);
    EXPECT_EQ(cards.GetCards().size(), 3u);
    // The fake terminal keeps the name as it was sent, with the escapes still in it.
    EXPECT_EQ(t.settings.Cards().back().name, "Side &lt;door&gt;");

    // Refuses one operation only; the add of the twin below succeeds again.
    t.settings.SetNextError("Memory full");
    EXPECT_EQ(cards.AddMasterCard(card, status), 0);
    EXPECT_EQ(status, "Memory full");
    // A refused card must not enter the list, or the list would differ from the terminal's.
    EXPECT_EQ(cards.GetCards().size(), 3u);

    // Two list entries with one number: the first goes.
    MasterCard twin = card;
    // Only the type differs, which makes it possible to see below which of the two entries was
    // removed.
    twin.CardType = 0;
    ASSERT_EQ(cards.AddMasterCard(twin, status), 1);
    ASSERT_EQ(cards.DeleteMasterCard(card, status), 1);
    EXPECT_EQ(status, "DeleteMasterCard : Success");
    ASSERT_EQ(cards.GetCards().size(), 3u);
    // The list had four entries and index 2 held the type 1 card; once that is gone the twin has
    // moved into its place.
    EXPECT_EQ(cards.GetCards()[2].CardType, 0);

    ASSERT_EQ(cards.DeleteAllMasterCards(status), 1);
    EXPECT_TRUE(cards.GetCards().empty());
    EXPECT_TRUE(t.settings.Cards().empty());

    // The top bit is set, so the word travels as -559038737 and has to come back as the same
    // unsigned value.
    t.settings.SetPresentedCard(0xDEADBEEF, 5);
    uint32_t w0 = 0, w1 = 0;
    status = "kept";
    ASSERT_EQ(cards.ReadCard(w0, w1, status), 1);
    EXPECT_EQ(w0, 0xDEADBEEFu);
    EXPECT_EQ(w1, 5u);
    EXPECT_EQ(status, "kept");
}

// Feeds raw list replies to the same setter, case after case, so a list left over from an earlier
// case would show up as a wrong size.
TEST_F(DeviceSetterTest, MasterCardRepliesOutOfTheOrdinary) {
    const std::string ok =
        Element("REQUEST", "GetAllMasterCards") + Element("ErrorMessage", "Success");
    const auto card = [](int i, const std::string& type, const std::string& no0,
                         const std::string& no1) {
        const std::string n = std::to_string(i);
        std::string out = Element("CardType" + n, type) + Element("CardNo" + n + "_0", no0);
        // An empty second word leaves the whole element out, which is how the incomplete card is
        // made.
        if (!no1.empty()) out += Element("CardNo" + n + "_1", no1);
        return out + Element("CardName" + n, "C" + n);
    };
    struct Case {
        const char* name;
        std::string reply;
        int result;
        const char* status;
        // The list expected afterwards, also on failure: cards before the incomplete one remain.
        std::vector<std::pair<int32_t, uint32_t>> cards;  // type, first word
    };
    // Types are limited to 0 and 1, so 7 is listed as 1 and -3 as 0. In the refused case the
    // terminal's "Locked" is not passed on; the fixed text replaces it.
    const Case cases[] = {
        {"count 0", ok + Element("Count", "0"), 1, "GetAllMasterCards : Success", {}},
        {"types limited",
         ok + Element("Count", "2") + card(0, "7", "1", "0") + card(1, "-3", "-1", "0"),
         1,
         "GetAllMasterCards : Success",
         {{1, 1}, {0, 4294967295u}}},
        {"third card lacks a word",
         ok + Element("Count", "3") + card(0, "0", "1", "0") + card(1, "1", "2", "0") +
             card(2, "0", "3", ""),
         0,
         "Failed while analyzing master cards",
         {{0, 1}, {1, 2}}},
        {"no count", ok, 0, "Failed while reading all master cards", {}},
        {"refused",
         Element("ErrorMessage", "Locked") + Element("Count", "0"),
         0,
         "Failed while reading all master cards",
         {}},
        {"empty reply", "", 0, "Failed while reading all master cards", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.settings.SetRawAnswer(
            [&](const std::string&) { return std::optional<std::string>(c.reply); });
        status = "before";
        EXPECT_EQ(cards.GetAllMasterCards(status), c.result);
        EXPECT_EQ(status, c.status);
        // Must hold before the loop, which indexes the setter's list by the expected one.
        ASSERT_EQ(cards.GetCards().size(), c.cards.size());
        for (size_t i = 0; i < c.cards.size(); ++i) {
            EXPECT_EQ(cards.GetCards()[i].CardType, c.cards[i].first);
            EXPECT_EQ(cards.GetCards()[i].CardNo0, c.cards[i].second);
        }
    }
    // A card operation answered without "ErrorMessage" keeps the status and the list.
    t.settings.SetRawAnswer([](const std::string&) { return std::optional<std::string>(""); });
    status = "before";
    // Differs from SetVolume, which takes a reply without a message as success.
    EXPECT_EQ(cards.DeleteAllMasterCards(status), 0);
    EXPECT_EQ(status, "before");
}

TEST(CardName, CutAtACharacterBoundaryInTheCodePage) {
    ::setenv("QZ_SDK_CODEPAGE", "CP949", 1);
    // Thirty Hangul syllables are 60 bytes in CP949: 17 whole ones fit in 35.
    std::string name;
    for (int i = 0; i < 30; ++i) name += "가";
    const auto cut = CardNameFromUtf8(name);
    EXPECT_EQ(strnlen(cut.data(), cut.size()), 34u);
    MasterCard card;
    card.CardName = cut;
    std::string back;
    // Converting back must give whole syllables only; half of a two-byte character at the cut
    // would show here.
    for (int i = 0; i < 17; ++i) back += "가";
    EXPECT_EQ(CardNameText(card), back);
    // An ASCII letter then fills byte 35.
    const auto mixed = CardNameFromUtf8("a" + name);
    EXPECT_EQ(strnlen(mixed.data(), mixed.size()), 35u);
    ::unsetenv("QZ_SDK_CODEPAGE");
    // Plain ASCII is cut by the same limit: 40 letters leave 35 and the zero byte.
    EXPECT_EQ(strnlen(CardNameFromUtf8(std::string(40, 'x')).data(), 36), 35u);
}

TEST(XmlMessage, CapacityIsTheToolsOwn) {
    CXmlBuffer message;
    EXPECT_EQ(message.AddInt("A", 1), 0);  // nothing fits before the first reset
    message.Reset();
    EXPECT_EQ(message.AddString("A", std::string(2031, 'x')), 1);  // 2031 + 9 + zero = 2041
    // This element needs 13 bytes, and 2040 + 13 + 1 is over the 2048 available. The refused add
    // must leave the length as it was.
    EXPECT_EQ(message.AddString("B", "1234"), 0);
    EXPECT_EQ(message.GetLength(), 2040u);
    message.Reset();
    EXPECT_EQ(message.AddString("Name", "a<b>"), 1);
    EXPECT_EQ(message.GetText(), "<Name>a&lt;b&gt;</Name>\r\n");
    std::string out;
    // The limit counts the zero byte and applies after the escapes are resolved, so 3 leaves two
    // characters of "a<b>".
    EXPECT_EQ(message.ParseString("Name", out, 3), 1);
    EXPECT_EQ(out, "a<");
    int32_t v = 9;
    // A missing element returns 0 and leaves the caller's variable alone, which the failing gets
    // above rely on.
    EXPECT_EQ(message.ParseInt("Missing", v), 0);
    EXPECT_EQ(v, 9);
}

}  // namespace
}  // namespace zentrim
