// Helpers of the particle, emitter, manager and effect tests: a database
// filled in code (objects, effects and lists), installed together with an
// effect manager and a game clock that the tests advance frame by frame,
// and a particle group that records what emitters give it.
#ifndef TESTS_NQ_FX_FXPARTICLETEST_H
#define TESTS_NQ_FX_FXPARTICLETEST_H

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/kernel/clock.h"
#include "nq/utils/mtrand.h"

namespace fxtest {

typedef std::initializer_list<std::pair<const char*, const char*>> Params;

inline std::unique_ptr<FXInfoObject> MakeObject(int kind, const char* name, Params params)
{
    auto obj = std::make_unique<FXInfoObject>(kind, name);
    for (const auto& p : params)
        obj->SetParam(p.first, p.second);
    return obj;
}

// One AddParticle call.
struct Added {
    GVector position, velocity, parentVelocity;
    float scale, age;
};

// A group that keeps the calls it gets and steps nothing.
class RecordingGroup : public FXParticleGroup {
public:
    RecordingGroup() : FXParticleGroup(nullptr) {}
    void Animate(float) override {}
    void AddParticle(const GVector* p, const GVector* v, const GVector* pv, float scale, float age) override
    {
        added.push_back({*p, *v, *pv, scale, age});
    }
    void ClearParticles() override { added.clear(); }
    int ParticleCount() const override { return int(added.size()); }
    int Capacity() const override { return int(added.capacity()); }
    std::vector<Added> added;
};

// The database, manager and clock of one test; everything is installed for
// the test's lifetime and removed afterwards.
class FXFixture : public testing::Test {
protected:
    FXFixture()
    {
        SetFXInfo(&info);
        manager = std::make_unique<FXManager>();
        SetFXManager(manager.get());
        clock.Reset(1000);
        SetCurrentGameClock(&clock);
        rDoEffects = 3;
        SeedRandom(1234);
    }
    ~FXFixture() override
    {
        manager.reset();
        SetFXManager(nullptr);
        SetFXInfo(nullptr);
        SetCurrentGameClock(nullptr);
        rDoEffects = 3;
    }

    // A named object in the database.
    FXInfoObject* Object(int kind, const char* name, Params params)
    {
        auto& slot = info.objects[name];
        slot = MakeObject(kind, name, params);
        return slot.get();
    }
    // An effect made of unnamed components (kind and parameters each).
    FXEffectDef* Effect(const char* name, std::vector<std::pair<int, Params>> components)
    {
        auto def = std::make_unique<FXEffectDef>(name);
        for (const auto& c : components)
            def->objects.push_back(MakeObject(c.first, nullptr, c.second));
        FXEffectDef* raw = def.get();
        info.effects[name] = std::move(def);
        return raw;
    }
    void List(const char* name, std::vector<std::vector<std::string>> items)
    {
        auto list = std::make_unique<FXInfoList>(name);
        for (auto& words : items) {
            list->items.push_back(std::make_unique<FXStringList>());
            list->items.back()->words = words;
        }
        info.lists[name] = std::move(list);
    }
    // The next frame's clock reading: the stamp moves on by dt.
    void Tick(float dt) { clock.Advance(int(dt * 1000.0f + 0.5f)); }

    FXInfo info;
    std::unique_ptr<FXManager> manager;
    GameClock clock;
};

inline void ExpectNear(const GVector& a, const GVector& b, float eps, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

} // namespace fxtest

#endif
