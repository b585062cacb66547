// The enrolment record built with each sender's options, against bytes worked out by hand.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "config/program_folder.h"
#include "data/enroll_record_builder.h"
#include "data/user_table.h"
#include "testing/program_state_reset.h"

namespace {

using enrolment::Build;
using enrolment::FingerRead;
using TemplateFile::ReadStatus;

// Writes the bytes from `from` up to but not including `to` as hex, with a space after every
// fourth. Bytes appear in storage order, so a 32-bit word shows its low byte first: 258, which is
// 0x0102, reads "02010000".
std::string Hex(const enrolment::EnrollRecord& r, size_t from, size_t to) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = from; i < to; ++i) {
        // Groups are counted from the start of the slice and not from byte 0, so a slice from any
        // offset begins with a full group.
        if (i != from && (i - from) % 4 == 0) out += ' ';
        out += digits[r.bytes()[i] >> 4];
        out += digits[r.bytes()[i] & 15];
    }
    return out;
}

// Each test gets its own temporary program folder, so the template files that Build looks for are
// only those the test has written.
class EnrollRecordBuilder : public ::testing::Test {
  protected:
    void SetUp() override {
        managertest::ResetProgramState();
        ASSERT_TRUE(folder.isValid());
        ProgramFolder::Set(folder.path());
    }
    // The first finger's template file of user 42 holding `bytes`.
    void FirstFinger(const QByteArray& bytes) {
        // The path comes from the same function the program uses, so the folder layout is not
        // repeated here. A failed ASSERT in this helper leaves only the helper, and the calling
        // test goes on.
        const auto path = TemplateFile::TemplateFilePath(folder.path().toStdString(),
                                                         TemplateFile::Finger::First, "00000042");
        ASSERT_TRUE(path);
        std::filesystem::create_directories(path->parent_path());
        QFile f(QString::fromStdString(path->string()));
        // Opening for writing cuts an existing file to nothing, so each call replaces the file of
        // the case before. The file is closed when f goes out of scope, which puts all bytes on
        // disk before Build reads them.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir folder;
};

TEST_F(EnrollRecordBuilder, CardWordsAndInfo) {
    struct Case {
        const char* what;
        enrolment::Options options;
        const char* head;  // bytes 0 to 32: temporary ID, card flag, fingers, manager, card
        bool cardLeftOut;
    };
    // Each head is eight words of four bytes. In the last case word 4 is the temporary ID number,
    // 258 as "02010000". Without a card, word 1 is 0 and word 7 holds "01000000"; with the
    // six-byte card, word 1 is 1 and words 6 and 7 hold the card.
    const Case cases[] = {
        {"no card: the no-card bytes",
         {},
         "00000000 00000000 00000000 00000000 00000000 00000000 00000000 01000000",
         false},
        {"a six-byte card, the rest of its field zero",
         {.card = enrolment::Card{0, "1", "1"}},
         "00000000 01000000 00000000 00000000 00000000 00000000 01000100 00000000",
         false},
        {"a card the type cannot carry goes as no card",
         {.card = enrolment::Card{0, "", "1"}},
         "00000000 00000000 00000000 00000000 00000000 00000000 00000000 01000000",
         true},
        {"manager and temporary ID",
         {.manager = true, .temp_id = 1, .temp_id_number = 258},
         "01000000 00000000 00000000 00000000 02010000 01000000 00000000 01000000",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const enrolment::Built built = Build(c.options);
        EXPECT_EQ(Hex(built.record, 0, 32), c.head);
        // Only a card that was asked for and could not be carried is reported. Having no card at
        // all is not an omission, so the first case expects nothing here although its bytes are
        // the same as the third's.
        EXPECT_EQ(built.card_left_out.has_value(), c.cardLeftOut);
        // Everything from byte 32 on has to equal a fresh record, so no card or manager option
        // spills into the finger blocks.
        EXPECT_EQ(Hex(built.record, 32, enrolment::kEnrollBytes),
                  Hex(enrolment::EnrollRecord{}, 32, enrolment::kEnrollBytes))
            << "no finger";
    }
    // Four different values show that the info integers keep both their order and their value.
    const enrolment::Built info = Build({.info = {1, 2, 3, 72}});
    EXPECT_EQ(info.info.ints, (std::array<int32_t, device::kUserInfoInts>{1, 2, 3, 72}));
}

TEST_F(EnrollRecordBuilder, FingerReadRules) {
    // The two files differ in length, and the length tells a full record from a bare template. The
    // fill bytes 07 and 05 show later which one reached the record.
    QByteArray record(TemplateFile::kRecordSize, '\x07');  // a record with no magic
    QByteArray bare(TemplateFile::kTemplateSize, '\x05');
    struct Case {
        const char* what;
        QByteArray file;
        FingerRead read;
        int flag;
        std::optional<ReadStatus> leftOut;
    };
    // Checked and Raw part only over a full record without the magic: Checked leaves the finger
    // out, Raw sends it. A wrong length is refused in both, and a bare template is taken in both.
    const Case cases[] = {
        {"bare template, checked", bare, FingerRead::Checked, 1, {}},
        {"bare template, raw", bare, FingerRead::Raw, 1, {}},
        {"record without magic, checked", record, FingerRead::Checked, 0, ReadStatus::BadMagic},
        {"record without magic, raw: sent as it stands", record, FingerRead::Raw, 1, {}},
        {"bad length, checked", QByteArray(100, '\x01'), FingerRead::Checked, 0,
         ReadStatus::BadLength},
        {"bad length, raw", QByteArray(100, '\x01'), FingerRead::Raw, 0, ReadStatus::BadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirstFinger(c.file);
        const enrolment::Built built = Build({.fingers = c.read, .user_id = "00000042"});
        EXPECT_EQ(built.record.Word(enrolment::kFirstFingerFlag), c.flag);
        EXPECT_EQ(built.record.Word(enrolment::kSecondFingerFlag), 0);  // no file: not reported
        // This is an ASSERT because the next lines index the list, which would be out of range if
        // it were empty.
        ASSERT_EQ(built.fingers_left_out.size(), c.leftOut ? 1u : 0u);
        if (c.leftOut) {
            EXPECT_EQ(built.fingers_left_out[0].status, *c.leftOut);
        }
        // A bare template goes behind the record's magic; a record as it stands.
        const size_t from = c.file.size() == static_cast<int>(TemplateFile::kTemplateSize)
                                ? enrolment::kFirstFingerBlock + TemplateFile::kTemplateOffset
                                : enrolment::kFirstFingerBlock;
        // The bytes are compared only when the finger was taken. A finger left out has no block to
        // look at.
        if (c.flag == 1) {
            EXPECT_EQ(Hex(built.record, from, from + 4),
                      c.file.size() == static_cast<int>(TemplateFile::kTemplateSize) ? "05050505"
                                                                                     : "07070707");
        }
    }
    // Without the option no file is read.
    EXPECT_EQ(Build({.user_id = "00000042"}).record.Word(enrolment::kFirstFingerFlag), 0);
}

TEST_F(EnrollRecordBuilder, UserTableRules) {
    members::UserTable& t = members::Users();
    // Room is made before any field is set. The table is used from index 1, so entry 1 is the
    // first user.
    t.Reserve(1);
    t.UserTableCount = 1;
    // The class carries two things: 128 marks a manager and the lower seven bits go into the info.
    // 200.6 rounds to 201, which is 128 + 73, so the user is a manager with info value 73.
    t.UserClass[1] = "200.6";
    t.TimeZoneNo1[1] = "3";
    t.TimeZoneNo2[1] = "4";
    t.UserMode[1] = "2";
    t.TempId[1] = "1";
    t.TempIdNumber[1] = "9";
    t.CardType[1] = "0";
    t.CardID[1] = "1";
    t.FacilityCode[1] = "";

    const auto rounded = enrolment::FromUserTable(1, "00000042", {});
    ASSERT_TRUE(rounded);
    EXPECT_TRUE(rounded->manager);  // 201
    EXPECT_EQ(rounded->info, (std::array<int32_t, device::kUserInfoInts>{3, 4, 2, 201 & 127}));
    EXPECT_EQ(rounded->temp_id, 1);
    EXPECT_EQ(rounded->temp_id_number, 9);
    ASSERT_TRUE(rounded->card);  // a card ID is enough
    EXPECT_EQ(rounded->card->facility, "");

    // These rules are stricter than the defaults on two points: the class must be a whole number,
    // and a card needs a facility code as well as an ID. They also read fingers raw and ignore the
    // temporary ID.
    const enrolment::TableRules screen{.user_class = enrolment::ClassRule::Whole,
                                       .card = enrolment::CardRule::WithCardIDAndFacility,
                                       .fingers = FingerRead::Raw,
                                       .temp_id = false};
    EXPECT_FALSE(enrolment::FromUserTable(1, "00000042", screen)) << "200.6 is not whole";
    // Spaces around the number are accepted even under the whole-number rule. 200 is 128 + 72, so
    // the info value is 72.
    t.UserClass[1] = " 200 ";
    const auto whole = enrolment::FromUserTable(1, "00000042", screen);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->info[3], 200 & 127);
    // The table still holds temporary ID 1. The 0 comes from the rule that leaves it out.
    EXPECT_EQ(whole->temp_id, 0);
    EXPECT_FALSE(whole->card) << "no facility code";
    EXPECT_EQ(whole->fingers, FingerRead::Raw);

    t.UserClass[1] = "40000";  // beyond 16 bits: 0 when rounded
    EXPECT_FALSE(enrolment::FromUserTable(1, "00000042", {})->manager);
}

}  // namespace
