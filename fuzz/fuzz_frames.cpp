// libFuzzer target over the fixed frames of the terminal link. Every checker sees the input at
// every length it accepts; frames built from fields taken from the input must pass their checker
// and give the same fields back; Scramble must be its own inverse. A broken invariant traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "frames.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Reads little-endian fields from the front of the input; past the end it reads zeros.
class FieldReader {
  public:
    FieldReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() {
        const uint16_t lo = U8();
        return static_cast<uint16_t>(lo | (U8() << 8));
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | (static_cast<uint32_t>(U16()) << 16);
    }
    const uint8_t* Rest() const { return data_ + pos_; }
    size_t RestSize() const { return size_ - pos_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Written independently of frames.cpp, so the two check each other.
uint16_t Sum16(const uint8_t* bytes, size_t length) {
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] + 256 * p[1]);
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) + 65536u * Le16(p + 2);
}
void SetLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void SetLe32(uint8_t* p, uint32_t v) {
    SetLe16(p, static_cast<uint16_t>(v & 0xFFFF));
    SetLe16(p + 2, static_cast<uint16_t>(v >> 16));
}
bool Starts(const uint8_t* p, qz::Marker m) {
    return p[0] == m.b0 && p[1] == m.b1;
}

constexpr qz::Marker kMarkers[] = {qz::kMarkCmd,  qz::kMarkAck,    qz::kMarkExe,
                                   qz::kMarkData, qz::kMarkDataIn, qz::kMarkStaffNak};

// A heap copy of exactly length bytes, so that a checker reading past its length is caught.
std::vector<uint8_t> Exact(const uint8_t* data, size_t length) {
    return std::vector<uint8_t>(data, data + length);
}

// What any accepted frame must satisfy, whatever the bytes were. Each checker gets the id the
// frame carries (so that the sum is reached) and an id taken from the input.
void CheckAckAt(const uint8_t* in, uint16_t otherId) {
    for (const uint16_t id : {Le16(in + 2), otherId}) {
        if (qz::CheckAck(in, id)) {
            Require(Starts(in, qz::kMarkAck) && Le16(in + 2) == id && Le16(in + 4) == 1 &&
                    Le16(in + 6) == Sum16(in, 6));
        }
    }
}

void CheckExeAt(const uint8_t* in, uint16_t otherId) {
    for (const uint16_t id : {Le16(in + 2), otherId}) {
        int16_t result = 0x1234;
        int32_t value = 0x5678;
        if (qz::CheckExe(in, id, &result, &value)) {
            Require(Starts(in, qz::kMarkExe) && Le16(in + 2) == id &&
                    Le16(in + 12) == Sum16(in, 12));
            Require(result == static_cast<int16_t>(Le16(in + 6)));
            Require(value == static_cast<int32_t>(Le32(in + 8)));
            Require(qz::CheckExe(in, id, nullptr, nullptr));
        } else {
            Require(result == 0x1234 && value == 0x5678);  // filled only on success
            Require(!qz::CheckExe(in, id, nullptr, nullptr));
        }
    }
}

void CheckStaffAt(const uint8_t* in, uint16_t otherId, qz::Marker otherMarker) {
    for (const uint16_t id : {Le16(in + 2), otherId}) {
        for (const qz::Marker& m : kMarkers) {
            if (qz::CheckStaff(in, m, id)) {
                Require(Starts(in, m) && Le16(in + 2) == id && Le16(in + 10) == Sum16(in, 10));
                Require(qz::StaffValue(in) == Le32(in + 4));
            }
        }
        if (qz::CheckStaff(in, otherMarker, id)) {
            Require(Starts(in, otherMarker) && Le16(in + 10) == Sum16(in, 10));
        }
    }
}

void CheckDataFrameAt(const uint8_t* in, size_t length, uint16_t otherId, qz::Marker otherMarker) {
    const uint16_t ownId = length >= 4 ? Le16(in + 2) : otherId;
    for (const uint16_t id : {ownId, otherId}) {
        for (const qz::Marker& m : kMarkers) {
            if (qz::CheckDataFrame(in, length, m, id)) {
                Require(length >= qz::kDataOverhead && Starts(in, m) && Le16(in + 2) == id);
                Require(Le16(in + length - 2) == Sum16(in, length - 2));
            }
        }
        if (qz::CheckDataFrame(in, length, otherMarker, id)) {
            Require(length >= qz::kDataOverhead && Starts(in, otherMarker));
            Require(Le16(in + length - 2) == Sum16(in, length - 2));
        }
    }
}

// Flipping any one bit of a checked frame must make it fail: every byte is under the sum, and a
// 16-bit byte sum changes when one byte changes by a power of two.
size_t FlipBit(uint8_t* frame, size_t length, uint32_t choice) {
    const size_t bit = choice % (length * 8);
    frame[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    return bit / 8;
}

void CheckBuiltFrames(FieldReader& fields) {
    const uint16_t id = fields.U16();
    const uint16_t command = fields.U16();
    const uint16_t p16 = fields.U16();
    const uint32_t p32 = fields.U32();
    const uint32_t flip = fields.U32();
    const qz::Marker marker = kMarkers[fields.U8() % std::size(kMarkers)];
    const uint8_t ackResult = fields.U8();
    const uint16_t exeField = fields.U16();

    {  // command
        std::vector<uint8_t> frame(qz::kCmdSize);
        qz::BuildCommand(frame.data(), id, command, p16, p32);
        Require(Starts(frame.data(), qz::kMarkCmd) && Le16(&frame[2]) == id &&
                Le16(&frame[4]) == 0x1979 && Le16(&frame[6]) == command && Le32(&frame[8]) == p32 &&
                Le16(&frame[12]) == p16 && Le16(&frame[14]) == Sum16(frame.data(), 14));
    }

    {  // acknowledgement, laid out as the terminal sends it
        std::vector<uint8_t> frame(qz::kAckSize);
        frame[0] = qz::kMarkAck.b0;
        frame[1] = qz::kMarkAck.b1;
        SetLe16(&frame[2], id);
        SetLe16(&frame[4], ackResult & 1);
        SetLe16(&frame[6], Sum16(frame.data(), 6));
        Require(qz::CheckAck(frame.data(), id) == ((ackResult & 1) == 1));
        Require(!qz::CheckAck(frame.data(), static_cast<uint16_t>(id + 1)));
        FlipBit(frame.data(), frame.size(), flip);
        Require(!qz::CheckAck(frame.data(), id));
    }

    {  // execution result
        std::vector<uint8_t> frame(qz::kExeSize);
        frame[0] = qz::kMarkExe.b0;
        frame[1] = qz::kMarkExe.b1;
        SetLe16(&frame[2], id);
        SetLe16(&frame[4], exeField);
        SetLe16(&frame[6], p16);
        SetLe32(&frame[8], p32);
        SetLe16(&frame[12], Sum16(frame.data(), 12));
        int16_t result = 0;
        int32_t value = 0;
        Require(qz::CheckExe(frame.data(), id, &result, &value));
        Require(result == static_cast<int16_t>(p16) && value == static_cast<int32_t>(p32));
        Require(!qz::CheckExe(frame.data(), static_cast<uint16_t>(id + 1), nullptr, nullptr));
        FlipBit(frame.data(), frame.size(), flip);
        Require(!qz::CheckExe(frame.data(), id, nullptr, nullptr));
    }

    {  // staff packet
        std::vector<uint8_t> frame(qz::kStaffSize);
        qz::BuildStaff(frame.data(), marker, id, p32);
        Require(qz::CheckStaff(frame.data(), marker, id));
        Require(qz::StaffValue(frame.data()) == p32);
        Require(frame[8] == 0xCC && frame[9] == 0xCC);
        Require(!qz::CheckStaff(frame.data(), marker, static_cast<uint16_t>(id + 1)));
        for (const qz::Marker& m : kMarkers) {
            if (!(m.b0 == marker.b0 && m.b1 == marker.b1)) {
                Require(!qz::CheckStaff(frame.data(), m, id));
            }
        }
        FlipBit(frame.data(), frame.size(), flip);
        Require(!qz::CheckStaff(frame.data(), marker, id));
    }

    {  // data frame carrying the rest of the input, scrambled as the link sends it
        const size_t length = std::min(fields.RestSize(), qz::kMaxDataPayload);
        const std::vector<uint8_t> payload = Exact(fields.Rest(), length);
        std::vector<uint8_t> scrambled = payload;
        qz::Scramble(scrambled.data(), scrambled.size(), p32);

        std::vector<uint8_t> frame(length + qz::kDataOverhead);
        const size_t built = qz::BuildDataFrame(frame.data(), marker, id,
                                                length ? scrambled.data() : nullptr, length);
        Require(built == frame.size());
        Require(qz::CheckDataFrame(frame.data(), built, marker, id));
        Require(!qz::CheckDataFrame(frame.data(), built, marker, static_cast<uint16_t>(id + 1)));
        for (const qz::Marker& m : kMarkers) {
            if (!(m.b0 == marker.b0 && m.b1 == marker.b1)) {
                Require(!qz::CheckDataFrame(frame.data(), built, m, id));
            }
        }
        std::vector<uint8_t> back(frame.data() + 4, frame.data() + 4 + length);
        qz::Scramble(back.data(), back.size(), p32);
        Require(back == payload);

        FlipBit(frame.data(), frame.size(), flip);
        Require(!qz::CheckDataFrame(frame.data(), built, marker, id));
    }
}

void CheckScramble(const uint8_t* data, size_t size, uint32_t key, uint32_t key2) {
    const std::vector<uint8_t> original = Exact(data, size);
    std::vector<uint8_t> bytes = original;
    qz::Scramble(bytes.data(), bytes.size(), key);
    uint8_t k[4];
    SetLe32(k, key);
    for (size_t i = 0; i < size; ++i) Require(bytes[i] == (original[i] ^ k[i % 4]));
    qz::Scramble(bytes.data(), bytes.size(), key);
    Require(bytes == original);

    qz::Scramble(bytes.data(), bytes.size(), key);
    qz::Scramble(bytes.data(), bytes.size(), key2);
    qz::Scramble(bytes.data(), bytes.size(), key ^ key2);
    Require(bytes == original);

    qz::Scramble(nullptr, 0, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FieldReader params(data, size);
    const uint16_t otherId = params.U16();
    const qz::Marker otherMarker{params.U8(), params.U8()};
    const uint32_t key = params.U32();
    const uint32_t key2 = params.U32();

    Require(qz::ByteSum16(data, size) == Sum16(data, size));

    // The fixed-size checkers at every offset; libFuzzer's input buffer is exactly size bytes
    // long, so the last window of each ends where the buffer ends.
    for (size_t offset = 0; offset < size; ++offset) {
        const uint8_t* in = data + offset;
        const size_t left = size - offset;
        if (left >= qz::kAckSize) CheckAckAt(in, otherId);
        if (left >= qz::kStaffSize) CheckStaffAt(in, otherId, otherMarker);
        if (left >= qz::kExeSize) CheckExeAt(in, otherId);
    }

    // The data-frame checker at every length up to the largest frame, as a prefix and as a
    // suffix of the input, each in a buffer of exactly that length.
    const size_t longest = std::min(size, qz::kMaxDataFrame + 8);
    for (size_t length = 0; length <= longest; ++length) {
        const std::vector<uint8_t> prefix = Exact(data, length);
        CheckDataFrameAt(prefix.data(), length, otherId, otherMarker);
        CheckDataFrameAt(data + size - length, length, otherId, otherMarker);
    }

    CheckScramble(data, size, key, key2);

    FieldReader fields(data, size);
    CheckBuiltFrames(fields);
    return 0;
}
