// The lens-flare renderer: camera-facing point sprites queued while the
// scene passes draw, drawn in batches of up to 256, one draw a material.
//
// One instance, made at start-up and reached through GetAllFlares; it is in
// no scene list. The scene passes call Render at the end of the opaque and
// of the transparent pass and Animate right after, which empties the queue.
// While the background pass runs the renderer is immediate: each flare is
// drawn at once with the background's set-up and nothing is queued.
//
// Batches are keyed by material address and kept (with one material
// reference each) until the renderer is destroyed; their arrays are made
// with the batch, so queueing allocates nothing. Game thread only.
#pragma once

#include <map>

#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/utils/gvector.h"

class NQGL;
struct NQMaterial;

class AllFlares : public NQObject {
public:
    static constexpr int kBatchCapacity = 256;

    AllFlares() = default;
    ~AllFlares() override;

    NQObject* Clone() override { return this; }
    // Empties every batch; the time is not used.
    void Animate(float seconds) override;
    // Draws every batch that holds flares, in material address order.
    void Render(NQGL* gl, int pass) override;

    // Queues one flare (pass has no effect); a full batch is drawn first.
    void AddFlare(NQGL* gl, int pass, NQMaterial* material, const GVector& position, const float colour[4],
                  float size, uint32_t extra);

    int m_immediate = 0;  // 1 while the background pass runs

    // Flares queued for the material (0 when it has no batch).
    int QueuedCount(NQMaterial* material) const;

private:
    struct Batch {
        NQPrimitive primitive;  // kind 1; count = queued flares
        float positions[kBatchCapacity * 3];
        float colours[kBatchCapacity * 4];
        float sizes[kBatchCapacity];
        uint32_t extras[kBatchCapacity];
    };
    static void Draw(NQGL* gl, NQPrimitive* primitive);

    std::map<NQMaterial*, Batch*> m_batches;
};

// The one flare renderer; null before CreateAllFlares and after
// DeleteAllFlares.
AllFlares* GetAllFlares();
void CreateAllFlares();
void DeleteAllFlares();
