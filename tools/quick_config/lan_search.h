// The PC side of the LAN search and network setting: requests broadcast from a UDP socket per
// local IPv4 address, answers collected for a while. Nothing here needs a link connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lan_packets.h"

namespace zentrim {

// Where requests go from and to. Addresses with the first octet in the top byte.
struct LanTargets {
    std::vector<uint32_t> localAddresses;
    uint32_t destination = 0xFFFFFFFF;
    uint16_t port = kLanPort;
};

// The interfaces' IPv4 addresses and 255.255.255.255:20517, unless ZENTRIM_SEARCH_FROM
// (addresses, comma-separated) and ZENTRIM_SEARCH_TO (address:port) say otherwise. Nothing
// when the addresses cannot be had or a variable does not parse.
std::optional<LanTargets> LanTargetsFromEnvironment();
std::optional<std::vector<uint32_t>> ParseAddressList(const std::string& text);
std::optional<std::pair<uint32_t, uint16_t>> ParseDestination(const std::string& text);

using DeviceFound = std::function<void(const DeviceDiscoverResponse&)>;

// A site has a few hundred terminals; a peer that makes up a new ID for every answer would
// otherwise grow the list without end.
inline constexpr int kMaxDevicesListed = 1000;

// Broadcasts the search request every 500 ms for searchTimeMs (taken as signed: 2^31 and more
// search not at all), ending then whatever still arrives, and hands each distinct terminal, by
// unique ID, to found once, at most kMaxDevicesListed of them (listFull, when given, tells
// whether more answered). Returns how many were found; 0 when targets is nothing.
int SearchDevices(const std::optional<LanTargets>& targets, uint32_t searchTimeMs,
                  const DeviceFound& found, bool* listFull = nullptr);

// Broadcasts the set request every 500 ms until any terminal acknowledges it (1) or 5000 ms
// have passed (0).
int ApplyNetworkSettings(const std::optional<LanTargets>& targets, const DeviceSetRequest& request);

}  // namespace zentrim
