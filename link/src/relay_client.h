// Relay client of a link: reaches a terminal through a relay server, by direct TCP, else by
// reliable UDP after hole punching, else through the relay itself, and hands the link the
// first channel that works.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "relay_messages.h"
#include "relay_socket.h"

namespace qz {

class CCommBase;
class RudpSocket;

// 0 nothing yet or relayed login refused, 1 worker started or reliable UDP, 2 peer not found,
// 3 password differs, 4 relayed, 5 direct TCP.
enum RelayStatus : int {
    kRelayNone = 0,
    kRelayStarted = 1,
    kRelayNotFound = 2,
    kRelayPasswordDiffers = 3,
    kRelayRelayed = 4,
    kRelayDirect = 5,
};

class CCommP2P {
  public:
    CCommP2P(CCommBase* owner, uint32_t serverIp = 0, uint32_t serverPort = 0, uint32_t valueA = 0,
             uint32_t valueB = 0);
    ~CCommP2P();
    CCommP2P(const CCommP2P&) = delete;
    CCommP2P& operator=(const CCommP2P&) = delete;

    void Destroy();
    int Start();
    void Stop();
    int SignalStop(int value);
    void RequestFindPeer(uint32_t k1, uint32_t k2);
    void RequestFindPeerUnlock(uint32_t k1, uint32_t k2);
    int TakeFindPeerRequest();
    int TakeFindPeerUnlockRequest();
    void SetSocketTimeout(uint32_t ms);

    // Connect mode (StartP2pX, reopen) and prepare mode (PrepareP2pX); 1/0, status out.
    int OpenConnect(int* status);
    int OpenPrepare(int* status);
    uint32_t RelayRead(void* buffer, uint32_t length, int timeoutMs);
    uint32_t RelayWrite(const void* data, uint32_t length, int timeoutMs);

    // The last NewUserLogin answer of the prepare mode.
    const uint8_t* LastLogin() const { return lastLogin_; }
    int Status() const { return status_.load(); }
    // True while a worker runs and has not been told to stop.
    bool Running();
    // The channel in use: a taken TCP socket, else the reliable-UDP transport when connected.
    bool HasTakenSocket() const { return taken_.load() >= 0; }

    // Test hooks: the clock the worker's timers read, and fixed initial sequence numbers.
    void SetClock(RelayClock clock) { clock_ = std::move(clock); }
    void SetFixedIsn(std::optional<uint32_t> isn) { fixedIsn_ = isn; }

    uint32_t serverAddress = 0;
    uint32_t serverPort = 0;
    uint32_t registrationA = 0;
    uint32_t registrationB = 0;
    uint32_t key1 = 0;
    uint32_t key2 = 0;

  private:
    enum class Wait { Registered, Connected };

    // Asks the worker to find the peer by the keys the client holds.
    void Request(uint32_t bit, int mode);
    void Worker();
    int Dispatch(RelaySocket& server, const uint8_t* message, size_t size);
    int Handle_NewUserLogin(RelaySocket& server, const uint8_t* message);
    int Handle_NewUserUdp(RelaySocket& server, const uint8_t* message);
    int Handle_NewUserLoginRelayedRes(RelaySocket& server);
    int SendToRelay(RelaySocket& server, uint32_t pairing);
    void TakeOverSocket(RelaySocket& socket);
    void ConfigureSocket();
    void WorkerEnded();
    // Waits for the event or the stop in 1 ms steps, running the progress callback between.
    bool WaitEvent(Wait which, int totalMs);
    uint32_t RegistrationValue() const;
    uint32_t TakenTransfer(void* buffer, uint32_t length, int timeoutMs, bool write);

    CCommBase* owner_;
    std::atomic<int> mode_{1};
    uint8_t lastLogin_[relay::kNewUserLoginSize] = {relay::kNewUserLogin};
    uint8_t lastRegistration_[relay::kRegisterPeerResSize] = {relay::kRegisterPeerRes};
    std::unique_ptr<RudpSocket> transport_;
    std::atomic<int> status_{0};
    std::atomic<int> taken_{-1};
    std::atomic<int> broken_{0};
    uint32_t socketTimeout_ = 0;
    std::atomic<uint32_t> requests_{0};
    uint32_t pendingPairing_ = 0;
    bool udpHandled_ = false;

    std::mutex mutex_;
    std::condition_variable signal_;
    bool started_ = false;  // the events exist
    bool stop_ = false;
    bool registered_ = false;
    bool connected_ = false;
    int cancelFd_ = -1;
    std::thread worker_;

    RelayClock clock_;
    std::optional<uint32_t> fixedIsn_;
};

}  // namespace qz
