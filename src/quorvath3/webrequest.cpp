#include "quorvath3/webrequest.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <deque>
#include <fcntl.h>
#include <lua.hpp>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath3/clientengine.h"

extern "C" int luaopen_curl(lua_State* L);

namespace {

// Debian's binding names its easy-handle type so; scripts and this file
// use "CURL.easy".
constexpr char kBindingEasyType[] = "curleasy.type";
constexpr char kEasyType[] = "CURL.easy";

struct WebRequest {
    CURL* handle = nullptr;
    int handleRef = LUA_NOREF;
    int doneRef = LUA_NOREF;
    int errRef = LUA_NOREF;
    int writeRef = LUA_NOREF;
    int headerRef = LUA_NOREF;
    std::string upload;  // the worker reads it while the request runs
    size_t offset = 0;
    // Whether body chunks and header lines go to the game thread; a second
    // perform_async on the busy handle may change them mid-transfer.
    std::atomic<bool> wantBody{false};
    std::atomic<bool> wantHeader{false};
};

enum ReplyKind : int32_t { kReplyBody = 0, kReplyHeader = 1, kReplyFinished = 2, kReplyFailed = 3 };

// Written whole into the reply pipe: one write below PIPE_BUF, so replies
// never interleave.
struct WebReply {
    int32_t kind;
    int32_t length;
    WebRequest* request;
    char* data;  // heap copy owned by the receiver; null for 2 and 3
};

static_assert(sizeof(WebReply) <= 512, "a reply is one atomic pipe write");

std::atomic<bool> g_stopping{false};

// ---- worker side (no Lua here)

bool WriteWhole(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// 1 read whole, 0 end of file, -1 error.
int ReadWhole(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        got += static_cast<size_t>(n);
    }
    return 1;
}

int g_replyWriteFd = -1;  // written before the worker starts

void SendReply(int32_t kind, WebRequest* request, const char* data, size_t length)
{
    WebReply reply{kind, static_cast<int32_t>(length), request, nullptr};
    if (data && length > 0) {
        reply.data = static_cast<char*>(malloc(length));
        if (!reply.data)
            return;
        memcpy(reply.data, data, length);
    }
    if (!WriteWhole(g_replyWriteFd, &reply, sizeof reply))
        free(reply.data);
}

size_t WebWriteToPipe(char* data, size_t size, size_t count, void* user)
{
    auto* request = static_cast<WebRequest*>(user);
    size_t n = size * count;
    if (n > INT32_MAX)
        return 0;
    if (request->wantBody.load())
        SendReply(kReplyBody, request, data, n);
    return n;
}

size_t WebHeaderToPipe(char* data, size_t size, size_t count, void* user)
{
    auto* request = static_cast<WebRequest*>(user);
    size_t n = size * count;
    if (n > INT32_MAX)
        return 0;
    if (request->wantHeader.load())
        SendReply(kReplyHeader, request, data, n);
    return n;
}

size_t WebPutRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* request = static_cast<WebRequest*>(user);
    size_t left = request->upload.size() - request->offset;
    size_t n = size * count < left ? size * count : left;
    memcpy(buffer, request->upload.data() + request->offset, n);
    request->offset += n;
    return n;
}

// Neutral callbacks for a handle outside an asynchronous request: a body
// goes nowhere, an upload is empty.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }
size_t EmptyRead(char*, size_t, size_t, void*) { return 0; }

// Aborts the transfer when the process shuts the worker down.
int WebProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_stopping.load() ? 1 : 0;
}

// ---- the RPC object

class ThreadedRPCWriter : public IO_Event {
public:
    explicit ThreadedRPCWriter(int writeFd) { fd = writeFd; }

    void Send(WebRequest* request)
    {
        pending_.push_back(request);
        if (pending_.size() == 1)
            Flush();
    }

    void OnWritable() override { Flush(); }

    std::deque<WebRequest*>& Pending() { return pending_; }

private:
    // Writes queued requests as the pipe accepts them; the interest is
    // writable while some remain.
    void Flush()
    {
        while (!pending_.empty()) {
            const char* bytes = reinterpret_cast<const char*>(&pending_.front());
            ssize_t n = write(fd, bytes + written_, sizeof(WebRequest*) - written_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written_ += static_cast<size_t>(n);
            if (written_ == sizeof(WebRequest*)) {
                pending_.pop_front();
                written_ = 0;
            }
        }
        SetMode(pending_.empty() ? 0 : kWantWrite);
    }

    std::deque<WebRequest*> pending_;
    size_t written_ = 0;
};

class ThreadedRPC : public IO_Event {
public:
    bool Start(EventLoop* loop);
    void Stop();
    void OnReadable() override;
    void Send(WebRequest* request) { writer_->Send(request); }

private:
    void Work();

    int requestRead_ = -1, requestWrite_ = -1;
    int replyRead_ = -1, replyWrite_ = -1;
    std::thread worker_;
    EventLoop* loop_ = nullptr;
    IOEventHandle handle_ = nullptr;
    IOEventHandle writerHandle_ = nullptr;
    ThreadedRPCWriter* writer_ = nullptr;
    WebReply reply_{};
    size_t received_ = 0;
};

std::mutex g_creationMutex;
ThreadedRPC* g_rpc = nullptr;
EventLoop* g_loop = nullptr;
lua_State* g_lua = nullptr;
std::set<WebRequest*> g_requests;          // sent, not finished (game thread)
std::map<CURL*, WebRequest*> g_busyHandles;  // the running request of each handle

void DeliverWebReply(const WebReply& reply);
void FreeRequest(WebRequest* request);

bool ThreadedRPC::Start(EventLoop* loop)
{
    int request[2], reply[2];
    if (pipe(request) != 0)
        return false;
    if (pipe(reply) != 0) {
        close(request[0]);
        close(request[1]);
        return false;
    }
    requestRead_ = request[0];
    requestWrite_ = request[1];
    replyRead_ = reply[0];
    replyWrite_ = reply[1];
    printf("allocated pipes: %d->%d, %d->%d\n", requestWrite_, requestRead_, replyWrite_, replyRead_);
    g_replyWriteFd = replyWrite_;
    g_stopping.store(false);
    worker_ = std::thread(&ThreadedRPC::Work, this);
    loop_ = loop;
    fd = replyRead_;
    SetMode(kWantRead);
    fcntl(replyRead_, F_SETFL, fcntl(replyRead_, F_GETFL) | O_NONBLOCK);
    fcntl(requestWrite_, F_SETFL, fcntl(requestWrite_, F_GETFL) | O_NONBLOCK);
    handle_ = loop_->AddIOEvent(this);
    writer_ = new ThreadedRPCWriter(requestWrite_);
    writerHandle_ = loop_->AddIOEvent(writer_);
    return true;
}

void ThreadedRPC::Work()
{
    {
        // The object is complete once its creator lets go of the mutex.
        std::lock_guard<std::mutex> guard(g_creationMutex);
    }
    for (;;) {
        WebRequest* request = nullptr;
        int got = ReadWhole(requestRead_, &request, sizeof request);
        if (got < 0) {
            perror("RPC thread");
            return;
        }
        if (got == 0)
            return;
        CURLcode rc = curl_easy_perform(request->handle);
        WebReply done{rc == CURLE_OK ? kReplyFinished : kReplyFailed, 0, request, nullptr};
        if (!WriteWhole(replyWrite_, &done, sizeof done))
            return;
    }
}

void ThreadedRPC::OnReadable()
{
    for (;;) {
        char* bytes = reinterpret_cast<char*>(&reply_);
        ssize_t n = read(fd, bytes + received_, sizeof reply_ - received_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            if (n < 0)
                perror("RPC");
            SetMode(0);
            return;
        }
        received_ += static_cast<size_t>(n);
        if (received_ < sizeof reply_)
            continue;
        received_ = 0;
        WebReply reply = reply_;
        DeliverWebReply(reply);
        // A callback may have shut the object down.
        if (g_rpc != this)
            return;
    }
}

void ThreadedRPC::Stop()
{
    g_stopping.store(true);
    // End of file on the request pipe ends the worker after its transfer.
    for (WebRequest* request : writer_->Pending())
        FreeRequest(request);
    writer_->Pending().clear();
    loop_->RemoveIOEvent(writerHandle_);
    delete writer_;
    close(requestWrite_);
    // Replies nobody will deliver are read and their data freed, also while
    // the worker still writes them (it would block on a full pipe).
    fcntl(replyRead_, F_SETFL, fcntl(replyRead_, F_GETFL) & ~O_NONBLOCK);
    std::thread drain([this] {
        if (received_ > 0 &&
            ReadWhole(replyRead_, reinterpret_cast<char*>(&reply_) + received_, sizeof reply_ - received_) == 1)
            free(reply_.data);
        WebReply reply;
        while (ReadWhole(replyRead_, &reply, sizeof reply) == 1)
            free(reply.data);
    });
    worker_.join();
    close(replyWrite_);  // end of file for the drain
    drain.join();
    close(requestRead_);
    close(replyRead_);
    loop_->RemoveIOEvent(handle_);
}

// ---- game side

void Unref(lua_State* L, int& ref)
{
    if (L && ref != LUA_NOREF && ref != LUA_REFNIL)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}

// Leaves the handle with callbacks that never reach a freed record.
void ResetHandle(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, EmptyRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
}

void FreeRequest(WebRequest* request)
{
    ResetHandle(request->handle);
    g_busyHandles.erase(request->handle);
    g_requests.erase(request);
    Unref(g_lua, request->doneRef);
    Unref(g_lua, request->errRef);
    Unref(g_lua, request->writeRef);
    Unref(g_lua, request->headerRef);
    Unref(g_lua, request->handleRef);
    delete request;
}

// Calls the registry function ref with one string (or none).
void CallReference(int ref, const char* data, size_t length, bool withData)
{
    lua_State* L = g_lua;
    if (!L || ref == LUA_NOREF)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (withData)
        lua_pushlstring(L, data ? data : "", length);
    CallWithTraceback(L, withData ? 1 : 0, 0);
}

void DeliverWebReply(const WebReply& reply)
{
    WebRequest* request = reply.request;
    bool known = g_requests.count(request) != 0;
    if (reply.kind == kReplyBody || reply.kind == kReplyHeader) {
        if (known && reply.length >= 0) {
            int ref = reply.kind == kReplyBody ? request->writeRef : request->headerRef;
            CallReference(ref, reply.data, static_cast<size_t>(reply.length), true);
        }
        free(reply.data);
        return;
    }
    free(reply.data);
    if (!known || (reply.kind != kReplyFinished && reply.kind != kReplyFailed))
        return;
    // The callback is taken out before the record goes, so that done or
    // err may start the next request on the same handle.
    int callback = LUA_NOREF;
    int& chosen = reply.kind == kReplyFinished ? request->doneRef : request->errRef;
    callback = chosen;
    chosen = LUA_NOREF;
    FreeRequest(request);
    CallReference(callback, nullptr, 0, false);
    Unref(g_lua, callback);
}

CURL* EasyHandle(lua_State* L, int index)
{
    void* userdata = luaL_checkudata(L, index, kEasyType);
    return *static_cast<CURL**>(userdata);
}

void CheckOption(lua_State* L, WebRequest* request, CURLcode rc)
{
    if (rc == CURLE_OK)
        return;
    ResetHandle(request->handle);
    delete request;
    luaL_error(L, "%s", curl_easy_strerror(rc));
}

// The options of one asynchronous transfer; a failure raises the Lua error
// with libcurl's text. Body and header callbacks are always ours; the
// request's flags say whether their data goes on to the game thread.
void SetRequestOptions(lua_State* L, WebRequest* request, bool upload)
{
    CURL* h = request->handle;
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, WebProgress));
    // Callbacks a script gave a blocking perform would run Lua on the
    // worker: every callback of this transfer is one of ours.
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WebWriteToPipe));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_WRITEDATA, request));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, WebHeaderToPipe));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_HEADERDATA, request));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_READFUNCTION, upload ? WebPutRead : EmptyRead));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_READDATA, request));
    CheckOption(L, request, curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, nullptr));
    if (upload) {
        CheckOption(L, request, curl_easy_setopt(h, CURLOPT_UPLOAD, 1L));
        CheckOption(L, request,
                    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request->upload.size())));
    }
}

bool FieldIs(lua_State* L, int table, const char* key, int type)
{
    if (lua_isnone(L, table))
        return false;
    lua_getfield(L, table, key);
    bool is = lua_type(L, -1) == type;
    lua_pop(L, 1);
    return is;
}

int TakeReference(lua_State* L, int table, const char* key)
{
    lua_getfield(L, table, key);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

ThreadedRPC* GetRPC()
{
    std::lock_guard<std::mutex> guard(g_creationMutex);
    if (!g_rpc) {
        EventLoop* loop = g_loop ? g_loop : GetClientEventLoop();
        if (!loop)
            return nullptr;
        auto* rpc = new ThreadedRPC;
        if (!rpc->Start(loop)) {
            delete rpc;
            return nullptr;
        }
        g_rpc = rpc;
    }
    return g_rpc;
}

// The callbacks of the table: done and err always, write and header when
// they are functions (else none, and their data is dropped on the worker).
void TakeCallbacks(lua_State* L, int table, WebRequest* request)
{
    bool write = FieldIs(L, table, "write", LUA_TFUNCTION);
    bool header = FieldIs(L, table, "header", LUA_TFUNCTION);
    request->doneRef = TakeReference(L, table, "done");
    request->errRef = TakeReference(L, table, "err");
    request->writeRef = write ? TakeReference(L, table, "write") : LUA_NOREF;
    request->headerRef = header ? TakeReference(L, table, "header") : LUA_NOREF;
    request->wantBody.store(write);
    request->wantHeader.store(header);
}

// A second perform_async while the handle's transfer runs: its callbacks
// replace the running request's, which then reports to them. The transfer
// itself is not touched, so new upload data cannot apply.
void ReplaceCallbacks(lua_State* L, int table, WebRequest* request)
{
    if (FieldIs(L, table, "putData", LUA_TSTRING) || FieldIs(L, table, "putData", LUA_TNUMBER))
        LogOrPrintf("perform_async: the handle's transfer is running; its upload data is kept and the new one "
                    "ignored.\n");
    Unref(g_lua, request->doneRef);
    Unref(g_lua, request->errRef);
    Unref(g_lua, request->writeRef);
    Unref(g_lua, request->headerRef);
    TakeCallbacks(L, table, request);
}

int PerformAsync(lua_State* L)
{
    CURL* handle = EasyHandle(L, 1);
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TTABLE);
    int table = lua_istable(L, 2) ? 2 : 0;
    if (!table || !FieldIs(L, table, "done", LUA_TFUNCTION))
        return luaL_error(L, "missing done callback");
    if (!FieldIs(L, table, "err", LUA_TFUNCTION))
        return luaL_error(L, "missing err callback");
    auto busy = g_busyHandles.find(handle);
    if (busy != g_busyHandles.end()) {
        ReplaceCallbacks(L, table, busy->second);
        return 0;
    }
    ThreadedRPC* rpc = GetRPC();
    if (!rpc)
        return luaL_error(L, "web requests are not available");
    lua_getfield(L, table, "putData");
    bool upload = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
    auto* request = new WebRequest;
    request->handle = handle;
    if (upload) {
        size_t length = 0;
        const char* data = lua_tolstring(L, -1, &length);
        request->upload.assign(data, length);
    }
    lua_pop(L, 1);
    SetRequestOptions(L, request, upload);
    TakeCallbacks(L, table, request);
    lua_pushvalue(L, 1);
    request->handleRef = luaL_ref(L, LUA_REGISTRYINDEX);
    g_requests.insert(request);
    g_busyHandles[handle] = request;
    rpc->Send(request);
    return 0;
}

// h:escape(s): s URL-escaped by libcurl (every byte but letters, digits and
// "-._~" as %XX); nil when libcurl cannot.
int Escape(lua_State* L)
{
    CURL* handle = EasyHandle(L, 1);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    if (length > static_cast<size_t>(INT_MAX))
        return luaL_error(L, "escape: the text is too long (%d bytes at most)", INT_MAX);
    char* escaped = curl_easy_escape(handle, text, static_cast<int>(length));
    if (!escaped) {
        LogOrPrintf("escape: libcurl could not escape a text of %zu bytes.\n", length);
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, escaped);
    curl_free(escaped);
    return 1;
}

// perform and setopt of the binding, refused while the handle's
// asynchronous request runs on the worker.
int GuardedEasyMethod(lua_State* L)
{
    if (g_busyHandles.count(EasyHandle(L, 1)))
        return luaL_error(L, "a request is running on this handle");
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
}

void GuardMethod(lua_State* L, int metatable, const char* name)
{
    lua_getfield(L, metatable, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, GuardedEasyMethod, 1);
    lua_setfield(L, metatable, name);
}

}  // namespace

bool OpenCurlModule(lua_State* L)
{
    int top = lua_gettop(L);
    lua_pushcfunction(L, luaopen_curl);
    if (lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1)) {
        LogOrPrintf("Unable to open the cURL module: %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
        lua_settop(L, top);
        return false;
    }
    lua_setfield(L, LUA_GLOBALSINDEX, "cURL");
    lua_getfield(L, LUA_REGISTRYINDEX, kBindingEasyType);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        luaL_getmetatable(L, kEasyType);
    }
    if (!lua_istable(L, -1)) {
        LogOrPrintf("The cURL module has no easy-handle type.\n");
        lua_settop(L, top);
        return false;
    }
    int metatable = lua_gettop(L);
    lua_pushvalue(L, metatable);
    lua_setfield(L, LUA_REGISTRYINDEX, kEasyType);
    GuardMethod(L, metatable, "perform");
    GuardMethod(L, metatable, "setopt");
    lua_pushcfunction(L, PerformAsync);
    lua_setfield(L, metatable, "perform_async");
    lua_pushcfunction(L, Escape);
    lua_setfield(L, metatable, "escape");
    lua_settop(L, top);
    g_lua = L;
    return true;
}

void SetWebRequestLoop(EventLoop* loop)
{
    g_loop = loop;
}

void ShutdownWebRequests()
{
    ThreadedRPC* rpc;
    {
        std::lock_guard<std::mutex> guard(g_creationMutex);
        rpc = g_rpc;
        g_rpc = nullptr;
    }
    if (rpc) {
        rpc->Stop();
        delete rpc;
    }
    while (!g_requests.empty())
        FreeRequest(*g_requests.begin());
    g_busyHandles.clear();
}

int WebRequestsInFlight()
{
    return static_cast<int>(g_requests.size());
}
