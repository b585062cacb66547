#include "testing/fake_media.h"

#include <algorithm>

#include "little_endian.h"

namespace fake {

namespace {

constexpr int kTypeIndex = 100;

uint16_t Code(MediaCommand c) {
    return static_cast<uint16_t>(c);
}

// The terminal's own idea of its transfers, kept apart from the PC's.
enum class Transfer { Marked, Plain, Sector };

Transfer TransferOf(uint32_t type) {
    if (type == 6000 || type == 6100 || type == 6101) return Transfer::Marked;
    if ((type >> 16) == 0x6520 || (type >> 16) == 0x6521) return Transfer::Plain;
    return Transfer::Sector;
}

std::optional<uint32_t> Recv32(Session& s) {
    auto b = s.RecvBig(4);
    if (!b) return std::nullopt;
    return le::Get32(b->data());
}

}  // namespace

FakeMedia::FakeMedia(FakeTerminal& terminal, const FakeDevice& device) : device_(device) {
    InstallFirmware(terminal);
    InstallPictures(terminal);
    InstallSensor(terminal);
}

void FakeMedia::SetPieceSize(uint32_t bytes) {
    std::lock_guard lock(mu_);
    pieceSize_ = bytes;
}

void FakeMedia::SetFirmwareResult(size_t phase, int16_t result) {
    std::lock_guard lock(mu_);
    firmwareResults_[phase] = result;
}

uint32_t FakeMedia::FirmwareLength() const {
    std::lock_guard lock(mu_);
    return firmwareLength_;
}

std::vector<Bytes> FakeMedia::FirmwarePieces() const {
    std::lock_guard lock(mu_);
    return pieces_;
}

std::optional<FakeMedia::CompanyName> FakeMedia::Company() const {
    std::lock_guard lock(mu_);
    return company_;
}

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

std::optional<Bytes> FakeMedia::UserPhoto(uint32_t userId) const {
    std::lock_guard lock(mu_);
    auto it = photos_.find(userId);
    if (it == photos_.end()) return std::nullopt;
    return it->second;
}

uint32_t FakeMedia::PhotoLengthSent() const {
    std::lock_guard lock(mu_);
    return photoLength_;
}

void FakeMedia::SetSensorResults(int16_t first, int16_t second) {
    std::lock_guard lock(mu_);
    sensorFirst_ = first;
    sensorSecond_ = second;
}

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

void FakeMedia::RefuseOnce(MediaCommand command) {
    std::lock_guard lock(mu_);
    refuse_[Code(command)] = true;
}

int16_t FakeMedia::Refusal(MediaCommand command) {
    std::lock_guard lock(mu_);
    return refuse_.erase(Code(command)) ? 0 : 1;
}

void FakeMedia::InstallFirmware(FakeTerminal& t) {
    t.SetHandler(Code(MediaCommand::Firmware), [this](Session& s, const Command& c) {
        const Transfer transfer = TransferOf(static_cast<uint32_t>(device_.Info(kTypeIndex)));
        uint32_t pieceSize;
        std::map<size_t, int16_t> results;
        {
            std::lock_guard lock(mu_);
            pieces_.clear();
            firmwareLength_ = 0;
            pieceSize = pieceSize_;
            results = firmwareResults_;
        }
        const auto result = [&](size_t phase) {
            auto it = results.find(phase);
            return it == results.end() ? int16_t{1} : it->second;
        };
        if (!s.Ack()) return;
        std::optional<uint32_t> length = c.p32;
        if (transfer != Transfer::Plain && !(length = Recv32(s))) return;
        {
            std::lock_guard lock(mu_);
            firmwareLength_ = *length;
        }
        const int16_t first = result(0);
        if (transfer == Transfer::Sector) {
            if (!s.Exe(first, 0) || first == 0 || !s.SendFrame(le::Bytes32(pieceSize))) return;
        } else if (!s.Exe(first, pieceSize) || first == 0) {
            return;
        }
        size_t phase = 1;
        for (uint32_t got = 0; got < *length && pieceSize > 0; ++phase) {
            const uint32_t n = std::min(pieceSize, *length - got);
            auto piece = s.RecvBig(n);
            if (!piece) return;
            {
                std::lock_guard lock(mu_);
                pieces_.push_back(*piece);
            }
            got += n;
            const int16_t r = result(phase);
            if (!s.Exe(r, 0) || r == 0) return;
        }
    });
}

void FakeMedia::InstallPictures(FakeTerminal& t) {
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
            size = static_cast<uint32_t>(width_) << 16 | height_;
        }
        const int16_t r = Refusal(MediaCommand::ReadScreenSize);
        if (s.Ack()) s.Exe(r, size);
    });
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
