// A scene object that queues flares with the flare renderer: `count` flares
// of its material along x at depth z, in the pass that draws flares.
#ifndef TESTS_NQ_SUPERVISOR_FLARESOURCE_H
#define TESTS_NQ_SUPERVISOR_FLARESOURCE_H

#include "nq/supervisor/allflares.h"
#include "nq/supervisor/nqobject.h"

namespace svtest {

class FlareSource : public NQObject {
public:
    FlareSource(NQMaterial* material, int count, float z) : material_(material), count_(count), z_(z) {}
    NQObject* Clone() override { return this; }
    void Animate(float) override {}
    void Render(NQGL* gl, int pass) override
    {
        static const float kColour[4] = {1, 0.5f, 0.25f, 1};
        if (pass != 1)
            return;
        for (int i = 0; i < count_; ++i)
            GetAllFlares()->AddFlare(gl, pass, material_, GVector{float(i), 1, z_}, kColour, 2, 0);
    }

private:
    NQMaterial* material_;
    int count_;
    float z_;
};

} // namespace svtest

#endif
