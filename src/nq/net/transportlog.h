// Internal to the reliable-UDP transport: where its log lines go.
#ifndef NQ_NET_TRANSPORTLOG_H
#define NQ_NET_TRANSPORTLOG_H

class GameLog;

// The current game log, or a plain standard-output log while the client has
// not made one yet (tools and tests).
GameLog* TransportLog();

// Verbosity level of the lines about dropped datagrams: a hostile sender
// could otherwise fill the log with them.
enum { TRANSPORT_DROP_LOG_LEVEL = 1 };

#endif
