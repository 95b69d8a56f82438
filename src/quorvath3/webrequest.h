// Asynchronous web requests for scripts: the module cURL (Debian's Lua
// binding of libcurl, loaded as "curl") gains the easy-handle method
// perform_async(handle, {done, err, write, header, putData}), which runs
// the transfer on one worker thread and delivers the body chunks, header
// lines and the completion to Lua callbacks on the game thread through the
// event loop.
//
//   game thread                 request pipe             worker thread
//   perform_async --(WebRequest*)---------------------> curl_easy_perform
//   event loop <------------(WebReply: kind, request, data, length)----
//     kind 0 body chunk, 1 header line: write/header callback, data freed
//     kind 2 finished, 3 failed: references released, done/err called
//
// Each request carries its own record (callbacks, upload copy, a reference
// that keeps the handle from being collected) from perform_async to its
// final reply, so requests on different handles neither swap callbacks nor
// lose a buffer the worker reads; they run one after the other. While a
// handle's request runs, a second perform_async on it replaces that
// request's callbacks (the rest of the transfer and its completion go to
// the new ones; new upload data is ignored), and perform and setopt are
// refused. The easy handle also gains escape(s), libcurl's URL escaping.
// Transfers are limited to http and https, redirects included, and always
// verify the peer and host.
//
// One worker and one pair of pipes per process, created by the first
// perform_async; the creation mutex guards that and the worker's first
// read of the object. Lua is touched on the game thread only.
#pragma once

class EventLoop;
struct lua_State;

// Opens the binding as the global cURL, registers its easy-handle type
// under the name "CURL.easy" as well and adds perform_async and escape (with
// the guards on perform and setopt). Callbacks run on this state. False (logged) when
// the module cannot be opened.
bool OpenCurlModule(lua_State* L);

// The loop replies arrive on; null: the client engine's loop. Set before
// the first perform_async.
void SetWebRequestLoop(EventLoop* loop);

// Stops the worker (a running transfer is aborted), frees every request
// and reply not delivered and removes the object from its loop. Callbacks
// of unfinished requests are not called. Run before the Lua state closes.
void ShutdownWebRequests();

// Requests sent and not yet finished.
int WebRequestsInFlight();
