// Connection and login of the game-server client.
//
// Login states and the step that moves between them, LoginStep(event):
//
//   Disconnected --ConnectRequest--> Connecting       open the connection
//   Connecting   --Connected------> VersionSent       send the version message
//   VersionSent  --LoginData------> LoginSent         challenge read, proof made
//                                                      inline, login message sent
//                                   VersionSent       proof job given to the worker
//                                   Disconnected      version refused (notify 1),
//                                                      or no proof could be made
//   VersionSent  --WorkerDone-----> LoginSent         current job: login message sent
//   LoginSent    --LoginData------> LoggedIn          success (notify 0 and 35)
//                                   LoginSent         deferred, a > 0 (notify 60)
//                                   Disconnected      refused (notify 1)
//   any          Disconnect, time-out, server close -> Disconnected
//
// With a network worker, the server's name is resolved and the proof made
// on the worker's thread; the results come back through its output ring and
// are taken up on the game thread after a pass of the event loop, which then
// opens the connection (to the numeric address) or sends the login message.
// Every job carries a number; only a result for the newest job is used.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/net/socket.h"
#include "quorvath2/wgafnet/clientif.h"
#include "quorvath2/wgafnet/wgafworker.h"

// Starts null and is read afresh each time SendVersion writes the version message, so a value set
// later applies to the next connection.
const char* SwitchSText = nullptr;

namespace {

// Atomic so that a store and a load on different threads do not race. Each connect reads it again,
// so a new port applies from the next OpenConnection or FinishConnect.
std::atomic<int> g_gameServerPort{kGameServerPort};

// Shown through NotifyText when the server refuses the protocol version.
const char kOutOfDate[] =
    "Your Quorvath Online installation is out of date.\nPlease quit the game, rerun to update and try again.";
// Used both for a transport time-out and for a failed name lookup or job post while connecting.
const char kTimedOut[] = "Connection to server timed out\n";
const char kProofFailed[] = "Login failed: the server's password setting was not accepted.";

// snprintf with max + 1 bytes keeps at most max characters plus the terminator, so dst must hold
// max + 1 bytes. For example, max 3 and "abcdef" give "abc". A null src becomes the empty string.
void CopyCut(char* dst, const char* src, int max)
{
    snprintf(dst, size_t(max) + 1, "%s", src ? src : "");
}

}  // namespace

void SetGameServerPort(int port)
{
    g_gameServerPort.store(port);
}

int GetGameServerPort()
{
    return g_gameServerPort.load();
}

// Connect takes the first entry whose text begins the login name, so "ec2b" must stay before
// "ec2": otherwise "ec2b:bob" would match "ec2".
const char* const kServerPrefixes[kServerTableSize] = {"main", "test", "dev", "kest", "qd", "ec2b", "ec2", "localhost"};

void GetServerHost(const char* prefix, char* host, int size)
{
    char fallback[kServerNameMax + 1];
    if (strcmp(prefix, "localhost") == 0)
        snprintf(fallback, sizeof fallback, "127.0.0.1");
    else
        snprintf(fallback, sizeof fallback, "%s.quorvath.net", prefix);
    GetNQIniFuncs()->GetString("Servers", prefix, fallback, host, unsigned(size), "config.ini");
}

// ---- worker ---------------------------------------------------------------

NQWGAFNetWorkerThread::~NQWGAFNetWorkerThread()
{
    // Both rings can still hold passwords, challenges or proofs, so they are wiped when the worker
    // object goes away.
    Shutdown();
    WipeSecret(in_ring, sizeof in_ring);
    WipeSecret(out_ring, sizeof out_ring);
}

// Runs on the worker thread through ProcessJob, or inline on the game thread when there is no
// worker. Zeroing the result and copying jobNumber and kind lets CollectWorkerResults match it to
// jobCounter.
void NQWGAFNetWorkerThread::RunJob(InputWorkerdata* job, OutputWorkerdata* result)
{
    memset(result, 0, sizeof *result);
    result->jobNumber = job->jobNumber;
    result->kind = job->kind;
    if (job->kind == kJobConnect) {
        sockaddr_storage address;
        int port = 0;
        // ok is true only when both calls succeed. && skips FormatAddress after a failed lookup.
        // result->address receives the numeric text that FinishConnect opens.
        result->ok = ResolveAddress(&address, job->host, job->port, SOCK_DGRAM, IPPROTO_UDP,
                                    job->anyFamily ? AF_UNSPEC : AF_INET) &&
                     FormatAddress(reinterpret_cast<sockaddr*>(&address), result->address,
                                   sizeof result->address, &port);
    } else {
        // ComputeLoginProof takes proof2 before proof1; keep this order.
        result->ok = ComputeLoginProof(job->password, job->challenge, job->setting, result->proof2, result->proof1);
    }
    // All three secret fields are wiped whatever the job kind, so the slot copy holds no password
    // once the job has run.
    WipeSecret(job->password, sizeof job->password);
    WipeSecret(job->challenge, sizeof job->challenge);
    WipeSecret(job->setting, sizeof job->setting);
}

// Returns true for every job; a failure reaches the game thread only through result->ok.
bool NQWGAFNetWorkerThread::ProcessJob(const InputWorkerdata* job, OutputWorkerdata* result)
{
    // The job is the worker's own copy of the ring slot, so it may be wiped.
    RunJob(const_cast<InputWorkerdata*>(job), result);
    return true;
}

void NQWGAFNetWorkerThread::WipeFreeSlots()
{
    // Slots outside [in_read, in_write) hold no waiting job: the worker has
    // copied them out (in_read moved past them) and does not read them again.
    const uint32_t read = in_read.load(std::memory_order_acquire);
    const uint32_t write = in_write.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i <= in_mask; ++i) {
        // The count of waiting slots runs from read. For example, with mask 7, read 6 and write 9,
        // three slots wait (6, 7 and 0), and slots 1 to 5 are wiped.
        const bool waiting = ((i - read) & in_mask) < ((write - read) & in_mask);
        if (!waiting)
            WipeSecret(&in_ring[i], sizeof in_ring[i]);
    }
}

void WGAFWorkerPoll::OnPoll()
{
    // Results are taken up here on the game thread after a pass of the event loop, not when the
    // worker finishes.
    owner->CollectWorkerResults();
}

bool WGAFClientInst::PostJob(const InputWorkerdata& job)
{
    // Results still waiting belong to older jobs; taking them up first frees
    // the output ring for this job's result.
    CollectWorkerResults();
    // Post fails when the input ring has no free slot. The job then never runs, so the caller must
    // handle false.
    if (!worker->Post(job)) {
        LogPrintf(GetGameLog(), "network worker busy: job %d dropped\n", job.jobNumber);
        return false;
    }
    worker->Signal();
    return true;
}

bool WGAFClientInst::WaitForWorkerBatch()
{
    // False when there is no worker.
    return worker && worker->WaitForBatch();
}

void WGAFClientInst::CollectWorkerResults()
{
    if (!worker)
        return;
    OutputWorkerdata result;
    while (worker->Collect(&result)) {
        // Only a result for the newest job counts as current. Any job posted later raises
        // jobCounter, which makes all earlier results stale.
        const bool current = result.jobNumber == jobCounter;
        if (result.kind == kJobConnect) {
            // A stale connect result, or one arriving after the state has moved on, is dropped
            // without effect.
            if (current && loginState == LoginState::Connecting) {
                if (result.ok)
                    FinishConnect(result.address);
                else
                    ConnectionLost(kTimedOut);
            }
        } else if (current && loginState == LoginState::VersionSent && !result.ok) {
            LoginProofFailed();
        } else if (result.ok) {
            resultJob = result.jobNumber;
            memcpy(resultProof1, result.proof1, sizeof resultProof1);
            memcpy(resultProof2, result.proof2, sizeof resultProof2);
            LoginStep(LoginEvent::WorkerDone);
            // Resetting resultJob and wiping the proofs ensures that a later WorkerDone cannot
            // resend this proof.
            resultJob = -1;
            WipeSecret(resultProof1, sizeof resultProof1);
            WipeSecret(resultProof2, sizeof resultProof2);
        }
        WipeSecret(&result, sizeof result);
    }
    // Once the results are drained, input slots the worker has finished with are wiped, because
    // they held passwords.
    worker->WipeFreeSlots();
}

// ---- connecting -----------------------------------------------------------------

void WGAFClientInst::Connect(const char* server, const char* name, const char* pass, uint8_t version)
{
    // Only a disconnected client takes a new server, name and password. In other states the
    // ConnectRequest is ignored by LoginStep, but lastActivity is still refreshed.
    if (loginState == LoginState::Disconnected) {
        // Fragment state, the send queue and the reassembly table are cleared so nothing from the
        // previous session is sent or rebuilt.
        fragments.Reset();
        versionByte = version;
        sendQueue.Clear();
        fragmentTable.Clear();
        if (!name)
            name = "";
        char host[kServerNameMax + 1];
        const char* colon = strchr(name, ':');
        // "test:alice" takes its server from GetServerHost("test") and logs in as "alice". When no
        // prefix matches, server is unchanged and the name keeps its colon.
        if (colon) {
            for (const char* prefix : kServerPrefixes) {
                if (strncmp(name, prefix, strlen(prefix)) == 0) {
                    GetServerHost(prefix, host, sizeof host);
                    server = host;
                    name = colon + 1;
                    break;
                }
            }
            LogPrintf(GetGameLog(), "Using server %s, loginname %s\n", server ? server : "", name);
        }
        // server may point at the local host buffer, so it must be copied here before the block
        // ends.
        CopyCut(serverName, server, kServerNameMax);
        CopyCut(loginName, name, kLoginNameMax);
        // Wiping first clears any tail of a longer old password that would remain after the new
        // terminator.
        WipeSecret(password, sizeof password);
        CopyCut(password, pass, kPasswordMax);
    }
    LoginStep(LoginEvent::ConnectRequest);
    lastActivity = GetEngineTimeMs();
}

void WGAFClientInst::OpenConnection()
{
    const int port = GetGameServerPort();
    // Without a worker, the server name goes to the transport unresolved.
    if (!worker) {
        FinishConnect(serverName);
        return;
    }
    InputWorkerdata job;
    memset(&job, 0, sizeof job);
    CopyCut(job.host, serverName, kServerNameMax);
    job.port = port;
    // The new number supersedes every earlier job, so a late result of an earlier lookup is
    // ignored.
    job.jobNumber = ++jobCounter;
    job.kind = kJobConnect;
    job.anyFamily = lookupAnyFamily;
    if (!PostJob(job))
        ConnectionLost(kTimedOut);
}

void WGAFClientInst::FinishConnect(const char* address)
{
    TransportOpen(address, GetGameServerPort());
}

void WGAFClientInst::SendVersion()
{
    // The OEM id comes from oem.ini and defaults to 0.
    const int oem = GetNQIniFuncs()->GetInt("oem", "oemid", 0, "oem.ini");
    EventBuf message;
    WriteVersionMessage(message, versionByte, oem, loginName, SwitchSText);
    message.EndWrite();
    SendServerRequest(kRequestLogin, &message);
}

// Unlike Disconnect, this sends no close datagram and does not call TransportClose; it only logs,
// changes state and notifies.
void WGAFClientInst::ConnectionLost(const char* text)
{
    LogPrintfLevel(GetGameLog(), 0, "%s", text);
    loginState = LoginState::Disconnected;
    NotifyText(kNotifyConnectionLost, text, true);
}

void WGAFClientInst::Disconnect(uint32_t reason)
{
    // Only a live connection gets the close datagram carrying reason. SEND_ALL_NOW is requested
    // before TransportClose.
    if (loginState != LoginState::Disconnected) {
        EventBuf message;
        message.PutUInt32(reason, EncodeContext::NONE);
        message.EndWrite();
        TransportSend(kDatagramClose, message.GetData(), message.GetLength());
        TransportControl(UDPXcvr::OPTION_SEND_ALL_NOW, 0);
        TransportClose();
    }
    loginState = LoginState::Disconnected;
}

bool WGAFClientInst::VerifyPassword(const char* text)
{
    return PasswordsEqual(password, text);
}

void WGAFClientInst::OnTimeout(const TransceiverRef& from)
{
    // Events from any other transceiver, such as one from an earlier connection, are ignored.
    if (from.get() != static_cast<Transceiver*>(connection.get()))
        return;
    ConnectionLost(kTimedOut);
}

void WGAFClientInst::OnConnected(const TransceiverRef& from)
{
    if (from.get() != static_cast<Transceiver*>(connection.get()))
        return;
    LoginStep(LoginEvent::Connected);
}

// ---- login steps ---------------------------------------------------------------------

void WGAFClientInst::ReadChallengeItem()
{
    Challenge challenge;
    ReadChallenge(loginBuffer, &challenge);
    // A refused version sets Disconnected directly, without a close datagram.
    if (!challenge.accepted) {
        LogPrintfLevel(GetGameLog(), 0, "Protocol version does not match server.\n");
        LogPrintfLevel(GetGameLog(), 0, "Please use the update utility to update your Quorvath installation.\n");
        loginState = LoginState::Disconnected;
        NotifyText(kNotifyLoginFailed, kOutOfDate, false);
        return;
    }
    const uint8_t* c = challenge.challenge;
    // Logs only the first 8 challenge bytes, at level 1.
    LogPrintfLevel(GetGameLog(), 1, "received challenge %02x%02x%02x%02x%02x%02x%02x%02x; sending login info\n", c[0],
                   c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    SendLoginInfo(challenge.challenge, challenge.setting);
    WipeSecret(&challenge, sizeof challenge);
}

void WGAFClientInst::SendLoginInfo(const uint8_t challenge[kChallengeBytes], const char* setting)
{
    // An empty setting is allowed; a non-empty one must be a valid bcrypt setting.
    if (setting[0] && !IsValidBcryptSetting(setting)) {
        LogPrintfLevel(GetGameLog(), 0, "Login proof failed: the server sent no valid bcrypt setting\n");
        LoginProofFailed();
        return;
    }
    InputWorkerdata job;
    memset(&job, 0, sizeof job);
    job.jobNumber = ++jobCounter;
    job.kind = kJobProof;
    memcpy(job.password, password, sizeof job.password);
    memcpy(job.challenge, challenge, sizeof job.challenge);
    // kSettingSize - 1 leaves room for the terminator in job.setting.
    CopyCut(job.setting, setting, kSettingSize - 1);
    // With a worker, the state stays VersionSent until CollectWorkerResults delivers WorkerDone
    // for this job number.
    if (worker) {
        PostJob(job);
        WipeSecret(&job, sizeof job);
        return;
    }
    OutputWorkerdata result;
    // Without a worker, the proof is computed inline and blocks the game thread until it is done.
    NQWGAFNetWorkerThread::RunJob(&job, &result);
    if (result.ok)
        SendLoginMessage(result.proof1, result.proof2);
    else
        LoginProofFailed();
    WipeSecret(&job, sizeof job);
    WipeSecret(&result, sizeof result);
}

void WGAFClientInst::SendLoginMessage(const uint8_t proof1[8], const uint8_t proof2[32])
{
    EventBuf message;
    WriteLoginMessage(message, loginName, proof1, proof2);
    message.EndWrite();
    SendServerRequest(kRequestLogin, &message);
    // Set only after the message is queued. A LoginData arriving later is then read as the login
    // result.
    loginState = LoginState::LoginSent;
}

void WGAFClientInst::LoginProofFailed()
{
    // Disconnect(0) closes the transport before the failure notice, so the state is Disconnected
    // when listeners run.
    Disconnect(0);
    NotifyText(kNotifyLoginFailed, kProofFailed, false);
}

void WGAFClientInst::ReadLoginResultItem()
{
    LoginResult result;
    ReadLoginResult(loginBuffer, &result);
    if (result.message[0])
        LogPrintf(GetGameLog(), "%s\n", result.message);
    if (result.success) {
        loginState = LoginState::LoggedIn;
        Notify(kNotifyLoggedIn, nullptr);
        NotifyText(kNotifyLoginMessage, result.message, false);
        return;
    }
    EventBuf data;
    data.PutString(result.message, EncodeContext::ASCII);
    // When a > 0 the login is deferred. The data then holds message, a, b and extra, and the state
    // stays LoginSent to wait for another LoginData. Otherwise the data holds only the two
    // strings.
    if (result.a > 0) {
        data.PutInt32(result.a, EncodeContext::NONE);
        data.PutInt32(result.b, EncodeContext::NONE);
    }
    data.PutString(result.extra, EncodeContext::ASCII);
    data.EndWrite();
    // Rewound so the receiver reads from the first field.
    data.BeginRead();
    if (result.a <= 0)
        loginState = LoginState::Disconnected;
    Notify(result.a > 0 ? kNotifyLoginDeferred : kNotifyLoginFailed, &data);
}

void WGAFClientInst::LoginStep(LoginEvent event)
{
    // Any event not handled for the current state is ignored.
    switch (loginState) {
    case LoginState::Disconnected:
        if (event == LoginEvent::ConnectRequest) {
            LogPrintfLevel(GetGameLog(), 1, "connecting to %s:%d\n", serverName, GetGameServerPort());
            loginState = LoginState::Connecting;
            OpenConnection();
        }
        break;
    case LoginState::Connecting:
        if (event == LoginEvent::Connected) {
            LogPrintfLevel(GetGameLog(), 1, "sending protocol version\n");
            // The version is sent before the state changes, so the LoginData answering it finds
            // VersionSent.
            SendVersion();
            loginState = LoginState::VersionSent;
        }
        break;
    case LoginState::VersionSent:
        if (event == LoginEvent::LoginData)
            ReadChallengeItem();
        else if (event == LoginEvent::WorkerDone && resultJob == jobCounter)
            SendLoginMessage(resultProof1, resultProof2);
        break;
    case LoginState::LoginSent:
        if (event == LoginEvent::LoginData)
            ReadLoginResultItem();
        break;
    case LoginState::LoggedIn:
        break;
    }
}
