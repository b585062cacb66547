// Profile files: the written form, the round trip and how loading treats what it finds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "address_space_cap.h"
#include "cvmsetprofile.h"

namespace {

// Each test gets a fresh fixture with its own folder, so the default name p.txt never clashes
// between tests. QTemporaryDir removes the folder at the end.
class ProfileFile : public ::testing::Test {
  protected:
    QString Path(const char* name = "p.txt") const { return dir_.filePath(name); }
    // A file that cannot be opened reads as empty, the same as an empty file.
    QByteArray Read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file, so a second Write() leaves nothing of the first. The ASSERT only
    // leaves this helper: the calling test is marked failed but runs on.
    void Write(const QByteArray& bytes, const char* name = "p.txt") const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QTemporaryDir dir_;
};

TEST_F(ProfileFile, DefaultModelMatchesTheGoldenFile) {
    ASSERT_EQ(CVMSetProfile{}.Save(Path()), 1);
    // Compared byte for byte, so any change to a key, the order of lines or a default value must
    // be made in the golden file too. VMSET_TEST_DATA is a string literal joined to the name at
    // compile time.
    EXPECT_EQ(Read(Path()), Read(VMSET_TEST_DATA "/default_profile.txt"));
}

TEST_F(ProfileFile, IsReadableByItsOwnerOnly) {
    // The file exists beforehand and is readable by everyone. Setting the mode only when a file is
    // created would leave it at 0644, so Save() has to tighten an old file as well; the second
    // half covers a new one.
    Write("old");
    ::chmod(Path().toLocal8Bit().constData(), 0644);
    ASSERT_EQ(CVMSetProfile{}.Save(Path()), 1);
    struct stat st {};
    ASSERT_EQ(::stat(Path().toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(CVMSetProfile{}.Save(Path("new.txt")), 1);
    ASSERT_EQ(::stat(Path("new.txt").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileFile, UnopenablePaths) {
    CVMSetProfile p;
    // A value set by hand, to show that a failed Load() leaves the model alone.
    p.machine_id = 9;
    EXPECT_EQ(p.Save(dir_.filePath("no/such/folder/p.txt")), 0);
    EXPECT_EQ(p.Load(dir_.filePath("missing.txt")), 0);
    EXPECT_EQ(p.machine_id, 9);
}

TEST_F(ProfileFile, RoundTripKeepsEveryHeldField) {
    // Build number, firmware version and maximum user count are left at their defaults: they are
    // written but not read back, so setting them here would make the two models differ.
    CVMSetProfile saved;
    saved.machine_id = 200;
    // The largest password that loads: LoadTable shows 100000000 being refused.
    saved.password = 99999999;
    saved.mode = "Serial";
    saved.serial_port = 16;
    saved.baudrate = "9600";
    saved.ip_address = 0x7F000002;
    saved.tcp_port = 65535;
    saved.firmware_path = "/opt/fw/image.bin";
    saved.update_splash = 1;
    saved.splash_path = "/opt/fw/splash.bmp";
    saved.adjust_sensor = 1;
    saved.increase_mac = 1;
    saved.manufacturer = "Maker";
    saved.release_date = "2026.01.15";
    saved.serial_number = "SN-1";
    saved.product_name = "P";
    saved.product_type = "T";
    saved.fp_sensor_type = "HRK563 (WT5182)";
    saved.language = "Language16";
    saved.udisk = "USB Disk";
    saved.machine_id_new = 255;
    saved.baudrate_new = "57600";
    saved.mac_address = "0A-0B-0C-0D-0E-0F";
    saved.ip_address_new = 0x7F000003;
    saved.subnet_mask = 0xFFFF0000;
    saved.gateway = 0x7F000001;
    saved.password_new = 4321;
    saved.use_fp_touch = 1;
    saved.touch_sensor_type = "External";
    ASSERT_EQ(saved.Save(Path()), 1);
    CVMSetProfile loaded;
    ASSERT_EQ(loaded.Load(Path()), 1);
    EXPECT_EQ(loaded, saved);
}

TEST_F(ProfileFile, LoadTable) {
    // Each row is a whole file plus the changes it makes to the expected model. A refused value
    // and a missing key differ: "Communication Password = -1" keeps the earlier 5, so its row puts
    // 5 back, while a file without that key gives 0. An identity text of 33 characters is refused
    // likewise, and the serial number stays at its default.
    struct Case {
        const char* name;
        QByteArray file;
        std::function<void(CVMSetProfile&)> expect;  // changes from a model of 5s and 7s
    } const cases[] = {
        {"no blanks around the sign", "MachineID=8\nMachineID =8\n", [](CVMSetProfile&) {}},
        {"number with a trailing blank", "MachineID = 8 \n",
         [](CVMSetProfile& p) { p.machine_id = 8; }},
        {"text with a trailing blank", "Product Name = VM \n",
         [](CVMSetProfile& p) { p.product_name = "VM "; }},
        {"mode in lower case", "Communication Mode = serial\n",
         [](CVMSetProfile& p) { p.mode = "Serial"; }},
        {"mode table text", "Communication Mode = ethernet\n",
         [](CVMSetProfile& p) { p.mode = "Ethernet"; }},
        {"lower-case MAC kept as written", "MAC Address = 0a-1b-2c-3d-4e-5f\n",
         [](CVMSetProfile& p) { p.mac_address = "0a-1b-2c-3d-4e-5f"; }},
        {"bad MAC", "MAC Address = 0a:1b:2c:3d:4e:5f\n", [](CVMSetProfile&) {}},
        {"negative password refused", "Communication Password = -1\n",
         [](CVMSetProfile& p) { p.password = 5; }},
        {"password above its limit", "Communication Password (New) = 100000000\n",
         [](CVMSetProfile& p) { p.password_new = 7; }},
        {"missing keys read as empty values", "=Connect to a terminal using below settings...\n\n",
         [](CVMSetProfile&) {}},
        {"CRLF lines", "TCP Port = 6000\r\nManufacturer = Maker\r\nLanguage = Language03\r\n",
         [](CVMSetProfile& p) {
             // The carriage return must not end up in the texts: "Maker\r" would differ here, and
             // "Language03\r" would match no list entry.
             p.tcp_port = 6000;
             p.manufacturer = "Maker";
             p.language = "Language03";
         }},
        {"later line wins", "Serial Port = 3\nSerial Port = 4\n",
         [](CVMSetProfile& p) { p.serial_port = 4; }},
        {"serial port out of range", "Serial Port = 17\n", [](CVMSetProfile&) {}},
        {"identity too long", "Serial Number = 123456789012345678901234567890123\n",
         [](CVMSetProfile& p) { p.serial_number = CVMSetProfile{}.serial_number; }},
        {"check reads non-zero as 1",
         "Use FP Touch = 7\nUpdate Splash When \"Batch Factory Set\" = x\n",
         [](CVMSetProfile& p) {
             // A check holds 0 or 1, so the 7 in the file is stored as 1.
             p.use_fp_touch = 1;
             // "x" holds no number and reads as 0, which turns off the check that the starting
             // model has on.
             p.update_splash = 0;
         }},
        {"address with a group above 255", "Gateway = 10.0.0.256\n", [](CVMSetProfile&) {}},
        {"number followed by text", "TCP Port = 80abc\n",
         [](CVMSetProfile& p) { p.tcp_port = 80; }},
        {"list text in the wrong case", "Language = language03\n", [](CVMSetProfile&) {}},
        {"empty port reads as 0", "TCP Port = \n", [](CVMSetProfile& p) { p.tcp_port = 0; }},
        {"empty path clears the earlier one",
         "Firmware Image Path (Used while batch factory set) = \n",
         [](CVMSetProfile& p) { p.firmware_path.clear(); }},
        {"empty values of the other kinds",
         "MachineID = \nCommunication Password = \nCommunication Mode = \nManufacturer = \n"
         "Update Splash When \"Batch Factory Set\" = \nGateway = \nMAC Address = \n",
         [](CVMSetProfile& p) {
             // Only these three take the empty value. Machine ID, mode, gateway and MAC address
             // refuse it and keep what the starting model holds, so they are not listed.
             p.password = 0;
             p.manufacturer.clear();
             p.update_splash = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.file);
        // Start values are chosen to differ from what an empty or missing key gives, so both a
        // kept value and a cleared one can be seen.
        CVMSetProfile start;
        start.machine_id = 5;
        start.tcp_port = 7;
        start.password = 5;
        start.password_new = 7;
        start.serial_port = 5;
        start.update_splash = 1;
        start.firmware_path = "/opt/fw/old.bin";
        // Every key the file leaves out reads as empty: numbers that take 0 become 0, checks 0,
        // identity texts empty; the machine IDs, the serial port, addresses and list texts
        // refuse an empty value and stay.
        CVMSetProfile want = start;
        want.tcp_port = 0;
        want.password = 0;
        want.password_new = 0;
        want.update_splash = 0;
        want.firmware_path.clear();
        for (QString* text : {&want.manufacturer, &want.release_date, &want.serial_number,
                              &want.product_name, &want.product_type})
            text->clear();
        // Applied after the resets above. The other way round they would wipe what the row
        // expects, such as the 6000 of the CRLF case.
        c.expect(want);
        CVMSetProfile got = start;
        ASSERT_EQ(got.Load(Path()), 1);
        EXPECT_EQ(got, want);
    }
}

// One terminal's profile, then a partial one for the next: nothing of the first one's identity
// reaches the second.
TEST_F(ProfileFile, APartialProfileAfterAnotherKeepsNoneOfItsIdentity) {
    Write(
        "Serial Number = SN-1\nManufacturer = Maker\nProduct Name = P\nTCP Port = 5005\n"
        "Communication Password = 1234\n");
    CVMSetProfile p;
    ASSERT_EQ(p.Load(Path()), 1);
    ASSERT_EQ(p.serial_number, "SN-1");
    // The second file names only the machine ID, and the same model loads it. The port must fall
    // from 5005 to 0 and the password from 1234 to 0, not linger from the first terminal.
    Write("MachineID = 3\n");
    ASSERT_EQ(p.Load(Path()), 1);
    EXPECT_EQ(p.machine_id, 3);
    EXPECT_EQ(p.serial_number, "");
    EXPECT_EQ(p.manufacturer, "");
    EXPECT_EQ(p.product_name, "");
    EXPECT_EQ(p.tcp_port, 0);
    EXPECT_EQ(p.password, 0);
}

// A FIFO or a folder in the profile's place is refused at once: the tool never waits on it.
TEST_F(ProfileFile, AFileThatIsNoRegularFileIsNotOpened) {
    const QString fifo = Path("fifo.txt");
    // By default, opening a FIFO waits until its other end is opened too. Nobody opens it here, so
    // a Load() or Save() that did a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    CVMSetProfile p;
    EXPECT_EQ(p.Load(fifo), 0);
    EXPECT_EQ(p.Save(fifo), 0);
    EXPECT_EQ(p.Load(dir_.path()), 0);
}

TEST_F(ProfileFile, TextsUseTheLegacyCodePage) {
    // The byte E9 is an accented e in the single-byte Windows and Latin-1 code pages. Alone before
    // a full stop it is not valid UTF-8, so reading the file as UTF-8 would lose the letter.
    Write("Firmware Image Path (Used while batch factory set) = C:\\Fw\\Caf\xe9.bin\n");
    CVMSetProfile p;
    ASSERT_EQ(p.Load(Path()), 1);
    EXPECT_EQ(p.firmware_path, QString::fromUtf8("C:\\Fw\\Caf\u00e9.bin"));
    ASSERT_EQ(p.Save(Path("out.txt")), 1);
    // Saving must turn the letter back into the one byte E9, not the two bytes UTF-8 uses.
    EXPECT_TRUE(Read(Path("out.txt")).contains("Caf\xe9.bin\n"));
}

// The longest profile a real model gives: both paths as long as a path can be here, every
// text as long as its check or its field lets it be. It loads whole, with room to spare.
TEST_F(ProfileFile, TheLargestRealProfileLoads) {
    CVMSetProfile saved;
    saved.firmware_path = "/" + QString(4094, 'f');  // PATH_MAX less its terminating zero
    saved.splash_path = "/" + QString(4094, 's');
    // 32 characters is the longest identity text that loads; LoadTable has one of 33 refused.
    for (QString* text : {&saved.manufacturer, &saved.release_date, &saved.serial_number,
                          &saved.product_name, &saved.product_type, &saved.firmware_version})
        *text = QString(32, 'T');
    saved.build_number = "FFFFFFFF";
    // The lowest 32-bit number, the longest such a number gets in decimal: 11 characters with its
    // sign.
    saved.max_user_count = "-2147483648";
    saved.fp_sensor_type = "HRW562 (QL2719)";
    saved.password = saved.password_new = 99999999;
    ASSERT_EQ(saved.Save(Path()), 1);
    const QByteArray bytes = Read(Path());
    qsizetype longest = 0;
    // split() takes the line breaks off, so this is the length without them, as the line limit
    // counts it.
    for (const QByteArray& line : bytes.split('\n')) longest = std::max(longest, line.size());
    // The margins are five times for the file and three times for a line. With the 64 KB and 16 KB
    // named in the refusals, that allows at most 13107 bytes in all and 5461 in a line. A new long
    // field that eats into this should raise the limits too.
    EXPECT_LE(bytes.size() * 5, CVMSetProfile::kMaxFileBytes) << bytes.size();
    EXPECT_LE(longest * 3, CVMSetProfile::kMaxLineBytes) << longest;
    CVMSetProfile loaded;
    // Written only: the terminal's own texts are not read back.
    loaded.build_number = saved.build_number;
    loaded.firmware_version = saved.firmware_version;
    loaded.max_user_count = saved.max_user_count;
    QString refusal;
    ASSERT_EQ(loaded.Load(Path(), &refusal), 1);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(loaded, saved);
}

// Bytes this process has read so far, from the kernel's count.
qint64 BytesRead() {
    // rchar counts the bytes that read calls returned, also those from the page cache, so it shows
    // how much Load() asked for. Without the count the result is -1; two such readings differ by
    // 0.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Files or lines far past any profile are refused with the reason, under an address-space cap
// far below what reading them whole takes, without reading past the limit and without touching
// the model; at the limits they load. Large files are sparse or written a line at a time.
TEST_F(ProfileFile, FilesAndLinesPastTheLimitsAreRefusedUnread) {
    constexpr qint64 kMaxFile = CVMSetProfile::kMaxFileBytes;
    constexpr qint64 kMaxLine = CVMSetProfile::kMaxLineBytes;
    constexpr qint64 kGiB = qint64{1} << 30;
    // `head`, then group lines of at most 1024 bytes up to `size` bytes in all.
    const auto filled = [&](const char* name, const QByteArray& head, qint64 size) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
        const QByteArray group = "=" + QByteArray(1022, 'x') + "\n";
        qint64 left = size - head.size();
        for (; left >= group.size(); left -= group.size()) f.write(group);
        // The last line must bring the file to the exact byte, as the cases differ by one. A
        // single byte left has room only for the break.
        if (left > 0)
            f.write(left == 1 ? QByteArray("\n") : "=" + QByteArray(left - 2, 'x') + "\n");
        EXPECT_EQ(f.size(), size);
        return f.fileName();
    };
    const auto sparse = [&](const char* name, const QByteArray& head, qint64 size) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
        // Growing the file this way leaves a hole that reads as zeros, so gigabytes take next to
        // no disk space where the file system allows holes.
        EXPECT_TRUE(f.resize(size));
        return f.fileName();
    };
    const auto line = [&](const char* name, qint64 length) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The sign and length - 1 letters make a line of exactly `length` bytes, its break not
        // counted. The 60 KB case comes to 14 + 61440 + 1 + 16 = 61471 bytes, under the 65536 of
        // the file limit, so only the line check can refuse it.
        f.write("MachineID = 8\n=" + QByteArray(length - 1, 'x') + "\nTCP Port = 6000\n");
        return f.fileName();
    };
    enum Outcome { Loads, TooLarge, LineTooLong };
    struct Case {
        const char* name;
        QString path;
        Outcome outcome;
    } const cases[] = {
        {"a file at the limit", filled("at.txt", "MachineID = 8\n", kMaxFile), Loads},
        {"a file a byte past it", filled("past.txt", "MachineID = 8\n", kMaxFile + 1), TooLarge},
        {"a line at the limit", line("line-at.txt", kMaxLine), Loads},
        {"a line a byte past it", line("line-past.txt", kMaxLine + 1), LineTooLong},
        {"a line of 60 KB in a file under the limit", line("line-long.txt", 60 * 1024),
         LineTooLong},
        {"1 GiB without a line break", sparse("gib.txt", {}, kGiB), TooLarge},
        {"2.5 GiB after a profile's first line", sparse("big.txt", "MachineID = 8\n", 5 * kGiB / 2),
         TooLarge},
        {"8 MiB of profile lines",
         filled("lines.txt", QByteArray("MachineID = 8\n").repeated(1 << 19), 8 << 20), TooLarge},
    };
    // Set once the files are built, so the cap bears on the loads. At 256 MiB it stops the
    // gigabyte files from being read whole. The 8 MiB file would fit, and only the byte count
    // below shows whether that one was read too far.
    const vmsettest::AddressSpaceCap cap(256 << 20);
    ASSERT_TRUE(cap.Set());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVMSetProfile p;
        p.machine_id = 5;
        p.serial_number = "SN-KEPT";
        QString refusal;
        // Taken right around the load, so that little but the load's own reading falls between the
        // two counts.
        const qint64 before = BytesRead();
        const int loaded = p.Load(c.path, &refusal);
        const qint64 read = BytesRead() - before;
        // One byte past the limit is enough to know that a file is too large. The 4096 leaves room
        // for reading /proc/self/io itself, which the kernel counts as well.
        EXPECT_LE(read, kMaxFile + 1 + 4096);  // and the count's own line
        const QString quoted = "Not loaded: \"" + c.path + "\" ";
        switch (c.outcome) {
            case Loads:
                EXPECT_EQ(loaded, 1);
                EXPECT_EQ(refusal, "");
                // The 8 comes from the first line of the file, so the profile lines were really
                // taken and the filler did no harm.
                EXPECT_EQ(p.machine_id, 8);
                break;
            case TooLarge:
                EXPECT_EQ(loaded, 0);
                EXPECT_EQ(refusal, quoted + "is larger than a profile can be (64 KB)!");
                break;
            case LineTooLong:
                EXPECT_EQ(loaded, 0);
                EXPECT_EQ(refusal, quoted + "has a line longer than a profile's can be (16 KB)!");
                break;
        }
        // In the long-line files a valid "MachineID = 8" stands before the bad line. The 5 must
        // survive, so no line may reach the model until the whole file has passed.
        if (c.outcome != Loads) {
            EXPECT_EQ(p.machine_id, 5);
            EXPECT_EQ(p.serial_number, "SN-KEPT");
        }
    }
}

}  // namespace
