// The client layer's variables, call-out table and stub game-rule hooks
// (clientcallouts.h). The defaults answer as the client does when a script
// function is missing.
#include "quorvath2/common/clientcallouts.h"

#include <cstdio>

namespace {

int NoTeammate(uint32_t, uint32_t)
{
    return 0;
}

int NotInGroup(uint32_t)
{
    return 0;
}

const char* NoSkin(int)
{
    return nullptr;
}

void WhitePalette(int, float rgba[4])
{
    // All four channels are set to 1, which gives opaque white.
    for (int i = 0; i < 4; ++i)
        rgba[i] = 1.0f;
}

// kDefaults stays apart from gCallouts, so SetClientCallouts can put back each member's default.
const ClientCallouts kDefaults = {&NoTeammate, &NotInGroup, &NoSkin, &WhitePalette};
// Starts as the defaults, so every call-out can be called before SetClientCallouts.
ClientCallouts gCallouts = kDefaults;

template <typename F>
void Take(F& slot, F given, F fallback)
{
    // A null given pointer falls back to the default, which keeps the table free of nulls.
    slot = given ? given : fallback;
}

int Stub(const char* name)
{
    // The line has no newline; fflush makes it appear at once.
    printf("%s called in client (just a stub)!", name);
    fflush(stdout);
    return 0;
}

}  // namespace

ClientLayerVariables& GetClientLayerVariables()
{
    // A function-local static, built on the first call and shared by every caller.
    static ClientLayerVariables variables;
    return variables;
}

const ClientCallouts& GetClientCallouts()
{
    return gCallouts;
}

void SetClientCallouts(const ClientCallouts& c)
{
    // Members are replaced one by one, so passing an all-null table puts every default back.
    Take(gCallouts.isTeammate, c.isTeammate, kDefaults.isTeammate);
    Take(gCallouts.isInMyGroup, c.isInMyGroup, kDefaults.isInMyGroup);
    Take(gCallouts.getShipSkin, c.getShipSkin, kDefaults.getShipSkin);
    Take(gCallouts.getShipPaletteColor, c.getShipPaletteColor, kDefaults.getShipPaletteColor);
}

int GroupIdOf(uint32_t)
{
    return Stub("GroupIdOf");
}

int IsNodeTeammateOfCharId(uint32_t, uint32_t)
{
    return Stub("IsNodeTeammateOfCharId");
}

int IsNodeFriendlyToMines(uint32_t, uint32_t)
{
    return Stub("IsNodeFriendlyToMines");
}

// Unlike the hooks above, it prints no stub line.
int OnMineOwnerReleased(uint32_t, uint16_t)
{
    return 0;
}
