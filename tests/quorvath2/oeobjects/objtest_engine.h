// A small object engine for the game-object tests: own node 1, fixed step,
// Huffman tables installed, installed as the process-wide engine.
#pragma once

#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/objectengine.h"

class ObjTestEngine {
public:
    static constexpr uint16_t kOwnNode = 1;
    static constexpr uint16_t kOtherNode = 2;

    ObjTestEngine()
    {
        InstallHuffmanContextTables();
        engine.own_node = kOwnNode;
        engine.engine_time = 100000;
        TheObjectEngine = &engine;
        GetClientLayerVariables().update_k = -3.5f;
    }
    ~ObjTestEngine()
    {
        engine.Clear();
        engine.DiscardUpdateQueue();
        TheObjectEngine = nullptr;
    }

    // Advances the clock by one step and steps every object.
    void Tick()
    {
        engine.engine_time += engine.step_ms;
        engine.Update();
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }

    ObjectEngine engine;
};
