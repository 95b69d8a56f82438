// The client's user-relation manager: a record for every user the server
// has announced (UserAdd) until it goes (UserRemove), so the zones can note
// which zone each user's ship is in. The records start blank: no faction
// and no standings, so every relation test answers "none". Installed as the
// process-wide UserManagerIF while the client engine runs. Game thread only.
#pragma once

#include <cstdint>
#include <map>

#include "quorvath2/oeobjects/userrelation.h"

class ClientUserManager : public UserManagerIF {
public:
    UserRecord* GetUser(uint16_t userId) override;
    // A blank record for a new user; a known user keeps its record.
    void Add(uint16_t userId);
    void Remove(uint16_t userId);
    void Clear() { m_records.clear(); }

private:
    std::map<uint16_t, UserRecord> m_records;
};

ClientUserManager& GetClientUserManager();
