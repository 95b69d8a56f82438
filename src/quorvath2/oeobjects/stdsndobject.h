// StdSndObject: a definition-driven object with sounds: one when it enters
// the world, a loop while it is there, one when it leaves and one at each
// collision (at most one per 0.5 s).
//
// Keys: "SoundBegin", "SoundEnd", "SoundLoop", "SoundCollision" (texts,
// sound-definition names; no default).
//
// The loop sound exists exactly while the object is in the world and its
// definition names one (Activate .. Deactivate or destruction). The names are
// the object's own copies, so a redefinition or a cleared definition store
// never leaves the object pointing at freed text.
#pragma once

#include <string>

#include "quorvath2/oeobjects/oeobject.h"

class NQ3DObject;

class StdSndObject : public OEObject {
public:
    // Seconds during which no further collision sound plays.
    static constexpr float kCollisionSoundCooldown = 0.5f;
    // A begin sound plays only for a state at most this many ms old.
    static constexpr int kBeginSoundMaxAgeMs = 399;

    explicit StdSndObject(const ParameterTable& params);
    // Lists the copy (OEObject); names copied, no loop sound, cool-down 0.
    StdSndObject(const StdSndObject& other);
    // Stops the loop sound as Deactivate does.
    ~StdSndObject() override;

    Object* Clone() override;
    void Activate() override;    // begin and loop sounds
    void Deactivate() override;  // loop stops, end sound
    void StepLocal() override;
    void StepRemote() override;
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    void ReadParameters(const ParameterTable& params) override;

    // Moves a running loop sound to the pose at the start of the step just
    // taken and counts the collision cool-down down by one engine step.
    void SyncLoopSound();

    // Sound names; null when the definition names none.
    const char* SoundBeginName() const { return NameOrNull(m_soundbegin); }
    const char* SoundEndName() const { return NameOrNull(m_soundend); }
    const char* SoundLoopName() const { return NameOrNull(m_soundloop); }
    const char* SoundCollisionName() const { return NameOrNull(m_soundcollision); }

    NQ3DObject* m_loopsound;  // holds one reference, or null
    std::string m_soundbegin;
    std::string m_soundend;
    std::string m_soundloop;
    std::string m_soundcollision;
    float m_collisioncooldown;

private:
    static const char* NameOrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
    void ReadSoundNames(const ParameterTable& params);
    void StartLoopSound();
    void StopLoopSound();
    // A sound at the object's pose (with motion when `withMotion`), started
    // with `kind`; returns it with the creator's reference, or null.
    NQ3DObject* StartSoundAtPose(const char* name, int kind, bool withMotion);
    void PlayOneShot(const char* name, const GVector& position, const Quaternion& orientation);
};
