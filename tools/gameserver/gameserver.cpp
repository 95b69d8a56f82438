// The stand-in game server object: the listener, the clients by number, the
// record of received items, and the calls tests make to send items.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gameserver_int.h"
#include "nq/encode/huffman_tables.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/wgafnet/items.h"

GameLog* ServerLog()
{
    // A function-local static, built on first use. It stands in while GetGameLog returns null, so
    // callers never get a null log.
    static GameLog fallback;
    GameLog* log = GetGameLog();
    return log ? log : &fallback;
}

std::string PrintableText(const char* text)
{
    std::string out;
    // A null or empty text gives "". Output stops at 64 characters. Any byte outside 32..126, high
    // bytes included, becomes '?'.
    for (const char* p = text; p && *p && out.size() < 64; ++p)
        out += (*p >= 32 && *p < 127) ? *p : '?';
    return out;
}

// ---- GameServerImpl -----------------------------------------------------

GameServerImpl::GameServerImpl(EventLoop* loop_, const GameServerOptions& options_)
    : Poll_Event(loop_), loop(loop_), options(options_)
{
    // Both ends must code with the same tables; installing them again is
    // harmless when a client in this process already did.
    InstallHuffmanContextTables();
    // The listener calls back into this object through OnNewConnection. Port 0 lets the system
    // choose, and GetPort reports the result.
    listener.reset(new UDPListen(loop, this, options.address.c_str(), options.port));
    // Puts the poll event on the loop so that OnPoll, and with it Reap, runs on each pass. The
    // destructor undoes it first.
    Register();
    if (listener->IsOpen())
        LogPrintf(ServerLog(), "gameserver: listening on %s UDP port %d\n", options.address.c_str(),
                  listener->GetPort());
    else
        LogPrintf(ServerLog(), "gameserver: cannot open %s UDP port %d\n", options.address.c_str(), options.port);
}

GameServerImpl::~GameServerImpl()
{
    // Unregisters before deleting clients so no OnPoll can run during teardown. The listener is
    // reset last because Detach still uses it.
    Unregister();
    for (auto& entry : clients) {
        entry.second->Detach(listener.get());
        delete entry.second;
    }
    clients.clear();
    listener.reset();
}

// Peers are "a.b.c.d:port". A silent server serves nobody.
UDPReceiver* GameServerImpl::OnNewConnection(const char* peerText)
{
    if (options.silent)
        return nullptr;
    // The peer text must give four octets of at most 255 and a port of at most 65535. Otherwise no
    // receiver is returned and the peer is not served.
    unsigned a, b, c, d, port;
    if (sscanf(peerText, "%u.%u.%u.%u:%u", &a, &b, &c, &d, &port) != 5 || a > 255 || b > 255 || c > 255 ||
        d > 255 || port > 65535)
        return nullptr;
    sockaddr_in peer;
    memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = htons(uint16_t(port));
    peer.sin_addr.s_addr = htonl(a << 24 | b << 16 | c << 8 | d);
    // Ids start at 1 and only count up, so an id is never reused even after its client is reaped.
    const int id = nextId++;
    ServerClient* client = new ServerClient(this, id, peer);
    clients[id] = client;
    LogPrintf(ServerLog(), "gameserver: client %d connecting from %s\n", id, peerText);
    return client;
}

void GameServerImpl::OnPoll()
{
    // Reaping here, outside any client callback, means a client that marks itself Gone while
    // handling a datagram is deleted only after it returns.
    Reap();
}

// Deletes clients marked gone. Never called from inside a client's callback.
void GameServerImpl::Reap()
{
    for (auto it = clients.begin(); it != clients.end();) {
        ServerClient* client = it->second;
        if (client->GetState() != ServerClient::Gone) {
            ++it;
            continue;
        }
        client->Detach(listener.get());
        delete client;
        // erase returns the next iterator, so the loop can delete while it walks.
        it = clients.erase(it);
    }
}

ServerClient* GameServerImpl::Get(int client) const
{
    auto it = clients.find(client);
    return it == clients.end() ? nullptr : it->second;
}

ServerClient* GameServerImpl::GetLoggedIn(int client) const
{
    ServerClient* c = Get(client);
    // Clients in AwaitVersion, AwaitLogin, Deferred or Gone all give null.
    return c && c->GetState() == ServerClient::LoggedIn ? c : nullptr;
}

const ServerAccount* GameServerImpl::FindAccount(const char* name) const
{
    // A linear search in insertion order. With duplicate names the first account added wins.
    for (const ServerAccount& account : accounts)
        if (account.name == name)
            return &account;
    return nullptr;
}

// ---- GameServer ---------------------------------------------------------

GameServer::GameServer(EventLoop* loop, const GameServerOptions& options)
    : impl(new GameServerImpl(loop, options))
{
}

// Defaulted here, where GameServerImpl is a complete type, because unique_ptr must see it to
// delete it.
GameServer::~GameServer() = default;

bool GameServer::IsOpen() const { return impl->listener->IsOpen(); }
int GameServer::GetPort() const { return impl->listener->GetPort(); }
// Returns the live options, not a copy. A change such as silent affects the next connection, but
// unlike SetSilent it drops nobody.
GameServerOptions& GameServer::Options() { return impl->options; }

void GameServer::AddAccount(const std::string& name, const std::string& password)
{
    impl->accounts.push_back(ServerAccount{name, password});
}

void GameServer::SetSilent(bool silent)
{
    impl->options.silent = silent;
    // Turning silence off only clears the flag; connections already dropped stay gone.
    if (!silent)
        return;
    // Marks every client first, then reaps them all in one pass.
    for (auto& entry : impl->clients)
        entry.second->MarkGone();
    impl->Reap();
    LogPrintf(ServerLog(), "gameserver: silent; every connection dropped\n");
}

std::vector<int> GameServer::GetClients() const
{
    std::vector<int> ids;
    // Filters Gone clients too, since a client can be marked Gone before the next reap.
    for (const auto& entry : impl->clients)
        if (entry.second->GetState() != ServerClient::Gone)
            ids.push_back(entry.first);
    return ids;
}

int GameServer::FindClient(const char* loginName) const
{
    for (const auto& entry : impl->clients)
        if (entry.second->GetState() == ServerClient::LoggedIn && strcmp(entry.second->GetLoginName(), loginName) == 0)
            return entry.first;
    return -1;
}

bool GameServer::IsLoggedIn(int client) const { return impl->GetLoggedIn(client) != nullptr; }

// Answers for a client in any state, Gone included; -1 only for an unknown id.
int GameServer::GetNode(int client) const
{
    ServerClient* c = impl->Get(client);
    return c ? c->GetNode() : -1;
}

int GameServer::GetLoginCount() const { return impl->logins; }
int GameServer::GetRefusedCount() const { return impl->refused; }
const std::vector<ServerItem>& GameServer::Received() const { return impl->received; }
void GameServer::ClearReceived() { impl->received.clear(); }

int GameServer::GetQueueLength(int client) const
{
    ServerClient* c = impl->Get(client);
    // An unknown id reads as an empty queue.
    return c ? c->GetQueueLength() : 0;
}

bool GameServer::SendGameEvent(int client, uint32_t sourceNode, const EncodeBuffer& event)
{
    // Every item send follows this pattern: only LoggedIn clients, the item written into an
    // EventBuf and closed with EndWrite, then handed to Queue, which decides about fragments.
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteServerGameEventItem(item, sourceNode, &event);
    item.EndWrite();
    c->Queue(item);
    return true;
}

bool GameServer::SendObjectAdd(int client, uint32_t node, uint32_t objectId, uint32_t objectType,
                               const EncodeBuffer& state)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteServerObjectAddItem(item, node, objectId, objectType, &state);
    item.EndWrite();
    c->Queue(item);
    return true;
}

bool GameServer::SendObjectRemove(int client, uint32_t node, uint32_t objectId)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteServerObjectRemoveItem(item, node, objectId);
    item.EndWrite();
    c->Queue(item);
    return true;
}

bool GameServer::SendObjectUpdate(int client, uint32_t node, uint32_t objectId, const EncodeBuffer& state)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteServerObjectUpdateItem(item, node, objectId, &state);
    item.EndWrite();
    c->Queue(item);
    return true;
}

bool GameServer::SendUserAdd(int client, uint32_t user, uint32_t number, const EncodeBuffer& data)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteUserAddItem(item, user, number, &data);
    item.EndWrite();
    c->Queue(item);
    return true;
}

bool GameServer::SendUserRemove(int client, uint32_t user)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteUserRemoveItem(item, user);
    item.EndWrite();
    c->Queue(item);
    return true;
}

bool GameServer::SendUserUpdate(int client, uint32_t user, const EncodeBuffer& data)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteUserUpdateItem(item, user, &data);
    item.EndWrite();
    c->Queue(item);
    return true;
}

bool GameServer::SendServerMessage(int client, int type, const EncodeBuffer* data)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    EventBuf item;
    WriteServerMessageItem(item, type, data);
    item.EndWrite();
    c->Queue(item);
    return true;
}
bool GameServer::SendRawPacket(int client, const EncodeBuffer& packet)
{
    ServerClient* c = impl->Get(client);
    // Unlike the item sends, this works in any state but Gone, so raw packets can be sent before
    // login.
    if (!c || c->GetState() == ServerClient::Gone)
        return false;
    c->QueueRaw(packet);
    return true;
}

bool GameServer::SendOversizedFragments(int client)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    c->QueueOversizedFragments();
    return true;
}

bool GameServer::CloseClient(int client, const EncodeBuffer* data)
{
    ServerClient* c = impl->Get(client);
    if (!c || c->GetState() == ServerClient::Gone)
        return false;
    c->Close(data);
    // Reaps at once, so the id is unknown to every later call.
    impl->Reap();
    return true;
}
