// WGAFClientInst: the client's one link to the game server. It owns the
// reliable-UDP connection, logs in (login.cpp), queues and sends items
// (clientsend.cpp) and processes received packets (clientif.cpp), reporting
// everything to its EventIF receiver.
//
// Game thread only, except the network worker's jobs (name lookup and the
// login proof), whose results come back through the worker's output ring
// and are taken up after a pass of the event loop.
#pragma once

#include <cstdint>

#include "nq/encode/encbuf.h"
#include "nq/net/udpxcvr.h"
#include "quorvath2/wgafnet/fragment.h"
#include "quorvath2/wgafnet/login.h"
#include "quorvath2/wgafnet/networkif.h"

class NQWGAFNetWorkerThread;
class WGAFWorkerPoll;

enum class LoginState : int {
    Disconnected = 1,
    Connecting = 2,
    VersionSent = 3,
    LoginSent = 4,
    LoggedIn = 5,
};

enum class LoginEvent : int {
    ConnectRequest = 1,  // Connect
    Connected = 2,       // the connection is established
    LoginData = 3,       // a LoginData item sits in the login buffer
    WorkerDone = 4,      // a login proof is ready
};

// Login-name prefixes that select a server, in the order they are tested.
constexpr int kServerTableSize = 8;
extern const char* const kServerPrefixes[kServerTableSize];
// The host of a prefix: key `prefix` of section "Servers" in "config.ini";
// "127.0.0.1" for "localhost", "<prefix>.quorvath.net" for the others when
// the setting is absent.
void GetServerHost(const char* prefix, char* host, int size);

class WGAFClientInst : public WGAFClientIF, public UDPReceiver, public Timer_Event {
public:
    // Keep-alive after this long without traffic either way, and the timer
    // that offers the connection a chance to send.
    static constexpr int kKeepAliveMs = 2000;
    static constexpr int kTimerMs = 250;
    static constexpr int kPacketBufferBytes = 2047;
    static constexpr int kLoginBufferBytes = 2047;

    WGAFClientInst(EventLoop* loop, EventIF* receiver, bool useWorker);
    ~WGAFClientInst() override;
    WGAFClientInst(const WGAFClientInst&) = delete;
    WGAFClientInst& operator=(const WGAFClientInst&) = delete;

    // ---- NetworkIF / WGAFClientIF ----
    void Connect(const char* server, const char* loginName, const char* password, uint8_t versionByte) override;
    void Disconnect() override { Disconnect(0); }
    void Disconnect(uint32_t reason) override;
    bool IsConnected() override { return loginState == LoginState::LoggedIn; }
    int SetOption(int option, intptr_t value) override;
    void SendObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state) override;
    void SendObjectRemove(uint32_t node, uint32_t objectId) override;
    void SendObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state) override;
    void SendUnsupported() override;
    void SendGameEvent(int reserved, EncodeBuffer* event, uint32_t target) override;
    void SendServerRequest(uint32_t kind, EncodeBuffer* data) override;
    // 1 logs ping and rates and returns 0; 2 send rate; 3 receive rate;
    // 4 bytes sent; 5 bytes received; 6 rtt x 10; 7 rtt deviation x 10;
    // 8 loss percent x 1000; 9 datagram limit; 10 largest received;
    // 11 queued items; 12 lost packets; others 0.
    int GetStats(int index) override;
    int LocalWrite(const void* data, int length) override;
    bool VerifyPassword(const char* text) override;

    // ---- UDPReceiver ----
    int OnReceive(const TransceiverRef& connection, int type, const void* data, int length) override;
    int OnBadPacket(const TransceiverRef& connection, int length, int error) override;
    void OnTimeout(const TransceiverRef& connection) override;
    void OnConnected(const TransceiverRef& connection) override;
    int OnCanSend(const TransceiverRef& connection, int room) override;
    int OnAllAcknowledged(const TransceiverRef& connection) override;
    int ControlValue(int code, void* value) override;

    // ---- Timer_Event: every 250 ms ----
    void OnTimer(uint64_t now) override;

    // Reads the items of one packet and hands them to the receiver.
    virtual int ProcessPacket(EncodeBuffer* buffer);
    // A fragment item (the reader after its type).
    virtual void ReassembleFragment(EncodeBuffer* packet);

    // The login state machine.
    void LoginStep(LoginEvent event);
    // Takes up the network worker's finished jobs; run after every pass of
    // the event loop (the client registers it as a poll event).
    void CollectWorkerResults();
    // Waits until the network worker has finished a batch of jobs (false at
    // once without a worker thread). For tests and tools that drive the
    // event loop themselves.
    bool WaitForWorkerBatch();

    // ---- queries ----
    LoginState GetLoginState() const { return loginState; }
    int GetQueueLength() const { return sendQueue.Length(); }
    int32_t GetJobCounter() const { return jobCounter; }
    uint64_t GetLastActivity() const { return lastActivity; }
    const char* GetServerName() const { return serverName; }
    const char* GetLoginName() const { return loginName; }
    uint8_t GetVersionByte() const { return versionByte; }
    const SendQueue& GetSendQueue() const { return sendQueue; }
    const FragmentSender& GetFragmentSender() const { return fragments; }
    const FragmentTable& GetFragmentTable() const { return fragmentTable; }
    UDPXcvr* GetConnection() const { return connection.get(); }
    bool HasWorker() const { return worker != nullptr; }
    // For tests that start in the middle of a login.
    void SetLoginStateForTesting(LoginState state) { loginState = state; }

protected:
    // The connection as the client uses it; tests replace these with a
    // scripted transport.
    virtual int TransportSend(int type, const void* data, int length);
    virtual int TransportControl(int option, intptr_t value);
    // Connect, then accept the server's clock value (which Connect clears).
    virtual int TransportOpen(const char* host, int port);
    virtual void TransportClose();
    virtual int TransportState();
    virtual void TransportRequestSend();

private:
    void Enqueue(EventBuf* item, int32_t objectId, int kind);
    void RecordSent(int type, uint32_t node, uint32_t objectId, uint32_t objectType, const EncodeBuffer* state);
    void RecordReceived(int type, uint32_t node, uint32_t objectId, uint32_t objectType, const EncodeBuffer* data);
    void Notify(int type, EncodeBuffer* data);
    void NotifyText(int type, const char* text, bool withTrueBit);
    void ConnectionLost(const char* text);
    void ProcessItem(int type, EncodeBuffer& buffer, bool* stop);
    void DeliverLoginData(EncodeBuffer& buffer, bool* stop);

    // login.cpp
    void OpenConnection();
    void FinishConnect(const char* address);
    void SendVersion();
    void ReadChallengeItem();
    void SendLoginInfo(const uint8_t challenge[kChallengeBytes], const char* setting);
    void SendLoginMessage(const uint8_t proof1[8], const uint8_t proof2[32]);
    void LoginProofFailed();
    void ReadLoginResultItem();
    bool PostJob(const struct InputWorkerdata& job);
    void WipeWorkerSlots();

    SendQueue sendQueue;
    uint64_t lastActivity = 0;
    FragmentTable fragmentTable;
    FragmentSender fragments;
    LoginState loginState = LoginState::Disconnected;
    NQWGAFNetWorkerThread* worker = nullptr;
    WGAFWorkerPoll* workerPoll = nullptr;
    int32_t jobCounter = 0;
    UDPXcvrRef connection;
    EncodeBuffer loginBuffer;  // memory of the running call only
    uint8_t versionByte = 0;
    char loginName[kLoginNameMax + 1] = {};
    char password[kPasswordMax + 1] = {};
    char serverName[kServerNameMax + 1] = {};
    // The finished proof waiting for WorkerDone.
    int32_t resultJob = -1;
    uint8_t resultProof1[8] = {};
    uint8_t resultProof2[32] = {};
    int reassemblyDepth = 0;
    bool lookupAnyFamily = true;  // transport option 9
};
