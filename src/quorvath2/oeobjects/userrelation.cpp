// The relation tests of UserManagerIF (drawn in userrelation.h) and the
// process-wide pointer.
#include "quorvath2/oeobjects/userrelation.h"

namespace {

// Null until SetUserManager stores a pointer; nothing here takes ownership of it or deletes it.
UserManagerIF* gUserManager = nullptr;

bool SameUser(uint32_t a, uint32_t b)
{
    // Only the low 16 bits count, so 0x00010005 and 0x00020005 name the same user, matching the
    // 16-bit id that GetUser takes.
    return (a & 0xffffu) == (b & 0xffffu);
}

bool Good(uint32_t standing)
{
    // Strictly above, so a standing of exactly 13107 is not good.
    return standing > UserManagerIF::kGoodStanding;
}

}  // namespace

UserManagerIF* GetUserManager() { return gUserManager; }

void SetUserManager(UserManagerIF* manager) { gUserManager = manager; }

uint32_t UserManagerIF::StandingWith(const UserRecord& user, int32_t faction)
{
    // Every faction other than 1 and 2 reads standing3; Relation and Allied rule out faction 0
    // before calling this.
    if (faction == 1)
        return user.standing1;
    if (faction == 2)
        return user.standing2;
    return user.standing3;
}

int UserManagerIF::Relation(const UserRecord* p, const UserRecord* q)
{
    if (!p || !q || p == q || p->excluded || p->faction == 0 || q->faction == 0)
        return 0;
    // Example: p is in faction 1 with standing2 20000 and general standing 13108, and q is in
    // faction 2 with standing1 5000, which gives 1 + 0 + 1 = 2.
    return int(Good(StandingWith(*p, q->faction))) + int(Good(StandingWith(*q, p->faction))) +
           int(Good(p->generalStanding));
}

bool UserManagerIF::Allied(const UserRecord* p, const UserRecord* q)
{
    if (!p || !q || p == q || p->faction < 2 || q->faction != p->faction)
        return false;
    return Good(StandingWith(*p, p->faction)) && Good(p->generalStanding) && Good(StandingWith(*q, p->faction));
}

int UserManagerIF::RelationByID(uint32_t a, uint32_t b)
{
    if (SameUser(a, b))
        return 0;
    return Relation(GetUser(static_cast<uint16_t>(a)), GetUser(static_cast<uint16_t>(b)));
}

bool UserManagerIF::AlliedByID(uint32_t a, uint32_t b)
{
    if (SameUser(a, b))
        return false;
    return Allied(GetUser(static_cast<uint16_t>(a)), GetUser(static_cast<uint16_t>(b)));
}

int UserRelation(uint32_t a, uint32_t b)
{
    if (SameUser(a, b) || !gUserManager)
        return 0;
    return gUserManager->RelationByID(a, b);
}
