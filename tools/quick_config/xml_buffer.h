// One general-operation message of the tool: a 2048-byte text built and read with the SDK's
// element functions. The reply replaces the request in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zentrim {

constexpr size_t kMessageCapacity = 2048;  // the text with its zero byte

class CXmlBuffer {
  public:
    void Reset();  // empty text; the whole capacity again

    int AddString(const std::string& name, const std::string& text);
    int AddInt(const std::string& name, int32_t value);
    int AddLong(const std::string& name, int32_t value);
    int AddBinary(const std::string& name, const uint8_t* bytes, size_t count);
    int AddBool(const std::string& name, int32_t flag);

    // A missing element leaves the output as it was and gives 0.
    int ParseString(const std::string& name, char* buffer, size_t size) const;
    int ParseString(const std::string& name, std::string& out, size_t size) const;
    int ParseInt(const std::string& name, int32_t& value) const;
    int ParseLong(const std::string& name, int32_t& value) const;
    int ParseBinary(const std::string& name, uint8_t* buffer, size_t size) const;
    int ParseBool(const std::string& name, int32_t& flag) const;

    const std::string& GetText() const { return text_; }
    size_t GetLength() const { return text_.size(); }
    // The reply's bytes, up to its first zero byte as a text ends there.
    void SetReply(const std::string& bytes);

  private:
    std::string text_;
    size_t capacity_ = 0;  // nothing fits before the first Reset
};

}  // namespace zentrim
