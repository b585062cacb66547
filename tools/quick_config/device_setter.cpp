/*
 * Runs each terminal setting as one request and one reply over a link connection of its own.
 * Operate opens the connection guard, fills message_ through BeginRequest and the caller's add
 * step, and lets Exchange send it and put the reply into the same message_. Get and Set build on
 * Operate and turn the reply into values and a status text, while the public operations supply
 * just the operation and element names. The target comes from record_, which must be filled
 * beforehand. Since message_ serves both directions, one object can run one operation at a time.
 * Results are 1 for success and 0 for failure.
 */
#include "device_setter.h"

#include <vector>

#include "ansi_text.h"
#include "qzpccomm_binding.h"

namespace zentrim {

// The extern declaration in the header gives this external linkage; a const pointer defined
// without it would be private to this file.
const char* const kFailedToConnect = "Failed to connect to device";

namespace {

constexpr size_t kErrorTextBytes = 80;

struct Texts {
    const char* operation;
    const char* done;
    const char* failed;
};

// The first column is the lookup key and has to equal the name given to Get or Set letter for
// letter. An operation without a row would still run, but it would report an empty status.
constexpr Texts kTexts[] = {
    {"GetCardEncoding", "Getting CardEncoding Succeeded.", "Failed while getting CardEncoding."},
    {"SetCardEncoding", "Setting CardEncoding Succeeded.",
     "An error occurred while setting CardEncoding."},
    {"GetDoorOpenTime", "Getting DoorOpenTime succeeded.", "Failed while getting DoorOpenTime."},
    {"SetDoorOpenTime", "Setting doorOpenTime succeeded.",
     "An error occurred while setting doorOpenTime."},
    {"GetFpServerInformation", "Getting Fp server information succeeded.",
     "Failed while getting Fp server information"},
    {"SetFpServerInformation", "Setting Fp server information succeeded.",
     "An error occurred while setting Fp server information"},
    {"GetPrinterProtocol", "Getting printer protocol succeeded.",
     "Failed while getting printer protocol."},
    {"SetPrinterProtocol", "Setting printer protocol succeeded.",
     "An error occurred while setting printer protocol."},
    {"GetServerInformation", "Getting server information succeeded.",
     "Failed while getting server information"},
    {"SetServerInformation", "Setting server information succeeded.",
     "An error occurred while setting server information"},
    {"GetVolume", "Getting volume succeeded.", "Failed while getting volume."},
    {"SetVolume", "Setting volume succeeded.", "An error occurred while setting volume."},
    {"GetWiegandFormat", "Getting WiegandFormat succeeded.", "Failed while getting WiegandFormat."},
    {"SetWiegandFormat", "Setting WiegandFormat succeeded.",
     "An error occurred while setting WiegandFormat."},
};

// Returns a reference to static data in both cases, so the text pointers taken from it stay valid
// after the call.
const Texts& TextsOf(const std::string& operation) {
    static const Texts none{"", "", ""};
    for (const Texts& t : kTexts)
        if (operation == t.operation) return t;
    return none;
}

}  // namespace

std::string FailureText(const std::string& operation) {
    return TextsOf(operation).failed;
}

// Ends any link left open before starting a new one, and does so even for machine ID 0, which then
// leaves connected_ false. The machine ID is set ahead of StartTcpX, and a result other than
// exactly 1 counts as not connected.
CDeviceConnection::CDeviceConnection(uint32_t machineId, uint32_t ipAddress, uint32_t port) {
    const qz::QzpccommApi& link = *qz::BindQzpccomm();
    link.EndX();
    if (machineId == 0) return;
    link.SetMachineIDX(machineId);
    // Address 0 makes the link wait for the terminal to call in, as it does for every caller.
    connected_ = link.StartTcpX(ipAddress, static_cast<uint16_t>(port), 0, 1, 0) == 1;
}

// Runs for a connection that never came up as well, so EndX is also called without a successful
// start before it.
CDeviceConnection::~CDeviceConnection() {
    qz::BindQzpccomm()->EndX();
}

// Copies the record, so the pointer need not outlive the call. The three separate arguments win
// over the same fields in the record; the other fields, such as the firmware text, are kept.
void CDeviceSetter::Init(const DeviceDiscoverResponse* record, uint32_t machineId,
                         uint32_t ipAddress, uint32_t port) {
    record_ = record ? *record : DeviceDiscoverResponse{};
    record_.MachineId = machineId;
    record_.IpAddress = ipAddress;
    record_.Port = port;
}

// Has to run before the operation adds its own elements, because it resets message_ first.
void CDeviceSetter::BeginRequest(const std::string& name) {
    message_.Reset();
    message_.AddString("REQUEST", name);
    message_.AddString("MSGTYPE", "request");
    message_.AddInt("MachineID", static_cast<int32_t>(record_.MachineId));
}

// Announces the request length, waits for a result, sends the text, then waits for two more
// results, the second of which carries the reply length in value. The first step that fails ends
// the exchange with 0, and message_ gets a reply only when all of them succeed.
int CDeviceSetter::Exchange() {
    const qz::QzpccommApi& link = *qz::BindQzpccomm();
    // The zero byte that ends the text goes too when the length is odd.
    std::string text = message_.GetText();
    // Rounds up to an even length: a text of 101 bytes goes out as 102, one of 100 stays 100. The
    // same length is announced in the command and used for the data, so the two must not drift
    // apart.
    const uint32_t length = static_cast<uint32_t>(text.size() + text.size() % 2);
    text.resize(length, '\0');
    uint16_t result = 0;
    uint32_t value = 0;
    link.SetMachineIDX(record_.MachineId);
    if (!link.SendCommandX(kCommandGeneralOperation, 0, length, kLinkTimeoutMs)) return 0;
    // A result that arrives but is zero is a refusal by the terminal and is treated like a
    // timeout.
    if (!link.RecExeResultX(&result, &value, kLinkTimeoutMs) || result == 0) return 0;
    if (!link.SendBigDataX(text.data(), length)) return 0;
    if (!link.RecExeResultX(&result, &value, kLinkTimeoutMs) || result == 0) return 0;
    if (!link.RecExeResultX(&result, &value, kLinkTimeoutMs) || result == 0) return 0;
    // The terminal names the length: one that leaves no room for the zero byte is refused.
    if (value > kMessageCapacity - 1) return 0;
    std::string reply(value, '\0');
    // A length of 0 skips the read and still completes the exchange, with an empty reply.
    if (value > 0 && !link.RecBigDataX(reply.data(), value, kLinkTimeoutMs)) return 0;
    message_.SetReply(reply);
    return 1;
}

// Stricter than Set: a reply without "ErrorMessage" fails here, and status is then left as it was,
// so the caller needs a text of its own for that case.
int CDeviceSetter::CheckReply(std::string& status) {
    std::string error;
    if (!message_.ParseString("ErrorMessage", error, kErrorTextBytes)) return 0;
    if (error != "Success") {
        status = AnsiToUtf8(error);
        return 0;
    }
    std::string request;
    message_.ParseString("REQUEST", request, kErrorTextBytes);
    status = AnsiToUtf8(request) + " : Success";
    return 1;
}

// The connection is local, so the link is already ended when this returns; callers parse the reply
// from message_ afterwards without needing it. A false result means status has been written.
bool CDeviceSetter::Operate(const std::string& name, const std::function<void()>& add,
                            const std::string& failText, std::string& status) {
    CDeviceConnection connection(record_.MachineId, record_.IpAddress, record_.Port);
    if (!connection.IsConnected()) {
        status = kFailedToConnect;
        return false;
    }
    BeginRequest(name);
    // Get passes no add step, since a read request consists of the common elements alone.
    if (add) add();
    if (!Exchange()) {
        status = failText;
        return false;
    }
    return true;
}

int CDeviceSetter::Get(const char* operation, std::initializer_list<Field> fields,
                       std::string& status) {
    const char* failed = TextsOf(operation).failed;
    if (!Operate(operation, nullptr, failed, status)) return 0;
    // Values are gathered here and handed out only once all of them have parsed. If
    // GetServerInformation finds "IPAddress" and "Port" but no "PrinterIPAddress", none of its
    // three outputs changes.
    std::vector<int32_t> read;
    for (const Field& f : fields) {
        int32_t v = 0;
        if (!message_.ParseInt(f.name, v)) {
            status = failed;
            return 0;
        }
        read.push_back(v);
    }
    size_t i = 0;
    for (const Field& f : fields) *f.value = read[i++];
    status = TextsOf(operation).done;
    return 1;
}

// The lambda refers to the caller's list by reference, which holds because Operate calls it before
// returning.
int CDeviceSetter::Set(const char* operation, std::initializer_list<Value> values,
                       std::string& status) {
    const auto add = [&] {
        for (const Value& v : values) message_.AddInt(v.name, v.value);
    };
    if (!Operate(operation, add, TextsOf(operation).failed, status)) return 0;
    std::string error;
    if (message_.ParseString("ErrorMessage", error, kErrorTextBytes) && error != "Success") {
        // The terminal's text is in its own code page and has to become UTF-8 before it is shown.
        status = AnsiToUtf8(error);
        return 0;
    }
    status = TextsOf(operation).done;
    return 1;
}

int CDeviceSetter::GetCardEncoding(int32_t& value, std::string& status) {
    return Get("GetCardEncoding", {{"CardEncoding", &value}}, status);
}

int CDeviceSetter::SetCardEncoding(int32_t value, std::string& status) {
    return Set("SetCardEncoding", {{"CardEncoding", value}}, status);
}

int CDeviceSetter::GetDoorOpenTime(int32_t& value, std::string& status) {
    return Get("GetDoorOpenTime", {{"DoorOpenTime", &value}}, status);
}

int CDeviceSetter::SetDoorOpenTime(int32_t value, std::string& status) {
    return Set("SetDoorOpenTime", {{"DoorOpenTime", value}}, status);
}

// Address and port are one reading: either both outputs are set or neither is.
int CDeviceSetter::GetFpServerInformation(int32_t& ipAddress, int32_t& port, std::string& status) {
    return Get("GetFpServerInformation", {{"IPAddress", &ipAddress}, {"Port", &port}}, status);
}

// The address travels as a signed number, so a word with its top bit set is negative here:
// 0xC0A80001 is passed as -1062731775.
int CDeviceSetter::SetFpServerInformation(int32_t ipAddress, int32_t port, std::string& status) {
    return Set("SetFpServerInformation", {{"IPAddress", ipAddress}, {"Port", port}}, status);
}

// The element is called "Protocol", shorter than the operation name; reading and writing must use
// the same one.
int CDeviceSetter::GetPrinterProtocol(int32_t& value, std::string& status) {
    return Get("GetPrinterProtocol", {{"Protocol", &value}}, status);
}

int CDeviceSetter::SetPrinterProtocol(int32_t value, std::string& status) {
    return Set("SetPrinterProtocol", {{"Protocol", value}}, status);
}

// Shares the element names "IPAddress" and "Port" with the Fp server operations; the request name
// alone tells the two apart.
int CDeviceSetter::GetServerInformation(int32_t& serverIp, int32_t& serverPort, int32_t& printerIp,
                                        std::string& status) {
    return Get("GetServerInformation",
               {{"IPAddress", &serverIp}, {"Port", &serverPort}, {"PrinterIPAddress", &printerIp}},
               status);
}

int CDeviceSetter::SetServerInformation(int32_t serverIp, int32_t serverPort, int32_t printerIp,
                                        std::string& status) {
    return Set("SetServerInformation",
               {{"IPAddress", serverIp}, {"Port", serverPort}, {"PrinterIPAddress", printerIp}},
               status);
}

int CDeviceSetter::GetVolume(int32_t& value, std::string& status) {
    return Get("GetVolume", {{"Volume", &value}}, status);
}

int CDeviceSetter::SetVolume(int32_t value, std::string& status) {
    return Set("SetVolume", {{"Volume", value}}, status);
}

int CDeviceSetter::GetWiegandFormat(int32_t& value, std::string& status) {
    return Get("GetWiegandFormat", {{"WiegandFormat", &value}}, status);
}

int CDeviceSetter::SetWiegandFormat(int32_t value, std::string& status) {
    return Set("SetWiegandFormat", {{"WiegandFormat", value}}, status);
}

}  // namespace zentrim
