// A terminal's settings as general operations over one link connection per operation: the
// connection guard, the device object with its exchange, and the setting operations. Every
// operation writes its outcome into the caller's status text (UTF-8).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lan_packets.h"
#include "xml_buffer.h"

namespace zentrim {

constexpr uint16_t kCommandGeneralOperation = 0x0200;
constexpr uint16_t kCommandWaveResource = 0x0518;
constexpr int kLinkTimeoutMs = 5000;

extern const char* const kFailedToConnect;  // "Failed to connect to device"

// The share of a wave upload done before the segment at offset, in whole per cent.
unsigned UploadPercent(uint32_t offset, uint32_t size);

// The failure text of a setting operation by its name ("SetVolume"), shown also when the
// dialog has nothing to send; empty for an unknown name.
std::string FailureText(const std::string& operation);

// One link connection for the length of one operation; machine ID 0 connects nothing.
class CDeviceConnection {
  public:
    CDeviceConnection(uint32_t machineId, uint32_t ipAddress, uint32_t port);
    ~CDeviceConnection();
    CDeviceConnection(const CDeviceConnection&) = delete;
    CDeviceConnection& operator=(const CDeviceConnection&) = delete;
    bool IsConnected() const { return connected_; }

  private:
    bool connected_ = false;
};

class CDeviceSetter {
  public:
    CDeviceSetter() = default;
    explicit CDeviceSetter(const DeviceDiscoverResponse& record) : record_(record) {}

    // The record (zeroed when none) with the target's machine ID, address and port.
    void Init(const DeviceDiscoverResponse* record, uint32_t machineId, uint32_t ipAddress,
              uint32_t port);
    const DeviceDiscoverResponse& Record() const { return record_; }

    // Reads fail with their failure text when the reply lacks an element, and leave the
    // values as they were. Writes fail showing the terminal's "ErrorMessage" when it is not
    // "Success"; a reply without one is a success.
    int GetCardEncoding(int32_t& value, std::string& status);
    int SetCardEncoding(int32_t value, std::string& status);
    int GetDoorOpenTime(int32_t& value, std::string& status);
    int SetDoorOpenTime(int32_t value, std::string& status);
    int GetFpServerInformation(int32_t& ipAddress, int32_t& port, std::string& status);
    int SetFpServerInformation(int32_t ipAddress, int32_t port, std::string& status);
    int GetPrinterProtocol(int32_t& value, std::string& status);
    int SetPrinterProtocol(int32_t value, std::string& status);
    int GetServerInformation(int32_t& serverIp, int32_t& serverPort, int32_t& printerIp,
                             std::string& status);
    int SetServerInformation(int32_t serverIp, int32_t serverPort, int32_t printerIp,
                             std::string& status);
    int GetVolume(int32_t& value, std::string& status);
    int SetVolume(int32_t value, std::string& status);
    int GetWiegandFormat(int32_t& value, std::string& status);
    int SetWiegandFormat(int32_t value, std::string& status);

    // Uploads a wave-resource file; show runs after every segment so that the progress in
    // the status is seen.
    int WriteWavResource(const std::string& path, std::string& status,
                         const std::function<void()>& show);

  protected:
    void BeginRequest(const std::string& name);
    int Exchange();
    int CheckReply(std::string& status);
    // Connects, sends the request that add completes and exchanges it. On failure the status
    // is "Failed to connect to device" or failText.
    bool Operate(const std::string& name, const std::function<void()>& add,
                 const std::string& failText, std::string& status);

    DeviceDiscoverResponse record_;
    CXmlBuffer message_;

  private:
    struct Field {
        const char* name;
        int32_t* value;
    };
    struct Value {
        const char* name;
        int32_t value;
    };
    int Get(const char* operation, std::initializer_list<Field> fields, std::string& status);
    int Set(const char* operation, std::initializer_list<Value> values, std::string& status);
};

}  // namespace zentrim
