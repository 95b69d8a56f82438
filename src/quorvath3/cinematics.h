// Cinematics: short scripted camera sequences that take over the player view
// camera (travel through wormholes and jumps, leaving a station, death, and
// the two menu backdrops).
//
//   none --StartCinematicOfType--> current --Update each frame-->
//        (false) --> released, deleted, Lua "CinematicFinished" --> none
//   current --StopCurrentCinematic--> deleted at once, no Lua call --> none
//   current --StartCinematicOfType--> old one released and deleted (no Lua
//        call), the new one current
//
// At most one cinematic is current; game thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "nq/utils/gvector.h"

class Object;
struct CameraView;
struct lua_State;

class Cinematic {
public:
    // Stores the start time, sets the "fov" setting on the supervisor and
    // takes a reference on the target (which may be null).
    Cinematic(Object* target, int32_t now);
    virtual ~Cinematic();
    Cinematic(const Cinematic&) = delete;
    Cinematic& operator=(const Cinematic&) = delete;

    // Drops the followed object.
    virtual void ReleaseTarget();
    // Fills out (when given); false once the cinematic is over (out is still
    // filled on that call).
    virtual bool Update(int32_t now, CameraView* out) = 0;
    virtual bool IsFirstPerson() const { return false; }
    virtual bool IsMenuCinematic() const { return false; }

    Object* Target() const { return m_target; }
    const GVector& Position() const { return m_position; }

protected:
    // Drops the target when it has left the world.
    void CheckTarget();
    void Fill(CameraView* out) const;

    int32_t m_start;
    Object* m_target;  // counted reference
    GVector m_position{0, 0, 0};
    Matrix3 m_orientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
};

// Type codes of StartCinematicOfType.
enum CinematicType : int {
    kCinematicEnterWormhole = 0,
    kCinematicDeath = 1,
    kCinematicInsideWormhole = 2,
    kCinematicExitWormhole = 3,
    kCinematicExitStation = 4,
    kCinematicJumpOut = 5,
    kCinematicJumpDestination = 6,
    kCinematicJumpDestinationStorm = 7,
    kCinematicStartMenu = 100,
    kCinematicStartMenuStatic = 101,
    kCinematicStartMenuStation = 110,
    kCinematicStartMenuStationStatic = 111,
    kCinematicSoundHold = 200,
    kCinematicInStationMenu = 201,
};

void StartCinematicOfType(int type);
// Fills out from the current cinematic; false when none is current. A
// cinematic that reports its end is released, deleted and announced.
bool UpdateCinematic(CameraView* out, int32_t now);
void StopCurrentCinematic();
bool IsCinematicActive();
bool IsCinematicFirstPerson();
Cinematic* CurrentCinematic();
bool TakeExitStationFlag();
void SetFirstPersonCinematics(bool on);
bool UseFirstPersonCinematics();
// Set while positional sounds are held (menus).
bool GetSoundHold();

// Game.StartCinematic, StopCinematic, IsCinematicRunning,
// SetDoFirstPersonCinematics, GetDoFirstPersonCinematics,
// SetSustainedPerformanceMode.
void RegisterCinematicLuaFunctions(lua_State* L);
