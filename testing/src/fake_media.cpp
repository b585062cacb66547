/*
 * Plays the terminal's side of the media commands: firmware and splash uploads, pictures fetched
 * by the PC, company name, background, user photos and sensor images. The constructor registers
 * the handlers with the terminal; a test then sets the answers through the setters and reads
 * afterwards what arrived. Tests and handlers share the fields under mu_. A handler copies what it
 * needs and releases the lock before it talks to the session, so a long transfer does not hold up
 * a test's call.
 */
#include "testing/fake_media.h"

#include <algorithm>

#include "little_endian.h"
#include "platform/byte_order.h"

namespace fake {

namespace {

// Index handed to the device's Info for the value that chooses between the transfer forms below.
constexpr int kTypeIndex = 100;

uint16_t Code(MediaCommand c) {
    return static_cast<uint16_t>(c);
}

// The terminal's own idea of its transfers, kept apart from the PC's.
enum class Transfer { Marked, Plain, Sector };

// The first test compares whole values, the second only the upper 16 bits: 0x65200001 >> 16 is
// 0x6520, so it is Plain. A type that matches neither, 0 included, falls to Sector.
Transfer TransferOf(uint32_t type) {
    if (type == 6000 || type == 6100 || type == 6101) return Transfer::Marked;
    if ((type >> 16) == 0x6520 || (type >> 16) == 0x6521) return Transfer::Plain;
    return Transfer::Sector;
}

// Reads a 32-bit little-endian number that travels as its own four-byte block; nullopt means the
// block did not arrive.
std::optional<uint32_t> Recv32(Session& s) {
    auto b = s.RecvBig(4);
    if (!b) return std::nullopt;
    return platform::GetLe32(b->data());
}

}  // namespace

// The handlers capture this object's address, so it has to outlive their use by the terminal and
// stay where it is.
FakeMedia::FakeMedia(FakeTerminal& terminal, const FakeDevice& device) : device_(device) {
    InstallFirmware(terminal);
    InstallFetches(terminal);
    InstallPictures(terminal);
    InstallSensor(terminal);
}

// An upload copies this value when it starts, so a change takes effect from the next one. With 0
// the handler announces the size and then takes no pieces.
void FakeMedia::SetPieceSize(uint32_t bytes) {
    std::lock_guard lock(mu_);
    pieceSize_ = bytes;
}

// Phase 0 is the answer to the announced length, phase n the answer to the nth piece. Phases
// without an entry answer 1; a 0 ends the upload at that phase.
void FakeMedia::SetFirmwareResult(size_t phase, int16_t result) {
    std::lock_guard lock(mu_);
    firmware_.results[phase] = result;
}

// Goes back to 0 when an upload starts and stays so until that upload's length has arrived.
uint32_t FakeMedia::FirmwareLength() const {
    std::lock_guard lock(mu_);
    return firmware_.length;
}

std::vector<Bytes> FakeMedia::FirmwarePieces() const {
    std::lock_guard lock(mu_);
    return firmware_.Received();
}

void FakeMedia::SetSplashResult(size_t phase, int16_t result) {
    std::lock_guard lock(mu_);
    splash_.results[phase] = result;
}

uint32_t FakeMedia::SplashLength() const {
    std::lock_guard lock(mu_);
    return splash_.length;
}

std::vector<Bytes> FakeMedia::SplashPieces() const {
    std::lock_guard lock(mu_);
    return splash_.Received();
}

void FakeMedia::SetImageTrigger(uint32_t value) {
    std::lock_guard lock(mu_);
    trigger_ = value;
}

// Replaces the generated pattern for one of the fingerprint picture commands. The bytes go out at
// their own length, which is not adjusted to the size the terminal type implies.
void FakeMedia::SetPicture(MediaCommand command, const Bytes& picture) {
    std::lock_guard lock(mu_);
    pictures_[Code(command)] = picture;
}

// An announced value of 0 means the picture's real length. Another value lets the length in the
// answer differ from the number of bytes sent.
void FakeMedia::SetScreenImage(const Bytes& picture, uint32_t announced) {
    std::lock_guard lock(mu_);
    screen_ = picture;
    screenAnnounced_ = announced;
}

std::optional<FakeMedia::CompanyName> FakeMedia::Company() const {
    std::lock_guard lock(mu_);
    return company_;
}

// These dimensions are the answer to the screen size command, and they also fix the size of the
// default screen image and the number of bytes a background upload must bring.
void FakeMedia::SetScreen(uint16_t width, uint16_t height) {
    std::lock_guard lock(mu_);
    width_ = width;
    height_ = height;
}

std::optional<Bytes> FakeMedia::Background() const {
    std::lock_guard lock(mu_);
    return background_;
}

void FakeMedia::SetUserPhoto(uint32_t userId, const Bytes& photo) {
    std::lock_guard lock(mu_);
    photos_[userId] = photo;
}

// An absent photo gives nullopt here, while over the wire it looks the same as an empty one.
std::optional<Bytes> FakeMedia::UserPhoto(uint32_t userId) const {
    std::lock_guard lock(mu_);
    auto it = photos_.find(userId);
    if (it == photos_.end()) return std::nullopt;
    return it->second;
}

// The length the PC announced last, kept even when the photo itself then failed to arrive.
uint32_t FakeMedia::PhotoLengthSent() const {
    std::lock_guard lock(mu_);
    return photoLength_;
}

// The first result answers the image command before the image is read, the second follows once the
// image is stored.
void FakeMedia::SetSensorResults(int16_t first, int16_t second) {
    std::lock_guard lock(mu_);
    sensorFirst_ = first;
    sensorSecond_ = second;
}

// The block is held at 1416 bytes whatever the test passes: a shorter one is filled up with zeros,
// a longer one is cut.
void FakeMedia::SetTemplate(const Bytes& block) {
    std::lock_guard lock(mu_);
    template_ = block;
    template_.resize(1416);
}

std::vector<std::pair<uint32_t, Bytes>> FakeMedia::SensorImages() const {
    std::lock_guard lock(mu_);
    return images_;
}

bool FakeMedia::Enrolling() const {
    std::lock_guard lock(mu_);
    return enrolling_;
}

// This is a flag and not a count: two calls before the command arrives still refuse it a single
// time.
void FakeMedia::RefuseOnce(MediaCommand command) {
    std::lock_guard lock(mu_);
    refuse_[Code(command)] = true;
}

// Takes the flag away while testing it: erase returns 1 when it was set, which gives the result 0,
// and the next call gives 1 again. It locks mu_ itself, so handlers call it outside their own
// locked blocks.
int16_t FakeMedia::Refusal(MediaCommand command) {
    std::lock_guard lock(mu_);
    return refuse_.erase(Code(command)) ? 0 : 1;
}

// One handler body serves both uploads; the member pointer says which record it fills. Where
// in_p32 holds, the length comes in the command's p32, otherwise in a block of its own. Where
// sector_form holds, the piece size goes out in a separate frame after the result, otherwise
// inside the result's answer.
void FakeMedia::InstallUpload(FakeTerminal& t, MediaCommand command, Upload FakeMedia::*upload,
                              std::function<bool(uint32_t)> sector_form,
                              std::function<bool(uint32_t)> in_p32) {
    t.SetHandler(Code(command), [this, upload, sector_form, in_p32](Session& s, const Command& c) {
        const auto type = static_cast<uint32_t>(device_.Info(kTypeIndex));
        uint32_t pieceSize;
        std::map<size_t, int16_t> results;
        {
            // Only the count and length are reset. Old pieces stay in the vector as buffers to be
            // reused, so count and not pieces.size() tells how many arrived this time.
            std::lock_guard lock(mu_);
            (this->*upload).count = 0;
            (this->*upload).length = 0;
            pieceSize = pieceSize_;
            // With its own copy, a running upload keeps to the results that were set when it
            // began.
            results = (this->*upload).results;
        }
        const auto result = [&](size_t phase) {
            auto it = results.find(phase);
            return it == results.end() ? int16_t{1} : it->second;
        };
        if (!s.Ack()) return;
        std::optional<uint32_t> length = c.p32;
        // The extra block is read only in the form that sends one; in the p32 form the handler
        // would wait for a length that never comes, or take piece data for it.
        if (!in_p32(type) && !(length = Recv32(s))) return;
        {
            std::lock_guard lock(mu_);
            (this->*upload).length = *length;
        }
        const int16_t first = result(0);
        // A first result of 0 ends the upload in both forms, and in the sector form the piece size
        // frame is then not sent.
        if (sector_form(type)) {
            if (!s.Exe(first, 0) || first == 0 || !s.SendFrame(le::Bytes32(pieceSize))) return;
        } else if (!s.Exe(first, pieceSize) || first == 0) {
            return;
        }
        size_t phase = 1;
        // The last piece may be short: a length of 2500 with pieces of 1024 is read as 1024, 1024
        // and 452 bytes, answered as phases 1, 2 and 3. The test for a zero piece size is needed
        // because got would never grow.
        for (uint32_t got = 0; got < *length && pieceSize > 0; ++phase) {
            const uint32_t n = std::min(pieceSize, *length - got);
            auto piece = s.RecvBig(n);
            if (!piece) return;
            {
                std::lock_guard lock(mu_);
                Upload& u = this->*upload;
                // The kept buffer goes to the next piece's read.
                if (u.count < u.pieces.size())
                    u.pieces[u.count].swap(*piece);
                else
                    u.pieces.push_back(std::move(*piece));
                ++u.count;
            }
            got += n;
            // The piece is already stored and counted here, so one that is refused still shows
            // among the received pieces.
            const int16_t r = result(phase);
            if (!s.Exe(r, 0) || r == 0) return;
        }
    });
}

void FakeMedia::InstallFirmware(FakeTerminal& t) {
    // Firmware uses the separate size frame for Sector types alone and the length in p32 for Plain
    // types alone; Marked types use neither.
    InstallUpload(
        t, MediaCommand::Firmware, &FakeMedia::firmware_,
        [](uint32_t type) { return TransferOf(type) == Transfer::Sector; },
        [](uint32_t type) { return TransferOf(type) == Transfer::Plain; });
    // Splash takes the separate size frame for Plain types as well, and its length comes in its
    // own block for each type.
    InstallUpload(
        t, MediaCommand::Splash, &FakeMedia::splash_,
        [](uint32_t type) { return TransferOf(type) != Transfer::Marked; },
        [](uint32_t) { return false; });
}

void FakeMedia::InstallFetches(FakeTerminal& t) {
    t.SetHandler(Code(MediaCommand::ImageTrigger), [this](Session& s, const Command&) {
        uint32_t trigger;
        {
            std::lock_guard lock(mu_);
            trigger = trigger_;
        }
        // Asked before the Ack, so the one-time refusal is used up even if the session fails at
        // that point.
        const int16_t r = Refusal(MediaCommand::ImageTrigger);
        if (s.Ack()) s.Exe(r, trigger);
    });
    // The sensor's own picture size by the terminal's type.
    const auto picture = [this](MediaCommand command, size_t size) {
        std::lock_guard lock(mu_);
        auto it = pictures_.find(Code(command));
        if (it != pictures_.end()) return it->second;
        // The pattern repeats only after 4096 bytes, so shifted or swapped data shows in a
        // comparison. Byte 100 is 1300 >> 4 = 81; byte 400 is 325, which the cast cuts to 69.
        Bytes pattern(size);
        for (size_t i = 0; i < size; ++i) pattern[i] = static_cast<uint8_t>(i * 13 >> 4);
        return pattern;
    };
    // Builds a handler for one command. The handler holds copies of picture and command, since
    // these locals are gone by the time a command arrives.
    const auto finger = [this, picture](MediaCommand command) {
        return [this, picture, command](Session& s, const Command&) {
            size_t size = 256 * 256;
            // A picture that depends on the type has 76,800 bytes for Marked types and 307,200 for
            // the others; the other two commands keep 65,536.
            if (command == MediaCommand::FingerImage)
                size =
                    TransferOf(static_cast<uint32_t>(device_.Info(kTypeIndex))) == Transfer::Marked
                        ? 320 * 240
                        : 640 * 480;
            const Bytes bytes = picture(command, size);
            const int16_t r = Refusal(command);
            if (s.Ack() && s.Exe(r, 0) && r) s.SendBig(bytes);
        };
    };
    for (MediaCommand command :
         {MediaCommand::FingerImage, MediaCommand::FingerImage256, MediaCommand::LumidigmImage})
        t.SetHandler(Code(command), finger(command));
    t.SetHandler(Code(MediaCommand::ScreenImage), [this](Session& s, const Command&) {
        Bytes bytes;
        uint32_t announced;
        {
            std::lock_guard lock(mu_);
            // Without a set picture the screen is one flat value, three bytes a pixel. Widening
            // width_ first keeps the product out of int, which two large 16-bit sizes could
            // overflow.
            bytes = screen_ ? *screen_ : Bytes(size_t{width_} * height_ * 3, 0x5A);
            announced = screenAnnounced_ ? screenAnnounced_ : static_cast<uint32_t>(bytes.size());
        }
        const int16_t r = Refusal(MediaCommand::ScreenImage);
        if (s.Ack() && s.Exe(r, announced) && r) s.SendBig(bytes);
    });
}

void FakeMedia::InstallPictures(FakeTerminal& t) {
    // The four blocks have fixed sizes and a fixed order, 4208 bytes together, and carry no
    // lengths. They are read before the result is sent, so a refusal comes after the data. A name
    // is stored only when it is complete and accepted; otherwise the earlier one stays.
    t.SetHandler(Code(MediaCommand::WriteCompany), [this](Session& s, const Command& c) {
        if (!s.Ack()) return;
        CompanyName name{c.p16, c.p32, {}, {}, {}, {}};
        for (auto [field, size] : {std::pair{&CompanyName::text, size_t{64}},
                                   {&CompanyName::position, size_t{16}},
                                   {&CompanyName::bitmap, size_t{4096}},
                                   {&CompanyName::extension, size_t{32}}}) {
            auto block = s.RecvBig(size);
            if (!block) return;
            name.*field = *block;
        }
        const int16_t r = Refusal(MediaCommand::WriteCompany);
        if (r) {
            std::lock_guard lock(mu_);
            company_ = name;
        }
        s.Exe(r, 0);
    });
    t.SetHandler(Code(MediaCommand::ReadScreenSize), [this](Session& s, const Command&) {
        uint32_t size;
        {
            std::lock_guard lock(mu_);
            // Width goes in the upper half, height in the lower: 320 by 240 becomes 0x014000F0.
            size = static_cast<uint32_t>(width_) << 16 | height_;
        }
        const int16_t r = Refusal(MediaCommand::ReadScreenSize);
        if (s.Ack()) s.Exe(r, size);
    });
    // The PC sends no length here, so both sides must derive it from the same screen size. The
    // first result allows the pixels to be sent, the second confirms that they were stored.
    t.SetHandler(Code(MediaCommand::WriteBackground), [this](Session& s, const Command&) {
        size_t size;
        {
            std::lock_guard lock(mu_);
            size = size_t{width_} * height_ * 3;
        }
        const int16_t r = Refusal(MediaCommand::WriteBackground);
        if (!s.Ack() || !s.Exe(r, 0) || !r) return;
        auto pixels = s.RecvBig(size);
        if (!pixels) return;
        {
            std::lock_guard lock(mu_);
            background_ = *pixels;
        }
        s.Exe(1, 0);
    });
    // The user's id comes in p32. A user without a photo is answered with success and a length of
    // 0, and no data block follows.
    t.SetHandler(Code(MediaCommand::ReadUserPhoto), [this](Session& s, const Command& c) {
        Bytes photo;
        {
            std::lock_guard lock(mu_);
            auto it = photos_.find(c.p32);
            if (it != photos_.end()) photo = it->second;
        }
        if (!s.Ack() || !s.Exe(1, 0) ||
            !s.SendFrame(le::Bytes32(static_cast<uint32_t>(photo.size()))) || photo.empty())
            return;
        s.SendBig(photo);
    });
    // Three results are sent: for the command, for the length and for the stored photo. If the
    // session breaks before the last block is complete, the user's earlier photo remains.
    t.SetHandler(Code(MediaCommand::WriteUserPhoto), [this](Session& s, const Command& c) {
        if (!s.Ack() || !s.Exe(1, 0)) return;
        auto length = Recv32(s);
        if (!length) return;
        {
            std::lock_guard lock(mu_);
            photoLength_ = *length;
        }
        if (!s.Exe(1, 0)) return;
        auto photo = s.RecvBig(*length);
        if (!photo) return;
        {
            std::lock_guard lock(mu_);
            photos_[c.p32] = *photo;
        }
        s.Exe(1, 0);
    });
}

void FakeMedia::InstallSensor(FakeTerminal& t) {
    // Start and end differ only in the flag they leave behind. A refused command leaves enrolling_
    // as it was, and an accepted one sets it before the answer, so a PC that has its result finds
    // Enrolling() already changed.
    const auto simple = [this](MediaCommand command, bool enrolling) {
        return [this, command, enrolling](Session& s, const Command&) {
            const int16_t r = Refusal(command);
            if (r) {
                std::lock_guard lock(mu_);
                enrolling_ = enrolling;
            }
            if (s.Ack()) s.Exe(r, 0);
        };
    };
    t.SetHandler(Code(MediaCommand::SensorStart), simple(MediaCommand::SensorStart, true));
    t.SetHandler(Code(MediaCommand::SensorEnd), simple(MediaCommand::SensorEnd, false));
    t.SetHandler(Code(MediaCommand::SensorImage), [this](Session& s, const Command& c) {
        int16_t first, second;
        {
            std::lock_guard lock(mu_);
            first = sensorFirst_;
            second = sensorSecond_;
        }
        if (!s.Ack() || !s.Exe(first, 0)) return;
        auto image = s.RecvBig(65536);
        if (!image) return;
        {
            // Stored before the second result goes out, so a test may look for the image as soon
            // as the PC has that answer.
            std::lock_guard lock(mu_);
            images_.emplace_back(c.p32, *image);
        }
        s.Exe(second, 0);
    });
    t.SetHandler(Code(MediaCommand::SensorTemplate), [this](Session& s, const Command&) {
        Bytes block;
        {
            std::lock_guard lock(mu_);
            block = template_;
        }
        const int16_t r = Refusal(MediaCommand::SensorTemplate);
        if (s.Ack() && s.Exe(r, 0) && r) s.SendBig(block);
    });
}

}  // namespace fake
