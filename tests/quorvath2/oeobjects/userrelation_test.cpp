// The user relation tests: relation points, alliance, the id forms and the
// process-wide pointer that stays null in this client.
#include <gtest/gtest.h>

#include <map>

#include "quorvath2/oeobjects/userrelation.h"

namespace {

// The cases expect a standing to count only when it is above 13107, so kEdge is the largest value
// that fails.
constexpr uint32_t kGood = 13108;
constexpr uint32_t kEdge = 13107;  // not good

// The record's fields run: a leading 0, the standings toward factions 1, 2 and 3, the general
// standing, the excluded flag, and last the faction.
UserRecord User(int32_t faction, uint32_t s1, uint32_t s2, uint32_t s3, uint32_t general, uint32_t excluded = 0)
{
    return UserRecord{0, s1, s2, s3, general, excluded, faction};
}

// A user manager backed by a map: unknown ids give null, and known ids give a pointer into the map
// entry.
class Users : public UserManagerIF {
public:
    UserRecord* GetUser(uint16_t id) override
    {
        auto it = records.find(id);
        return it == records.end() ? nullptr : &it->second;
    }
    std::map<uint16_t, UserRecord> records;
};

// Relation scores up to three points: p's standing toward q's faction, q's standing toward p's
// faction, and p's own general standing. Factions 1 and 2 use standings 1 and 2, and faction 5
// uses standing 3. A faction of 0, an exclusion, the same record on both sides, or a null side
// scores 0. For example, both in faction 2 with good standing 2 and p's general good scores 1 + 1
// + 1 = 3.
TEST(UserRelation, RelationCountsThreeOneSidedPoints)
{
    Users users;
    struct Case {
        const char* what;
        UserRecord p, q;
        int relation;
    } cases[] = {
        {"both faction 2, all good", User(2, 0, kGood, 0, kGood), User(2, 0, kGood, 0, kGood), 3},
        {"faction 0 on one side", User(0, kGood, kGood, kGood, kGood), User(2, kGood, kGood, kGood, kGood), 0},
        {"p excluded", User(2, 0, kGood, 0, kGood, 1), User(2, 0, kGood, 0, kGood), 0},
        {"exactly 13107 is not good", User(2, 0, kEdge, 0, kEdge), User(2, 0, kEdge, 0, kEdge), 0},
        {"only p's general standing", User(1, 0, 0, 0, kGood), User(2, 0, 0, 0, 0), 1},
        {"q's general standing does not count", User(1, 0, 0, 0, 0), User(2, 0, 0, 0, kGood), 0},
        {"p with q's faction, q with p's", User(1, 0, kGood, 0, 0), User(2, kGood, 0, 0, 0), 2},
        {"faction 5 judged by standing 3", User(5, 0, 0, kGood, 0), User(5, 0, 0, kGood, kGood), 2},
        {"faction 5 ignores standing 1 and 2", User(5, kGood, kGood, 0, 0), User(5, kGood, kGood, 0, 0), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(users.Relation(&c.p, &c.q), c.relation) << c.what;
    UserRecord self = User(2, 0, kGood, 0, kGood);
    EXPECT_EQ(users.Relation(&self, &self), 0);
    EXPECT_EQ(users.Relation(&self, nullptr), 0);
}

// Alliance needs one shared faction above 1, both users' standings toward it good, and p's general
// standing good; q's general standing does not matter.
TEST(UserRelation, AlliedNeedsOneFactionAboveOneAndGoodStandings)
{
    Users users;
    struct Case {
        const char* what;
        UserRecord p, q;
        bool allied;
    } cases[] = {
        {"faction 2, good", User(2, 0, kGood, 0, kGood), User(2, 0, kGood, 0, 0), true},
        {"faction 1 is never allied", User(1, kGood, 0, 0, kGood), User(1, kGood, 0, 0, kGood), false},
        {"different factions", User(2, 0, kGood, kGood, kGood), User(3, 0, kGood, kGood, kGood), false},
        {"p's general standing", User(2, 0, kGood, 0, kEdge), User(2, 0, kGood, 0, kGood), false},
        {"q's standing", User(2, 0, kGood, 0, kGood), User(2, 0, kEdge, 0, kGood), false},
        {"faction 4 on standing 3", User(4, 0, 0, kGood, kGood), User(4, 0, 0, kGood, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(users.Allied(&c.p, &c.q), c.allied) << c.what;
}

// The by-id forms look up both users, and equal low 16 bits (3 and 0x10003) count as the same
// user, giving 0 and not allied.
TEST(UserRelation, IdFormsLookUpAndTreatEqualLowBitsAsOneUser)
{
    Users users;
    users.records[3] = User(2, 0, kGood, 0, kGood);
    users.records[4] = User(2, 0, kGood, 0, kGood);
    EXPECT_EQ(users.RelationByID(3, 4), 3);
    EXPECT_TRUE(users.AlliedByID(3, 4));
    EXPECT_EQ(users.RelationByID(3, 0x10003), 0);
    EXPECT_FALSE(users.AlliedByID(0x20004, 4));
    EXPECT_EQ(users.RelationByID(3, 9), 0);  // no record
    EXPECT_FALSE(users.AlliedByID(9, 3));

    // The process-wide manager starts null, and UserRelation then answers 0. It is set back to
    // null at the end so this precondition holds again.
    ASSERT_EQ(GetUserManager(), nullptr);
    EXPECT_EQ(UserRelation(3, 4), 0);
    SetUserManager(&users);
    EXPECT_EQ(UserRelation(3, 4), 3);
    EXPECT_EQ(UserRelation(4, 0x70004), 0);
    SetUserManager(nullptr);
}

}  // namespace
