// UserManagerIF: how game objects ask about the users (players) behind
// nodes. The interface judges how two users stand to each other by their
// faction and standings; finding a user's record by its 16-bit id is left to
// an implementation.
//
// One process-wide pointer exists. No implementation is installed in this
// client, so it stays null and every caller behaves as for a user without a
// record. Game thread only.
//
// Relation(p, q), 0..3: 0 for the same or a missing record, an excluded p,
// or a faction 0 on either side; otherwise one point each for
//   p's standing with q's faction is good
//   q's standing with p's faction is good
//   p's general standing is good
// (not symmetric: only p's exclusion and general standing count).
// A standing is good above 13107; factions 3 and above share one standing.
#pragma once

#include <cstdint>

#include "quorvath2/oe/object.h"

// The fields of a user record the relation tests and the zones read, in
// this order; an implementation may keep more around them.
struct UserRecord {
    ObjectKey currentZone;  // the zone the user is in (object id, node id)
    uint32_t standing1;     // with faction 1
    uint32_t standing2;     // with faction 2
    uint32_t standing3;     // with faction 3 and every faction above
    uint32_t generalStanding;
    uint32_t excluded;      // not 0: the user relates to nobody
    int32_t faction;        // 0 for none
};

class UserManagerIF {
public:
    // A standing counts as good above this.
    static constexpr uint32_t kGoodStanding = 13107;

    virtual ~UserManagerIF() = default;
    // The record of a user, or null.
    virtual UserRecord* GetUser(uint16_t userId) = 0;

    // 0 for ids equal in their low 16 bits; otherwise Relation of the two
    // records GetUser finds.
    virtual int RelationByID(uint32_t a, uint32_t b);
    virtual int Relation(const UserRecord* p, const UserRecord* q);
    // False for ids equal in their low 16 bits; otherwise Allied of the two
    // records.
    virtual bool AlliedByID(uint32_t a, uint32_t b);
    // Different records of one faction of at least 2, each with a good
    // standing with it, and p's general standing good.
    virtual bool Allied(const UserRecord* p, const UserRecord* q);

    // The user's standing with faction f (f >= 1).
    static uint32_t StandingWith(const UserRecord& user, int32_t faction);
};

// The installed implementation, or null (always null in this client).
UserManagerIF* GetUserManager();
void SetUserManager(UserManagerIF* manager);

// 0 when the ids are equal in their low 16 bits or no manager is installed;
// otherwise the installed manager's RelationByID.
int UserRelation(uint32_t a, uint32_t b);
