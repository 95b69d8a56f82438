// The textured line a beam draws (the beam weapon and the beam fence): a
// white material with the beam's texture, the line posted on the line list,
// a texture swap on new parameters, and the release of both.
#pragma once

#include <cstdint>
#include <string>

#include "nq/fx/nqtexturedline.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/gvector.h"

namespace beamline {

inline constexpr int kPostList = 0;
inline constexpr uint32_t kMaterialFlags = 7;
inline constexpr uint32_t kTextureFlags = 1;

// A new line from `from` to `to`, posted on the line list. The material is
// taken from the current supervisor when there is one; without one the
// line draws with no material.
inline void Make(NQTexturedLine*& line, NQMaterial*& material, const std::string& texture, const GVector& from,
                 const GVector& to, float width)
{
    if (NQSupervisor* sv = CurrentSupervisor()) {
        material = sv->GetMaterial(nullptr);
        if (material) {
            for (float& c : material->diffuse)
                c = 1.0f;
            material->flags = kMaterialFlags;
            material->texturemap = sv->GetTexture(texture.c_str(), kTextureFlags);
        }
    }
    line = new NQTexturedLine(material, from, to, width);
    line->AddPost(kPostList);
}

// Takes the line off the list and deletes it, and gives the material back.
inline void Delete(NQTexturedLine*& line, NQMaterial*& material)
{
    if (line) {
        if (line->m_post == kPostList)
            line->RemovePost(kPostList);
        delete line;
        line = nullptr;
    }
    if (material) {
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->ReleaseMaterial(material);
        material = nullptr;
    }
}

// Puts the named texture on a live material in place of the one it had.
inline void SwapTexture(NQMaterial* material, const std::string& texture)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!material || !sv)
        return;
    NQTexture* fresh = sv->GetTexture(texture.c_str(), kTextureFlags);
    if (material->texturemap)
        sv->ReleaseTexture(material->texturemap);
    material->texturemap = fresh;
}

}  // namespace beamline
