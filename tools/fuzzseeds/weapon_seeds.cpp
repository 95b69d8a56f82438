// Seeds of fuzz_weaponstate: [class selector][one state], the states written
// by the weapon objects' own encoders, the selector numbered as in the
// target: missile, torpedo, guided missile, mine, sentry mine, beam,
// power-up. Guided missiles and sentry mines name the target the fuzz
// target puts in its world (object 4 of node 3), or none.
//
// Seeds of fuzz_shipdamage: damage records of 14 bytes (vector as three
// float32 LE, sign byte, type byte) as a weapon splits its damage over the
// ship's axes, for hits that the shield holds, that break it, that destroy
// the ship, repairs, and typed and sourceless hits.
#include <cstring>
#include <string>

#include "fuzzseeds/fuzzseeds.h"
#include "fuzzseeds/objectseeds.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/beamer.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/powerup.h"
#include "quorvath2/oeobjects/stdmine.h"
#include "quorvath2/oeobjects/stdmissile.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/ubermissile.h"
#include "quorvath2/oeobjects/weaponmine.h"
#include "quorvath2/oeobjects/wgafobject.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Selector : uint8_t { kMissile, kTorpedo, kGuided, kMine, kSentry, kBeam, kPowerUp };

void Move(Object& object, GVector at, GVector velocity)
{
    object.position = at;
    object.velocity = velocity;
}

void Missiles(std::vector<FuzzSeed>& seeds)
{
    const ParameterTable none;
    StdMissile missile(none);
    Move(missile, {1, 2, 3}, {0, 0, 300});
    seeds.push_back(SelectedStateSeed("missile", kMissile, missile));
    Move(missile, {-5e4f, 0, 7}, {0, 0, 0});
    seeds.push_back(SelectedStateSeed("missile-still", kMissile, missile));
    StdMissile torpedo(none);
    torpedo.collision_class = kKindTorpedo;
    torpedo.m_launchernode = 3;
    Move(torpedo, {0, 10, 0}, {40, 0, 40});
    seeds.push_back(SelectedStateSeed("torpedo", kTorpedo, torpedo));
}

void Guided(std::vector<FuzzSeed>& seeds, Object* target)
{
    UberMissile guided{ParameterTable{}};
    guided.m_launchernode = 2;
    Move(guided, {0, 0, -40}, {0, 0, 45});
    guided.m_target.Set(target);
    seeds.push_back(SelectedStateSeed("guided-target", kGuided, guided));
    guided.m_target.Clear();
    Move(guided, {3, 0, 0}, {0, 20, 0});
    seeds.push_back(SelectedStateSeed("guided-free", kGuided, guided));
}

void Mines(std::vector<FuzzSeed>& seeds, Object* target)
{
    StdMine mine{ParameterTable{}};
    Move(mine, {0, 0, 5}, {1, 0, 0});
    seeds.push_back(SelectedStateSeed("mine", kMine, mine));
    mine.m_ownerchar = 77;
    seeds.push_back(SelectedStateSeed("mine-owned", kMine, mine));
    WeaponMine sentry{ParameterTable{}};
    Move(sentry, {0, 0, 20}, {0, 0, 0});
    seeds.push_back(SelectedStateSeed("sentry", kSentry, sentry));
    sentry.m_candidate.Set(target);
    sentry.m_ownerchar = 9;
    seeds.push_back(SelectedStateSeed("sentry-target", kSentry, sentry));
    sentry.m_candidate.Clear();
}

void Others(std::vector<FuzzSeed>& seeds)
{
    Beamer beam{ParameterTable{}};
    Move(beam, {0, 0, 0}, {0, 0, 0});
    beam.m_length = 12.0f;
    seeds.push_back(SelectedStateSeed("beam", kBeam, beam));
    beam.m_length = 0.0f;
    seeds.push_back(SelectedStateSeed("beam-empty", kBeam, beam));
    PowerUpObject crate{ParameterTable{}};
    Move(crate, {0, 4, 0}, {0, -1, 0});
    crate.m_itemtype = 3;
    crate.m_quantity = 20;
    seeds.push_back(SelectedStateSeed("powerup", kPowerUp, crate));
}

// One damage record: `amount` from a weapon facing `facing` against a ship
// at rest in the identity orientation.
void AddHit(Bytes& bytes, const Quaternion& facing, float amount, bool damage, uint8_t type)
{
    Matrix3 frame, weapon;
    QuatToMatrix3(&frame, QuatIdentity());
    QuatToMatrix3(&weapon, facing);
    float vector[3];
    ComputeDamageVector(frame, weapon, amount, vector);
    uint8_t record[14];
    std::memcpy(record, vector, sizeof vector);
    record[12] = damage ? 1 : 0;
    record[13] = type;
    bytes.insert(bytes.end(), record, record + sizeof record);
}

}  // namespace

std::vector<FuzzSeed> ShipDamageSeeds(const FuzzSeedPlace&)
{
    const Quaternion ahead = QuatIdentity(), side = {0.0f, 0.70710678f, 0.0f, 0.70710678f},
                     slant = {0.19134172f, 0.46193977f, 0.19134172f, 0.84462320f};
    std::vector<FuzzSeed> seeds(4);
    seeds[0].name = "shield-holds";
    AddHit(seeds[0].bytes, ahead, 40.0f, true, 0);
    AddHit(seeds[0].bytes, side, 60.0f, true, 1);
    seeds[1].name = "shield-breaks";
    AddHit(seeds[1].bytes, slant, 600.0f, true, 0);
    AddHit(seeds[1].bytes, side, 120.0f, true, 2);
    AddHit(seeds[1].bytes, ahead, 50.0f, false, 0);
    seeds[2].name = "destroyed";
    AddHit(seeds[2].bytes, ahead, 5000.0f, true, 0x80);
    AddHit(seeds[2].bytes, slant, 20.0f, true, 0);
    seeds[3].name = "repairs";
    AddHit(seeds[3].bytes, side, 900.0f, true, 5);
    AddHit(seeds[3].bytes, side, 300.0f, false, 0x80);
    AddHit(seeds[3].bytes, ahead, 3.0f, true, 0);
    return seeds;
}

std::vector<FuzzSeed> WeaponStateSeeds(const FuzzSeedPlace&)
{
    std::vector<FuzzSeed> seeds;
    SeedObjectEngine engine;
    {
        auto* target = new WGAFObject();
        target->AddRef();
        target->key = MakeObjectKey(4, 3);
        Missiles(seeds);
        Guided(seeds, target);
        Mines(seeds, target);
        Others(seeds);
        target->Release();
    }
    return seeds;
}
