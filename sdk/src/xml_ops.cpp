// One general operation, carried by command 0x200.
#include <vector>

#include "exchange.h"
#include "operations.h"
#include "xml_document.h"

namespace sdk {

int GeneralOperationXml(CTerminal& t, std::string* document) {
    t.lastError = kNotDone;
    std::string machineText;
    if (!XmlFindValue(*document, "MachineID", &machineText)) return 0;
    const int32_t machine = XmlReadInteger(machineText);
    if (machine < 1 || machine > 999) return 0;

    // The text with its terminating zero, sent in an even number of bytes.
    std::vector<uint8_t> request(document->begin(), document->end());
    request.push_back(0);
    if (request.size() % 2 != 0) request.pop_back();
    const uint32_t n = static_cast<uint32_t>(request.size());

    Select(static_cast<uint32_t>(machine));
    uint32_t m = 0;
    if (!SendCommand(t, DeviceCommand::GeneralOperationXml, 0, n) || !Accepted(t) ||
        !BulkSend(t, request.data(), n) || !Accepted(t) || !Accepted(t, &m))
        return 0;
    // The answer's length comes from the terminal: no more than a document can hold.
    if (m >= kXmlCapacity) {
        t.lastError = kReceiveFailed;
        return 0;
    }
    std::vector<char> answer(m + 1, 0);
    if (!BulkReceive(t, answer.data(), m)) return 0;
    *document = std::string(answer.data());
    return Done(t);
}

}  // namespace sdk
