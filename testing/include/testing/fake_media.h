// The terminal's side of the firmware and splash upgrades, the screen pictures and company
// name, user photos, the sensor enrolment and the initial-setting tool's picture fetches,
// installed beside a FakeDevice on the same FakeTerminal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "testing/fake_device.h"
#include "testing/fake_terminal.h"

namespace fake {

// The commands FakeMedia answers; codes of its own, as FakeDevice keeps its own.
enum class MediaCommand : uint16_t {
    WriteCompany = 0x125,     // text 64, position 16, bitmap 4096, extension 32
    ReadUserPhoto = 0x128,    // size, then the photo
    WriteUserPhoto = 0x129,   // size, then the photo
    ReadScreenSize = 0x12D,   // width << 16 | height in the result
    WriteBackground = 0x12E,  // width x height x 3 bytes
    SensorStart = 0x300,
    SensorImage = 0x301,  // 256 x 256 bytes
    SensorEnd = 0x302,
    SensorTemplate = 0x303,  // 1416 bytes
    Firmware = 0x501,        // one of three transfers by the type code (info index 100)
    ImageTrigger = 0x508,    // the trigger state in the result's value
    FingerImage = 0x509,     // 320 x 240 (types 6000, 6100, 6101) or 640 x 480 grey bytes
    FingerImage256 = 0x50A,  // 256 x 256 grey bytes
    Splash = 0x512,          // two transfers by the type code: the marked one or the sector one
    ScreenImage = 0x516,     // its size in the result's value, then the picture
    LumidigmImage = 0x517,   // 256 x 256 grey bytes
};

class FakeMedia {
  public:
    // The type code is what device reports for info index 100 when an upgrade starts.
    FakeMedia(FakeTerminal& terminal, const FakeDevice& device);

    // Firmware. The piece size is the segment or sector size the terminal names.
    void SetPieceSize(uint32_t bytes);
    // The Result word of the upgrade's result phases by position (0: the one after the
    // announcement, then one per piece); 1 when not set. A 0 ends the terminal's side.
    void SetFirmwareResult(size_t phase, int16_t result);
    uint32_t FirmwareLength() const;  // as the last upgrade announced it
    std::vector<Bytes> FirmwarePieces() const;
    // The splash upgrade likewise (the same piece size; types 6000, 6100 and 6101 name it in
    // the first result, the others in a data frame after it).
    void SetSplashResult(size_t phase, int16_t result);
    uint32_t SplashLength() const;
    std::vector<Bytes> SplashPieces() const;

    // Picture fetches: the trigger value, and the picture a command sends (unset: a pattern
    // of the size the terminal's type gives it). The screen image's announced size may differ
    // from its bytes (0 unset: their count).
    void SetImageTrigger(uint32_t value);
    void SetPicture(MediaCommand command, const Bytes& picture);
    void SetScreenImage(const Bytes& picture, uint32_t announced = 0);

    struct CompanyName {
        uint16_t p16 = 0;
        uint32_t p32 = 0;
        Bytes text, position, bitmap, extension;
    };
    std::optional<CompanyName> Company() const;

    void SetScreen(uint16_t width, uint16_t height);
    std::optional<Bytes> Background() const;

    void SetUserPhoto(uint32_t userId, const Bytes& photo);
    std::optional<Bytes> UserPhoto(uint32_t userId) const;  // as received
    uint32_t PhotoLengthSent() const;                       // the last 0x129 size block

    // Sensor enrolment: the Result words of 0x301's two results.
    void SetSensorResults(int16_t first, int16_t second);
    void SetTemplate(const Bytes& block);
    std::vector<std::pair<uint32_t, Bytes>> SensorImages() const;  // value and image
    bool Enrolling() const;

    // The next answer to this command is refused after its acknowledgement (Result 0).
    void RefuseOnce(MediaCommand command);

  private:
    struct Upload {
        std::map<size_t, int16_t> results;
        uint32_t length = 0;
        // The last upload's pieces are the first count; the buffers behind them are kept for
        // the next upload. Freed, 4 MiB of pieces would go back to the system at once, and every
        // upload after would touch fresh pages, which a terminal's memory does not cost.
        std::vector<Bytes> pieces;
        size_t count = 0;
        std::vector<Bytes> Received() const {
            return {pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(count)};
        }
    };
    // The size, then the pieces; sector_form: the piece size in a data frame after the first
    // result, else in that result's value; the announcement in p32 when in_p32.
    void InstallUpload(FakeTerminal& t, MediaCommand command, Upload FakeMedia::*upload,
                       std::function<bool(uint32_t type)> sector_form,
                       std::function<bool(uint32_t type)> in_p32);
    void InstallFirmware(FakeTerminal& t);
    void InstallFetches(FakeTerminal& t);
    void InstallPictures(FakeTerminal& t);
    void InstallSensor(FakeTerminal& t);
    int16_t Refusal(MediaCommand command);

    const FakeDevice& device_;
    mutable std::mutex mu_;
    uint32_t pieceSize_ = 65536;
    Upload firmware_, splash_;
    uint32_t trigger_ = 0;
    std::map<uint16_t, Bytes> pictures_;
    std::optional<Bytes> screen_;
    uint32_t screenAnnounced_ = 0;
    std::optional<CompanyName> company_;
    uint16_t width_ = 480, height_ = 272;
    std::optional<Bytes> background_;
    std::map<uint32_t, Bytes> photos_;
    uint32_t photoLength_ = 0;
    int16_t sensorFirst_ = 1, sensorSecond_ = 1;
    Bytes template_ = Bytes(1416, 0);
    std::vector<std::pair<uint32_t, Bytes>> images_;
    bool enrolling_ = false;
    std::map<uint16_t, bool> refuse_;
};

}  // namespace fake
