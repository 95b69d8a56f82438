/*
 * Keeps user records in a map keyed by user id; GetUser hands out pointers into it that stay valid
 * until that user is removed or Clear runs.
 */
#include "quorvath3/clientusers.h"

UserRecord* ClientUserManager::GetUser(uint16_t userId)
{
    auto it = m_records.find(userId);
    return it == m_records.end() ? nullptr : &it->second;
}

void ClientUserManager::Add(uint16_t userId)
{
    m_records.emplace(userId, UserRecord{});
}

void ClientUserManager::Remove(uint16_t userId)
{
    m_records.erase(userId);
}

ClientUserManager& GetClientUserManager()
{
    static ClientUserManager manager;
    return manager;
}
